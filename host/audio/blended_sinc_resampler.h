// Converts the card's stereo output (38,587.5 frames a second with 16 voices, or whatever its active
// voices give) to another rate: a windowed-sinc interpolator (32 taps, Kaiser window, cut off just
// below the lower of the two Nyquist frequencies) whose 256 phases are blended for the points
// between them, streaming, with a small trim of the rate. It writes the WAV file when the card runs
// another number of voices and the video file's 48 kHz sound, and serves the window and the web
// page only for rates whose ratio the exact-phase filter cannot hold (DeviceResampler in
// exact_phase_resampler.h). Host side only: floating point is fine here, the machine's time is not touched.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// The filter both resamplers use, once: the 32 taps of the Kaiser-windowed sinc for an output
// point frac (0 <= frac < 1) of an input frame past tap kTaps/2 - 1, cut off at cutoff (a fraction
// of the input's Nyquist frequency, lowered by the pass-band margin), not yet normalised.
constexpr int kWindowedSincTaps = 32;
void windowedSincTaps(double frac, double cutoff, double (&taps)[kWindowedSincTaps]);
// The cut-off for converting inHz to outHz: just below the lower of the two Nyquist frequencies.
double windowedSincCutoff(double inHz, double outHz);

class BlendedSincResampler {
 public:
  static constexpr int kTaps = kWindowedSincTaps;
  static constexpr int kPhases = 256;

  BlendedSincResampler();
  // Input at inRateHz (may change between calls: the next input is read at the new rate), output
  // at outRateHz. Changing the rates keeps the history, so the output has no gap.
  void setRates(double inRateHz, int outRateHz);
  // trim > 1 reads the input faster (fewer output frames per input frame), < 1 slower.
  void setTrim(double trim);
  double trim() const { return trim_; }
  // Appends the output frames (interleaved left/right) that the input completes.
  void process(const int16_t* interleaved, size_t frames, std::vector<int16_t>& out);
  // Forgets the history (after the device's queue ran dry, for instance).
  void reset();
  double inRateHz() const { return inRate_; }
  int outRateHz() const { return outRate_; }

 private:
  void buildFilter();
  double inRate_ = 0;
  int outRate_ = 0;
  double cutoff_ = 0;  // relative to the input's Nyquist frequency
  double trim_ = 1.0;
  double step_ = 1.0;  // input frames per output frame
  double pos_ = 0;     // position of the next output frame in history_, in input frames
  std::vector<float> history_;  // interleaved input frames not yet fully used
  std::vector<float> filter_;   // (kPhases + 1) x kTaps
};
