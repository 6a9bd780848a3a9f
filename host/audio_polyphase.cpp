#include "host/audio_polyphase.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "host/audio_resampler.h"

namespace {
constexpr int kHalf = PolyphaseResampler::kTaps / 2;

// To the nearest sample, ties to even as lrint rounds, within the 16-bit range: adding and taking
// away 1.5 x 2^23 leaves a float of this size rounded to a whole number by the addition itself.
int16_t toSample(float v) {
  constexpr float kRound = 12582912.0f;
  float clamped = std::clamp(v, -32768.0f, 32767.0f);
  return static_cast<int16_t>((clamped + kRound) - kRound);
}
}  // namespace

void PolyphaseResampler::reset() {
  history_.assign(2 * kHalf, 0.0f);  // the filter's first outputs lean on silence
  silentTail_ = history_.size();
  pos_ = static_cast<int64_t>(kHalf - 1) * phases_;
  carry_ = 0;
}

bool PolyphaseResampler::setRates(int64_t inNum, int64_t inDen, int outRateHz) {
  if (inNum <= 0 || inDen <= 0 || outRateHz <= 0) return false;
  if (inNum == inNum_ && inDen == inDen_ && outRateHz == outRate_) return true;
  // Input frames per output frame: inNum / (inDen x outRate) = M / L in lowest terms.
  int64_t num = inNum, den = inDen * outRateHz;
  int64_t g = std::gcd(num, den);
  num /= g;
  den /= g;
  if (den > kMaxPhases) return false;
  int64_t framesAt = phases_ ? pos_ / phases_ : kHalf - 1;
  int64_t within = phases_ ? pos_ % phases_ : 0;
  bool first = phases_ == 0;
  inNum_ = inNum;
  inDen_ = inDen;
  outRate_ = outRateHz;
  double inHz = static_cast<double>(inNum) / static_cast<double>(inDen);
  double cutoff = windowedSincCutoff(inHz, outRateHz);
  int64_t oldPhases = phases_;
  phases_ = den;
  stepUnits_ = num;
  if (cutoff != cutoff_ || static_cast<int64_t>(filter_.size()) != phases_ * kTaps) buildFilter(cutoff);
  if (first) {
    reset();
  } else {  // the same place in the input, on the new grid
    pos_ = framesAt * phases_ + (oldPhases ? within * phases_ / oldPhases : 0);
  }
  return true;
}

void PolyphaseResampler::setTrim(double trim) { trim_ = std::clamp(trim, 0.9, 1.1); }

// Row p weighs input frame (centre - kHalf + 1 + j) for an output at centre + p / L.
void PolyphaseResampler::buildFilter(double cutoff) {
  cutoff_ = cutoff;
  filter_.assign(static_cast<size_t>(phases_) * kTaps, 0.0f);
  for (int64_t p = 0; p < phases_; ++p) {
    double h[kTaps];
    windowedSincTaps(static_cast<double>(p) / static_cast<double>(phases_), cutoff, h);
    double sum = 0;
    for (int j = 0; j < kTaps; ++j) sum += h[j];
    for (int j = 0; j < kTaps; ++j) filter_[static_cast<size_t>(p) * kTaps + j] = static_cast<float>(h[j] / sum);
  }
}

/* The rows an output uses jump through the table (by M rows modulo L), so they are seldom in the
   cache the next frame: the positions of all the outputs the input completes are found first,
   their rows asked for on the way, and each output fetches the row of the one kAhead later into
   the nearest cache while it computes its own. */
void PolyphaseResampler::process(const int16_t* in, size_t frames, std::vector<int16_t>& out) {
  if (phases_ <= 0) return;
  size_t had = history_.size();
  history_.resize(had + 2 * frames);
  for (size_t i = 0; i < 2 * frames; ++i) history_[had + i] = in[i];
  size_t loud = 2 * frames;  // samples of the input up to its last one that is not 0
  while (loud > 0 && in[loud - 1] == 0) --loud;
  silentTail_ = loud ? 2 * frames - loud : silentTail_ + 2 * frames;
  const bool silent = silentTail_ >= history_.size();  // every output is 0 (the card in reset, a pause)
  const int64_t available = static_cast<int64_t>(history_.size() / 2);
  const double trimmedStep = static_cast<double>(stepUnits_) * trim_;
  taken_.clear();
  for (;;) {
    int64_t centre = pos_ / phases_;
    if (centre - (kHalf - 1) + kTaps > available) break;
    const uint32_t row = static_cast<uint32_t>(pos_ - centre * phases_);
    taken_.push_back({static_cast<uint32_t>(centre - (kHalf - 1)), row});
    if (!silent) {
      const float* taps = &filter_[static_cast<size_t>(row) * kTaps];  // on its way to the outer cache
      __builtin_prefetch(taps, 0, 2);
      __builtin_prefetch(taps + kTaps / 2, 0, 2);
      __builtin_prefetch(taps + kTaps - 1, 0, 2);
    }
    if (trim_ == 1.0) {
      pos_ += stepUnits_;
    } else {
      double step = trimmedStep + carry_;
      int64_t whole = static_cast<int64_t>(step);  // step > 0: truncation is the floor
      carry_ = step - static_cast<double>(whole);
      pos_ += whole;
    }
  }
  constexpr size_t kAhead = 8;
  size_t count = taken_.size();
  auto rowOf = [this](size_t n) { return &filter_[static_cast<size_t>(taken_[n].row) * kTaps]; };
  auto fetch = [](const float* row) {  // a row's 128 bytes lie on two or three cache lines
    __builtin_prefetch(row);
    __builtin_prefetch(row + kTaps / 2);
    __builtin_prefetch(row + kTaps - 1);
  };
  size_t at = out.size();
  out.resize(at + 2 * count, 0);
  int16_t* o = out.data() + at;
  if (silent) count = 0;
  for (size_t n = 0; n < std::min(kAhead, count); ++n) fetch(rowOf(n));
  for (size_t n = 0; n < count; ++n) {
    if (n + kAhead < count) fetch(rowOf(n + kAhead));
    const float* h = rowOf(n);
    const float* x = &history_[2 * static_cast<size_t>(taken_[n].first)];
    // Four partial sums a channel, so that the multiplications need not wait for each other.
    float l0 = 0, l1 = 0, l2 = 0, l3 = 0, r0 = 0, r1 = 0, r2 = 0, r3 = 0;
    for (int j = 0; j < kTaps; j += 4) {
      l0 += h[j] * x[2 * j];
      r0 += h[j] * x[2 * j + 1];
      l1 += h[j + 1] * x[2 * j + 2];
      r1 += h[j + 1] * x[2 * j + 3];
      l2 += h[j + 2] * x[2 * j + 4];
      r2 += h[j + 2] * x[2 * j + 5];
      l3 += h[j + 3] * x[2 * j + 6];
      r3 += h[j + 3] * x[2 * j + 7];
    }
    float left = (l0 + l1) + (l2 + l3), right = (r0 + r1) + (r2 + r3);
    o[2 * n] = toSample(left);
    o[2 * n + 1] = toSample(right);
  }
  // Keep what the next outputs still need.
  int64_t keepFrom = std::min(pos_ / phases_ - (kHalf - 1), available);
  if (keepFrom > 0) {
    history_.erase(history_.begin(), history_.begin() + static_cast<std::ptrdiff_t>(2 * keepFrom));
    pos_ -= keepFrom * phases_;
  }
  silentTail_ = std::min(silentTail_, history_.size());
}
