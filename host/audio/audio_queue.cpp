#include "host/audio/audio_queue.h"

#include <algorithm>

namespace {
constexpr double kSmoothing = 0.1;     // weight of the newest reading (about ten frames' memory)
constexpr double kTrimPerMs = 0.0004;  // 0.04 % of rate per ms of error
constexpr double kTrimPerMsFrame = 0.00001;  // the integral part: takes out a steady clock difference
}  // namespace

AudioQueuePolicy::AudioQueuePolicy(int deviceRateHz, AudioQueueLimits limits)
    : rate_(std::max(deviceRateHz, 1)), limits_(limits) {}

size_t AudioQueuePolicy::silenceBefore(size_t queuedFrames, size_t incomingFrames) {
  if (bursts_ || ms(queuedFrames) >= limits_.refillBelowMs) return 0;
  ++refills_;
  size_t want = frames(limits_.targetMs);
  size_t have = queuedFrames + incomingFrames;
  size_t pad = want > have ? want - have : 0;
  silence_ += pad;
  smoothedMs_ = -1;  // start steering afresh
  return pad;
}

size_t AudioQueuePolicy::framesToKeep(size_t queuedFrames, size_t produced) {
  size_t limit = frames(bursts_ ? burstMaxMs_ : limits_.maxMs);
  if (queuedFrames + produced <= limit) return produced;
  size_t keep = queuedFrames >= limit ? 0 : limit - queuedFrames;
  dropped_ += produced - keep;
  return keep;
}

void AudioQueuePolicy::setBursts(bool on, double burstMaxMs) {
  if (bursts_ && !on) smoothedMs_ = -1;  // steering starts afresh from the level the bursts left
  bursts_ = on;
  burstMaxMs_ = std::max(burstMaxMs, limits_.maxMs);
}

void AudioQueuePolicy::afterPush(size_t queuedFrames) {
  if (bursts_) return;
  double now = ms(queuedFrames);
  smoothedMs_ = smoothedMs_ < 0 ? now : smoothedMs_ + kSmoothing * (now - smoothedMs_);
  double error = smoothedMs_ - limits_.targetMs;  // more queued than wanted: read the input faster
  integral_ = std::clamp(integral_ + error * kTrimPerMsFrame, -limits_.maxTrim, limits_.maxTrim);
  trim_ = 1.0 + std::clamp(error * kTrimPerMs + integral_, -limits_.maxTrim, limits_.maxTrim);
}
