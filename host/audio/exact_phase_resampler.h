// The window's path from the card to the audio device: a polyphase windowed-sinc filter whose
// phases are exactly the positions the output falls on, for rates whose ratio is a fraction with a
// small denominator (the card's 38,587.5 frames a second against 48,000 is 1,029 / 1,280). Each
// output frame is one row of the table times 32 input frames; no phase is blended with the next.
// The queue's trim is kept on the same grid: each output advances a whole number of 1/L frames,
// the remainder carried to the next. The same filter design (32 taps, Kaiser window, pass band to
// 92 % of the lower Nyquist frequency) as BlendedSincResampler, which the WAV file keeps.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/audio/blended_sinc_resampler.h"

class ExactPhaseResampler {
 public:
  static constexpr int kTaps = 32;
  static constexpr int64_t kMaxPhases = 8192;

  // Input at inNum / inDen frames a second, output at outRateHz. False (and nothing changed) when
  // the ratio needs more than kMaxPhases phases. Changing the rates keeps the history.
  bool setRates(int64_t inNum, int64_t inDen, int outRateHz);
  // trim > 1 reads the input faster (fewer output frames per input frame), < 1 slower.
  void setTrim(double trim);
  double trim() const { return trim_; }
  // Appends the output frames (interleaved left/right) that the input completes.
  void process(const int16_t* interleaved, size_t frames, std::vector<int16_t>& out);
  void reset();
  int64_t phases() const { return phases_; }
  // Every output frame through the plain C++ loop instead of the host's vector one (for tests:
  // the two must give the same bits).
  void usePlainLoop(bool plain) { plainLoop_ = plain; }

 private:
  void buildFilter(double cutoff);
  int64_t inNum_ = 0, inDen_ = 0;
  int outRate_ = 0;
  int64_t phases_ = 0;     // L: positions are counted in 1/L input frames
  int64_t stepUnits_ = 0;  // M: 1/L units per output frame at trim 1
  double trim_ = 1.0;
  uint32_t carry_ = 0;     // the part of a unit the trimmed steps left over, in 1/2^32
  int64_t pos_ = 0;        // position of the next output in history_, in 1/L input frames
  double cutoff_ = 0;
  std::vector<float> history_;  // interleaved input frames not yet fully used
  std::vector<float> filter_;   // L x kTaps
  struct Taken {
    uint32_t first;  // the first input frame an output weighs, in history_
    uint32_t row;    // its row of filter_
  };
  std::vector<Taken> taken_;  // the outputs one call gives
  bool plainLoop_ = false;
  size_t silentTail_ = 0;     // samples at the end of history_ that are 0
};

// The card's output to an audio device's rate, as the window and the web page play it: through the
// polyphase filter where the rates' ratio allows (the card's rates against 48 or 44.1 kHz), through
// the blended one for any other ratio. The trim goes to both, so a change of rates keeps it.
class DeviceResampler {
 public:
  void setRates(int64_t inNum, int64_t inDen, int outRateHz) {
    polyphaseFits_ = polyphase_.setRates(inNum, inDen, outRateHz);
    if (!polyphaseFits_) blended_.setRates(static_cast<double>(inNum) / static_cast<double>(inDen), outRateHz);
  }
  void setTrim(double trim) {
    polyphase_.setTrim(trim);
    blended_.setTrim(trim);
  }
  void process(const int16_t* interleaved, size_t frames, std::vector<int16_t>& out) {
    if (polyphaseFits_) polyphase_.process(interleaved, frames, out);
    else blended_.process(interleaved, frames, out);
  }

 private:
  ExactPhaseResampler polyphase_;
  BlendedSincResampler blended_;
  bool polyphaseFits_ = false;
};
