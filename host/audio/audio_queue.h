// How far the sound is kept ahead of the audio device. The card's output arrives once per frame (a
// frame's worth, 14-17 ms) and the device drains it at its own clock, which is not the host's: so
// the queue is steered, not just filled.
// - After each push the queue should hold about targetMs; the resampler's rate is trimmed in
//   proportion to the error and its sum (at most 0.5 %, a pitch change no ear hears), smoothed
//   over frames, so a steady difference between the clocks is taken out.
// - Before a push, a queue that has run nearly dry (the host stalled, or the first frame) is
//   topped up with silence so the device does not starve while the magazine draws the next frame.
// - After a push, a queue above maxMs loses the newest audio beyond it, so the sound is never more
//   than maxMs behind the picture.
// Host side only; no device is touched here.
#pragma once
#include <cstddef>
#include <cstdint>

struct AudioQueueLimits {
  double targetMs = 45;  // after a push; just before the next one it is about one frame less
  double refillBelowMs = 8;
  double maxMs = 60;
  double maxTrim = 0.005;
};

class AudioQueuePolicy {
 public:
  explicit AudioQueuePolicy(int deviceRateHz, AudioQueueLimits limits = {});
  // Before resampling a frame's audio: queuedFrames are the device frames still waiting.
  // Returns the silent frames to queue first (0 when the queue is healthy).
  size_t silenceBefore(size_t queuedFrames, size_t incomingFrames);
  // The trim for the resampler (input frames read per output frame, relative to the nominal rate).
  double trim() const { return trim_; }
  // After resampling: how many of the `produced` frames to queue (the rest is dropped).
  size_t framesToKeep(size_t queuedFrames, size_t produced);
  // Feeds back the queue as it stands after the push (steers the trim).
  void afterPush(size_t queuedFrames);
  // In bursts (the window's still picture: the machine runs ahead in steps the device asks for, and
  // those steps hold the queue's level): no silence before a push, the trim stays as it is, and
  // the queue may hold up to burstMaxMs (a burst's fill and a frame more).
  void setBursts(bool on, double burstMaxMs = 0);
  bool bursts() const { return bursts_; }

  // Counts for the measurements.
  uint64_t refills() const { return refills_; }
  uint64_t framesDropped() const { return dropped_; }
  uint64_t silenceFrames() const { return silence_; }

 private:
  double ms(size_t frames) const { return 1000.0 * static_cast<double>(frames) / rate_; }
  size_t frames(double ms) const { return static_cast<size_t>(ms * rate_ / 1000.0); }
  int rate_;
  AudioQueueLimits limits_;
  double smoothedMs_ = -1;
  double integral_ = 0;
  double trim_ = 1.0;
  bool bursts_ = false;
  double burstMaxMs_ = 0;
  uint64_t refills_ = 0, dropped_ = 0, silence_ = 0;
};
