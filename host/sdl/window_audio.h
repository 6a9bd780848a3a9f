// The window's sound: the card's output, resampled to the audio device's rate and queued a little
// ahead of the device (audio_queue.h says how far). Opened with the window; when there is no
// audio device the run is silent and says so once on stderr.
//
// The queue is the window's own, drained by the device's callback on SDL's audio thread, so that
// the device's demand can also wake the machine: while the picture is still, the window runs the
// machine in steps the device asks for (waitForDemand) instead of a sleep per frame.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "host/audio/audio_queue.h"
#include "host/audio/exact_phase_resampler.h"

struct SDL_semaphore;

class WindowAudio {
 public:
  WindowAudio();
  ~WindowAudio();
  WindowAudio(const WindowAudio&) = delete;
  WindowAudio& operator=(const WindowAudio&) = delete;

  bool open() const { return device_ != 0; }
  // Whether the device's demand can pace the machine (waitForDemand).
  bool canPace() const { return device_ != 0 && demand_ != nullptr; }
  int deviceRateHz() const { return deviceRate_; }
  // One frame's output of the card at rateNum / rateDen frames a second.
  void push(const std::vector<int16_t>& interleaved, int64_t rateNum, int64_t rateDen);
  // Silence in place of a frame's output, of 1 / speedUp of its length: while virtual time runs
  // faster than the wall clock the device is fed at its own pace and never runs dry.
  void pushSilence(size_t frames, int64_t rateNum, int64_t rateDen, int speedUp);
  // The level the output is played at, 0 to 1 (mute is 0).
  void setGain(double gain) { gain_ = gain; }
  // Stops the device where it stands (what is queued stays), and starts it again.
  void pause(bool paused);

  /* The still picture's pacing. In bursts the queue is filled to burstFrames() after a wake-up (two
     device buffers and a little more: the device takes a buffer at a time), and the device wakes the
     waiting machine when what it leaves would not fill its next buffer, or when `eventsWaiting`
     says the window has events to take (a key): one wake-up per two device buffers, keys within
     one. Returns whether the device asked: false at once when the queue is short of burstFrames()
     already, or after timeoutMs when the device never came back for more. */
  void setBursts(bool on);
  bool bursts() const { return policy_.bursts(); }
  size_t burstFrames() const;
  size_t queuedFrames() const;
  // everyBuffer: wake at every buffer the device takes instead (input it cannot look for).
  bool waitForDemand(int timeoutMs, bool everyBuffer, bool (*eventsWaiting)(void*), void* context);
  uint64_t demandWakeups() const { return demandWakeups_; }
  // Device frames the last push queued (0: the card gave nothing, which cannot pace anything).
  size_t lastPushFrames() const { return lastPushFrames_; }

  // Measurements: the queue just before (outside the bursts) and just after each push, in ms (after
  // the first push); the pushes that found the queue empty; the device's buffers that found it short
  // (some of a buffer played as silence) once it had started.
  double minQueuedMs() const { return minBeforeMs_; }
  double maxQueuedMs() const { return maxAfterMs_; }
  uint64_t underruns() const { return underruns_; }
  uint64_t shortBuffers() const { return shortBuffers_.load(); }
  const AudioQueuePolicy& policy() const { return policy_; }
  std::string describe() const;

 private:
  static void fill(void* self, uint8_t* stream, int bytes);
  void queue(const int16_t* samples, size_t frames);
  uint32_t device_ = 0;
  int deviceRate_ = 0;
  int deviceBufferFrames_ = 0;  // what SDL took of the buffer asked for
  DeviceResampler resampler_;
  AudioQueuePolicy policy_{48000};
  std::vector<int16_t> buffer_;
  std::vector<int16_t> scaled_;  // the input at the gain
  double gain_ = 1.0;
  bool started_ = false;
  double minBeforeMs_ = 1e9, maxAfterMs_ = 0;
  uint64_t pushes_ = 0;
  size_t lastPushFrames_ = 0;
  // The queue: a ring of interleaved frames, under the device's lock.
  std::vector<int16_t> ring_;
  size_t ringHead_ = 0, ringFrames_ = 0;
  uint64_t underruns_ = 0;
  std::atomic<uint64_t> shortBuffers_{0};
  // The wait for the device's demand.
  SDL_semaphore* demand_ = nullptr;
  bool waiting_ = false;  // under the device's lock
  bool everyBuffer_ = false;
  bool (*eventsWaiting_)(void*) = nullptr;
  void* eventsContext_ = nullptr;
  uint64_t demandWakeups_ = 0;
};
