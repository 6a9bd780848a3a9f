#include "host/audio/exact_phase_resampler.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "host/audio/blended_sinc_resampler.h"

namespace {
constexpr int kHalf = ExactPhaseResampler::kTaps / 2;

// To the nearest sample, ties to even as lrint rounds, within the 16-bit range: adding and taking
// away 1.5 x 2^23 leaves a float of this size rounded to a whole number by the addition itself.
int16_t toSample(float v) {
  constexpr float kRound = 12582912.0f;
  float clamped = std::clamp(v, -32768.0f, 32767.0f);
  return static_cast<int16_t>((clamped + kRound) - kRound);
}
}  // namespace

void ExactPhaseResampler::reset() {
  history_.assign(2 * kHalf, 0.0f);  // the filter's first outputs lean on silence
  silentTail_ = history_.size();
  pos_ = static_cast<int64_t>(kHalf - 1) * phases_;
  carry_ = 0;
}

bool ExactPhaseResampler::setRates(int64_t inNum, int64_t inDen, int outRateHz) {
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

void ExactPhaseResampler::setTrim(double trim) { trim_ = std::clamp(trim, 0.9, 1.1); }

// Row p weighs input frame (centre - kHalf + 1 + j) for an output at centre + p / L.
void ExactPhaseResampler::buildFilter(double cutoff) {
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

namespace {
// One output frame: a row of 32 taps times 32 interleaved stereo input frames, summed in four
// partial sums a channel (so that the multiplications need not wait for each other), the partial
// sums added pairwise at the end. Both paths add in exactly this order and so give the same bits.
#if defined(__SSE2__)
// Lanes: a = (l0, r0, l1, r1), b = (l2, r2, l3, r3), where lk sums the taps j with j % 4 == k;
// then (l0+l1, r0+r1, l2+l3, r2+r3), and the two halves added.
inline __m128 partialSums(__m128 a, __m128 b) {
  __m128 pairs = _mm_add_ps(_mm_movelh_ps(a, b), _mm_movehl_ps(b, a));
  return _mm_add_ps(pairs, _mm_movehl_ps(pairs, pairs));
}

// To the nearest sample as toSample rounds: clamped, then 1.5 x 2^23 added and taken away.
inline void storeFrame(__m128 sums, int16_t* o) {
  const __m128 round = _mm_set1_ps(12582912.0f);
  __m128 clamped = _mm_min_ps(_mm_max_ps(sums, _mm_set1_ps(-32768.0f)), _mm_set1_ps(32767.0f));
  __m128i whole = _mm_cvttps_epi32(_mm_sub_ps(_mm_add_ps(clamped, round), round));
  o[0] = static_cast<int16_t>(_mm_cvtsi128_si32(whole));
  o[1] = static_cast<int16_t>(_mm_cvtsi128_si32(_mm_srli_si128(whole, 4)));
}

// Two output frames side by side, so that each one's additions fill the other's waits.
inline void outputFrames(const float* h, const float* x, int16_t* o, const float* h2, const float* x2, int16_t* o2) {
  __m128 a = _mm_setzero_ps(), b = _mm_setzero_ps(), a2 = _mm_setzero_ps(), b2 = _mm_setzero_ps();
  for (int j = 0; j < ExactPhaseResampler::kTaps; j += 4) {
    __m128 taps = _mm_loadu_ps(h + j), taps2 = _mm_loadu_ps(h2 + j);
    a = _mm_add_ps(a, _mm_mul_ps(_mm_unpacklo_ps(taps, taps), _mm_loadu_ps(x + 2 * j)));
    a2 = _mm_add_ps(a2, _mm_mul_ps(_mm_unpacklo_ps(taps2, taps2), _mm_loadu_ps(x2 + 2 * j)));
    b = _mm_add_ps(b, _mm_mul_ps(_mm_unpackhi_ps(taps, taps), _mm_loadu_ps(x + 2 * j + 4)));
    b2 = _mm_add_ps(b2, _mm_mul_ps(_mm_unpackhi_ps(taps2, taps2), _mm_loadu_ps(x2 + 2 * j + 4)));
  }
  storeFrame(partialSums(a, b), o);
  storeFrame(partialSums(a2, b2), o2);
}
#endif

void outputFramePlain(const float* h, const float* x, int16_t* o) {
  float l0 = 0, l1 = 0, l2 = 0, l3 = 0, r0 = 0, r1 = 0, r2 = 0, r3 = 0;
  for (int j = 0; j < ExactPhaseResampler::kTaps; j += 4) {
    l0 += h[j] * x[2 * j];
    r0 += h[j] * x[2 * j + 1];
    l1 += h[j + 1] * x[2 * j + 2];
    r1 += h[j + 1] * x[2 * j + 3];
    l2 += h[j + 2] * x[2 * j + 4];
    r2 += h[j + 2] * x[2 * j + 5];
    l3 += h[j + 3] * x[2 * j + 6];
    r3 += h[j + 3] * x[2 * j + 7];
  }
  o[0] = toSample((l0 + l1) + (l2 + l3));
  o[1] = toSample((r0 + r1) + (r2 + r3));
}
}  // namespace

/* The rows the outputs use jump through the table (by M rows modulo L), so after the paced
   window's sleep they are seldom in the cache: the positions of all the outputs the input completes
   are found first, and each output fetches the row of the one kAhead later into the cache while it
   computes its own. */
void ExactPhaseResampler::process(const int16_t* in, size_t frames, std::vector<int16_t>& out) {
  if (phases_ <= 0) return;
  size_t loud = 2 * frames;  // samples of the input up to its last one that is not 0
  while (loud > 0 && in[loud - 1] == 0) --loud;
  size_t had = history_.size();
  history_.resize(had + 2 * frames);  // the silent end stays as the resize leaves it, 0
  size_t i = 0;
#if defined(__SSE2__)
  for (; i + 8 <= loud; i += 8) {  // eight samples at a time, each widened to 32 bits with its sign
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    _mm_storeu_ps(&history_[had + i], _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16)));
    _mm_storeu_ps(&history_[had + i + 4], _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16)));
  }
