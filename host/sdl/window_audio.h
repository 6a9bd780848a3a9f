// The window's sound: the card's output, resampled to the audio device's rate and queued a little
// ahead of the device (audio_queue.h says how far). Opened with the window; when there is no
// audio device the run is silent and says so once on stderr.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/audio/audio_queue.h"
#include "host/audio/audio_polyphase.h"

class WindowAudio {
 public:
  WindowAudio();
  ~WindowAudio();
  WindowAudio(const WindowAudio&) = delete;
  WindowAudio& operator=(const WindowAudio&) = delete;

  bool open() const { return device_ != 0; }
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

  // Measurements: the queue just before and just after each push, in ms (after the first push).
  double minQueuedMs() const { return minBeforeMs_; }
  double maxQueuedMs() const { return maxAfterMs_; }
  uint64_t underruns() const { return underruns_; }
  const AudioQueuePolicy& policy() const { return policy_; }
  std::string describe() const;

 private:
  size_t queuedFrames() const;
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
  uint64_t underruns_ = 0;
  uint64_t pushes_ = 0;
};
