// The headless backend: no window, no audio device, as fast as the host allows. It plays a key
// script (keys pressed and released at given frames), takes screenshots at given frames (PNG; in
// text mode also the 80 x 25 cells as UTF-8 text beside it), captures the card's output to a WAV
// file, and ends the run after a given number of frames. A run is deterministic to the byte.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "machine/backend.h"
#include "machine/keyboard.h"
#include "host/run/key_script.h"
#include "host/capture/run_outputs.h"

struct HeadlessOptions {
  uint64_t frames = 0;  // the run's length in frames (RunLength); 0 = until the program ends
  std::vector<KeyEvent> keys;
  std::multimap<uint64_t, std::string> shots;  // frame number -> PNG path (several for one frame)
  std::string wavPath;
  // Called with every finished frame (tests); pixels are rendered only for frames in wantPixels.
  std::function<void(const FrameImage&, TimePs)> onFrame;
  std::function<bool(uint64_t)> wantPixels;
  // Called with the card's output of every frame, as takeAudio has it (the video file).
  std::function<void(const std::vector<int16_t>&, int64_t rateNum, int64_t rateDen, TimePs)> onAudio;
};

class HeadlessBackend : public Backend {
 public:
  explicit HeadlessBackend(HeadlessOptions options);
  ~HeadlessBackend() override;
  bool wantsPixels(uint64_t frameNumber) const override;
  void presentFrame(const FrameImage& frame, TimePs at) override;
  void takeAudio(const std::vector<int16_t>& interleaved, int64_t rateNum, int64_t rateDen, TimePs at) override;
  void deliverKeys(uint64_t frameNumber, TimePs now, Keyboard& keyboard) override;
  void pace(TimePs now) override;

  // Opens the outputs before the run (a WAV path that cannot be written stops it at once).
  bool open(std::string& error) { return outputs_.open(error); }
  // Closes the WAV file; reports what could not be written and the shots never taken.
  bool finish(std::string& error) { return outputs_.finish(error); }
  uint64_t audioFrames() const { return outputs_.audioFrames(); }

 private:
  HeadlessOptions o_;
  KeyScriptPlayer script_;
  RunOutputs outputs_;
};
