// What a run writes beside what it shows and plays, the same in the window and headless:
// screenshots at given frames (several files for one frame are all written) and the card's output
// as a WAV file. Whatever could not be written, and every shot whose frame the run never reached,
// is reported by finish(), each naming its file.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/audio/blended_sinc_resampler.h"
#include "host/capture/wav_file.h"
#include "machine/frame.h"
#include "machine/time.h"

class RunOutputs {
 public:
  RunOutputs(std::multimap<uint64_t, std::string> shots, std::string wavPath);
  // Opens the WAV file before the run, so that a path that cannot be written stops it at once.
  bool open(std::string& error);
  bool wantsPixels(uint64_t frameNumber) const { return shots_.count(frameNumber) != 0; }
  void frame(const FrameImage& frame);
  void audio(const std::vector<int16_t>& interleaved, int64_t rateNum, int64_t rateDen, TimePs at);
  // Closes the WAV file (its header finished); false with every failure, one a line.
  bool finish(std::string& error);
  bool writesTo(const std::string& path) const;
  uint64_t audioFrames() const { return wav_.framesWritten(); }

 private:
  std::multimap<uint64_t, std::string> shots_;
  std::string wavPath_;
  WavWriter wav_;
  bool wavOpen_ = false;
  bool audioStarted_ = false;
  TimePs wavStartPs_ = 0;
  BlendedSincResampler resampler_;  // for output at another rate than the WAV's
  std::vector<int16_t> resampled_;
  uint64_t framesSeen_ = 0;
  std::vector<std::string> errors_;
};

// SIGINT, SIGTERM and SIGHUP end a run cleanly: the backends end it at the next frame, and the
// outputs are finished as at any other end; a stream whose reader went away ends it the same way
// (SIGPIPE). stopSignal() is the signal that asked (0: none). Kept by the file layer, whose waits
// on an output end at the same signals.
void catchStopSignals();
int stopSignal();
