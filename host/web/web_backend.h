// The web edition's backend (WebAssembly in a browser tab): each finished frame goes to the page's
// <canvas>, the page's key events become the keyboard's scan codes, the card's output goes to an
// AudioWorklet at the audio context's rate, and the run is paced by the page's animation frames.
// The program blocks as it does everywhere; at every frame wait the machine's call stack is set
// aside (Asyncify) and the browser gets the thread back until the frame is due.
//
// Two ways to run: paced (a reader's tab), or deterministic (a key script and a frame count: as
// fast as the browser allows, the run as long as a headless run of that count, its last frame
// left on the canvas exactly as the headless run renders it).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/audio/exact_phase_resampler.h"
#include "host/run/key_script.h"
#include "host/web/page_address.h"
#include "machine/backend.h"

struct WebOptions {
  std::vector<KeyEvent> keys;  // a key script, delivered at its frames as in a headless run
  uint64_t frames = 0;         // with a count: deterministic, that many frames (RunLength)
  bool hasLink = false;        // open the issue at this address after the opening picture
  PageAddress link;
  std::string linkProblem;     // what was wrong with the address asked for (link is the nearest screen)
};

// The card's output to the page's AudioWorklet, resampled to the audio context's rate and kept a
// bounded queue ahead of it. Silent until the page has started its audio context (on the reader's
// first key or click). The sound of the frames run since the last chunk is gathered and sent when
// the machine yields, once there is kSendMs of it or the queue has fallen below kLowMs: one message
// of float samples, the left channel's then the right's, which the worklet copies out as they are.
// Each message wakes the worklet's thread and costs the page's thread the hand-over, so a chunk a
// tenth of a second long rather than one a wait halves what the sound costs the two threads beyond
// the output's own bursts; the queue swings by a chunk more, which the music, tied to nothing on the
// screen, does not show. The queue is read as a chunk is sent, when it is at its lowest, and steered
// with a dead band: within kBandMs of kTargetMs the rate is left exactly as it is (the audio clock
// and the page's clock differ by parts per million, which takes minutes to move the queue out of the
// band); outside it the rate is trimmed by kTrim toward the target. The queue as the page sees it is
// known only to some milliseconds (the worklet reports what it has played about once a second, and
// the browser renders audio in bursts), hence the smoothing. A queue run nearly dry is topped up with
// silence; beyond kMaxMs the newest audio is dropped.
class WebAudio {
 public:
  static constexpr double kTargetMs = 50, kSendMs = 80, kLowMs = 30, kRefillBelowMs = 15, kMaxMs = 200, kBandMs = 10,
                          kTrim = 0.0005;
  void push(const std::vector<int16_t>& interleaved, int64_t rateNum, int64_t rateDen);
  // The machine is about to yield: sends what was gathered, if it is time (always when `ending`).
  void flush(bool ending = false);

 private:
  size_t frames(double ms) const { return static_cast<size_t>(ms * rate_ / 1000.0); }
  int rate_ = 0;  // the context's, once started
  DeviceResampler resampler_;
  std::vector<int16_t> pending_;  // interleaved, not yet sent
  std::vector<float> planar_;
  double smoothedMs_ = -1;
  double trim_ = 1.0;
  uint64_t refills_ = 0, dropped_ = 0;
};

class WebBackend : public Backend {
 public:
  explicit WebBackend(WebOptions options);
  bool wantsPixels(uint64_t frameNumber) const override;
  void presentFrame(const FrameImage& frame, TimePs at) override;
  void takeAudio(const std::vector<int16_t>& interleaved, int64_t rateNum, int64_t rateDen, TimePs at) override;
  void deliverKeys(uint64_t frameNumber, TimePs now, Keyboard& keyboard) override;
  void pace(TimePs now) override;
  // Sends the sound not yet sent (the program has ended).
  void finish() { audio_.flush(true); }

 private:
  RunLength length() const { return RunLength{o_.frames}; }
  bool deterministic() const { return length().limited(); }
  WebOptions o_;
  KeyScriptPlayer script_;
  uint8_t mode_ = 0;
  int width_ = 0, height_ = 0;
  bool shownAny_ = false;
  std::vector<uint32_t> rgba_;
  ReaderLink link_;
  std::string address_, screen_;
  bool started_ = false;
  WebAudio audio_;
  TimePs lastPace_ = 0;
  TimePs period_ = 0;
  double lastYieldMs_ = 0;
};
