/*
 * Resamples stereo sound as a stream. Setting the rates fixes the step between outputs and, when
 * the cut-off changes, rebuilds a table of filter rows; processing appends input to the history,
 * weighs 32 frames for each output with a blend of two neighbouring rows, and drops the frames no
 * later output needs. The history and the position in it carry over between calls and must move
 * together. Until valid rates are set, processing ignores its input.
 */
#include "host/audio/blended_sinc_resampler.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kKaiserBeta = 8.0;     // about 80 dB of stop-band attenuation
constexpr double kCutoffMargin = 0.92;  // the pass band ends at 92 % of the lower Nyquist frequency
constexpr int kHalf = BlendedSincResampler::kTaps / 2;

// Sums the power series of the Bessel function I0, each term made from the last; for the arguments
// used here, 0 to 8, the terms are negligible well before the 30th.
double besselI0(double x) {
  double sum = 1, term = 1;
  for (int k = 1; k < 30; ++k) {
    term *= (x / (2 * k)) * (x / (2 * k));
    sum += term;
  }
  return sum;
}
}  // namespace

void windowedSincTaps(double frac, double cutoff, double (&taps)[kWindowedSincTaps]) {
  static const double norm = besselI0(kKaiserBeta);
  for (int j = 0; j < kWindowedSincTaps; ++j) {
    double t = (j - kHalf + 1) - frac;  // distance from the output point, in input frames
    double x = t * cutoff;
    // The limit at the centre, where the division would be 0 / 0.
    double sinc = std::abs(x) < 1e-12 ? 1.0 : std::sin(kPi * x) / (kPi * x);
    double r = t / kHalf;
    // The window ends at 16 frames: with frac 0, tap 31 has t = 16 and weighs nothing. The test
    // also keeps the square root's argument positive.
    double window = std::abs(r) >= 1 ? 0.0 : besselI0(kKaiserBeta * std::sqrt(1 - r * r)) / norm;
    taps[j] = cutoff * sinc * window;
  }
}

double windowedSincCutoff(double inHz, double outHz) { return std::min(1.0, outHz / inHz) * kCutoffMargin; }

BlendedSincResampler::BlendedSincResampler() { reset(); }

void BlendedSincResampler::reset() {
  history_.assign(2 * kHalf, 0.0f);  // the filter's first outputs lean on silence
  pos_ = kHalf - 1;
}

void BlendedSincResampler::setRates(double inRateHz, int outRateHz) {
  if (inRateHz <= 0 || outRateHz <= 0) return;
  if (inRateHz == inRate_ && outRateHz == outRate_) return;
  inRate_ = inRateHz;
  outRate_ = outRateHz;
  double cutoff = windowedSincCutoff(inRate_, outRate_);
  // The cut-off depends only on the ratio and stays 0.92 whenever the output rate is at least the
  // input's, so such changes keep the table.
  if (cutoff != cutoff_ || filter_.empty()) {
    cutoff_ = cutoff;
    buildFilter();
  }
  step_ = inRate_ / outRate_ * trim_;
}

void BlendedSincResampler::setTrim(double trim) {
  trim_ = std::clamp(trim, 0.9, 1.1);
  if (outRate_ > 0) step_ = inRate_ / outRate_ * trim_;
}

// Tap j of phase p weighs input frame (centre - kHalf + 1 + j) for an output at centre + p / kPhases.
void BlendedSincResampler::buildFilter() {
  // The extra row, at a fraction of 1, gives phase 255 a neighbour to blend with.
  filter_.assign(static_cast<size_t>(kPhases + 1) * kTaps, 0.0f);
  for (int p = 0; p <= kPhases; ++p) {
    double h[kTaps];
    windowedSincTaps(static_cast<double>(p) / kPhases, cutoff_, h);
    double sum = 0;
    for (int j = 0; j < kTaps; ++j) {
      filter_[static_cast<size_t>(p) * kTaps + j] = static_cast<float>(h[j]);
      sum += h[j];
    }
    for (int j = 0; j < kTaps; ++j) filter_[static_cast<size_t>(p) * kTaps + j] /= static_cast<float>(sum);  // unity gain
  }
}

void BlendedSincResampler::process(const int16_t* in, size_t frames, std::vector<int16_t>& out) {
  if (outRate_ <= 0) return;
  size_t had = history_.size();
  history_.resize(had + 2 * frames);
  for (size_t i = 0; i < 2 * frames; ++i) history_[had + i] = in[i];
  size_t available = history_.size() / 2;
  for (;;) {
    double centre = std::floor(pos_);
    // For pos_ = 20.3 the taps cover frames 5 to 36, and phase 76.8 blends rows 76 and 77 with
    // weight 0.8 on the second.
    size_t first = static_cast<size_t>(centre) - (kHalf - 1);  // pos_ >= kHalf - 1 always
    if (first + kTaps > available) break;
    double phase = (pos_ - centre) * kPhases;
    int p = std::min(static_cast<int>(phase), kPhases - 1);
    float blend = static_cast<float>(phase - p);
    const float* h0 = &filter_[static_cast<size_t>(p) * kTaps];
    const float* h1 = h0 + kTaps;
    const float* x = &history_[2 * first];
    float left = 0, right = 0;
    for (int j = 0; j < kTaps; ++j) {
      float h = h0[j] + (h1[j] - h0[j]) * blend;
      left += h * x[2 * j];
      right += h * x[2 * j + 1];
    }
    out.push_back(static_cast<int16_t>(std::clamp(std::lround(left), -32768L, 32767L)));
    out.push_back(static_cast<int16_t>(std::clamp(std::lround(right), -32768L, 32767L)));
    pos_ += step_;
  }
  // Keep what the next outputs still need.
  size_t keepFrom = static_cast<size_t>(std::floor(pos_)) - (kHalf - 1);
  // A large step can carry pos_ past the input held; the rest of the skip then waits in pos_ for
  // the next call.
  keepFrom = std::min(keepFrom, available);
  history_.erase(history_.begin(), history_.begin() + static_cast<std::ptrdiff_t>(2 * keepFrom));
  pos_ -= static_cast<double>(keepFrom);
}