#endif
  for (; i < loud; ++i) history_[had + i] = in[i];
  silentTail_ = loud ? 2 * frames - loud : silentTail_ + 2 * frames;
  const bool silent = silentTail_ >= history_.size();  // every output is 0 (the card in reset, a pause)
  const int64_t available = static_cast<int64_t>(history_.size() / 2);
  // The trimmed step in 1/2^32 of a unit (exactly M units at trim 1): an output's advance is an
  // addition, its whole units moved to the row and the rest carried, the same in any chunking.
  const uint64_t step = static_cast<uint64_t>(std::llround(static_cast<double>(stepUnits_) * trim_ * 4294967296.0));
  uint64_t carry = carry_;
  // The position as a whole input frame and a row, moved on without a division an output.
  int64_t centre = pos_ / phases_, row = pos_ - centre * phases_;
  taken_.clear();
  size_t count = 0;
  while (centre - (kHalf - 1) + kTaps <= available) {
    if (!silent) taken_.push_back({static_cast<uint32_t>(centre - (kHalf - 1)), static_cast<uint32_t>(row)});
    ++count;
    uint64_t moved = carry + step;
    row += static_cast<int64_t>(moved >> 32);
    carry = moved & 0xFFFFFFFFu;
    if (row >= 2 * phases_) {  // only where the input is more than twice the output's rate
      centre += row / phases_;
      row %= phases_;
    } else if (row >= phases_) {
      row -= phases_;
      ++centre;
    }
  }
  pos_ = centre * phases_ + row;
  carry_ = static_cast<uint32_t>(carry);
  size_t at = out.size();
  out.resize(at + 2 * count);  // zeros: what silence gives, and what the loops below write over
  int16_t* o = out.data() + at;
  if (!silent) {
    // Outputs between a row's fetch and its use: 64 (some 400 ns) covers a fetch from memory, as
    // the rows come after a sleep; at 8 most of them were still on their way when needed, and an
    // output took three times as long as with the rows in the cache.
    constexpr size_t kAhead = 64;
    auto rowOf = [this](size_t n) { return &filter_[static_cast<size_t>(taken_[n].row) * kTaps]; };
    auto fetch = [](const float* r) {  // a row's 128 bytes lie on two or three cache lines
      __builtin_prefetch(r);
      __builtin_prefetch(r + kTaps / 2);
      __builtin_prefetch(r + kTaps - 1);
    };
    for (size_t n = 0; n < std::min(kAhead, count); ++n) fetch(rowOf(n));
    auto inputOf = [this](size_t n) { return &history_[2 * static_cast<size_t>(taken_[n].first)]; };
    size_t n = 0;
#if defined(__SSE2__)
    for (; !plainLoop_ && n + 1 < count; n += 2) {
      if (n + kAhead < count) fetch(rowOf(n + kAhead));
      if (n + 1 + kAhead < count) fetch(rowOf(n + 1 + kAhead));
      outputFrames(rowOf(n), inputOf(n), o + 2 * n, rowOf(n + 1), inputOf(n + 1), o + 2 * n + 2);
    }
#endif
    for (; n < count; ++n) {
      if (n + kAhead < count) fetch(rowOf(n + kAhead));
      outputFramePlain(rowOf(n), inputOf(n), o + 2 * n);
    }
  }
  // Keep what the next outputs still need.
  int64_t keepFrom = std::min(pos_ / phases_ - (kHalf - 1), available);
  if (keepFrom > 0) {
    history_.erase(history_.begin(), history_.begin() + static_cast<std::ptrdiff_t>(2 * keepFrom));
    pos_ -= keepFrom * phases_;
  }
  silentTail_ = std::min(silentTail_, history_.size());
}
