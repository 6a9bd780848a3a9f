#include "host/sdl/window_audio.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {
constexpr int kWantedRateHz = 48000;
/* The device's own buffer: 20 ms at 48 kHz. SDL's audio thread wakes once a buffer, and on an idle
   host each wake-up costs more than the sound path's own work: at 10 ms it woke 100 times a second.
   The queue in front of it keeps the same levels (audio_queue.h), so the sound is a buffer's worth
   further behind at most, 5 ms more on average than with 10 ms. */
constexpr int kDeviceBufferFrames = 960;
constexpr int kBytesPerFrame = 4;  // stereo int16
constexpr double kRingSeconds = 0.5;  // far above what the policy lets the queue hold
/* In bursts the machine fills the queue to two device buffers and 2 ms after each wake-up: the
   device then takes one buffer and leaves a buffer and 2 ms or more (no wake-up), takes the second
   and leaves less than that (the wake-up), so the next buffer is never the machine's last. A frame's output comes whole, so the queue may hold a
   frame more: at most about 59 ms, heard at most 79 ms after it was made with the device's buffer. */
constexpr double kBurstMarginMs = 2;
}  // namespace

WindowAudio::WindowAudio() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    std::fprintf(stderr, "quovel: no audio (%s); the run is silent.\n", SDL_GetError());
    return;
  }
  SDL_AudioSpec want{}, have{};
  want.freq = kWantedRateHz;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = kDeviceBufferFrames;
  want.callback = &WindowAudio::fill;
  want.userdata = this;
  SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (dev == 0) {
    std::fprintf(stderr, "quovel: no audio device (%s); the run is silent.\n", SDL_GetError());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return;
  }
  device_ = dev;
  deviceRate_ = have.freq;
  deviceBufferFrames_ = have.samples;
  policy_ = AudioQueuePolicy(deviceRate_);
  ring_.assign(2 * static_cast<size_t>(kRingSeconds * deviceRate_), 0);
  demand_ = SDL_CreateSemaphore(0);
}

WindowAudio::~WindowAudio() {
  if (!device_) return;
  SDL_CloseAudioDevice(device_);  // the callback has returned for good
  if (demand_) SDL_DestroySemaphore(demand_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

/* On SDL's audio thread, the device's lock held: the device's buffer from the queue, silence for
   what the queue lacks. */
void WindowAudio::fill(void* self, uint8_t* stream, int bytes) {
  auto* a = static_cast<WindowAudio*>(self);
  size_t want = static_cast<size_t>(bytes) / kBytesPerFrame;
  size_t capacity = a->ring_.size() / 2;
  size_t take = std::min(want, a->ringFrames_);
  auto* out = reinterpret_cast<int16_t*>(stream);
  for (size_t done = 0; done < take;) {
    size_t run = std::min(take - done, capacity - a->ringHead_);
    std::memcpy(out + 2 * done, a->ring_.data() + 2 * a->ringHead_, run * kBytesPerFrame);
    a->ringHead_ = (a->ringHead_ + run) % capacity;
    done += run;
  }
  a->ringFrames_ -= take;
  if (take < want) {
    std::memset(out + 2 * take, 0, (want - take) * kBytesPerFrame);
    if (a->started_) ++a->shortBuffers_;
  }
  // What is left would not give the next buffer and the margin: the machine's turn (waitForDemand).
  size_t low = a->burstFrames() - (a->everyBuffer_ ? 0 : static_cast<size_t>(a->deviceBufferFrames_));
  if (a->waiting_ && (a->ringFrames_ < low ||
                      (a->eventsWaiting_ && a->eventsWaiting_(a->eventsContext_)))) {
    a->waiting_ = false;
    SDL_SemPost(a->demand_);
  }
}

void WindowAudio::queue(const int16_t* samples, size_t frames) {
  size_t capacity = ring_.size() / 2;
  SDL_LockAudioDevice(device_);
  frames = std::min(frames, capacity - ringFrames_);
  size_t tail = (ringHead_ + ringFrames_) % capacity;
  for (size_t done = 0; done < frames;) {
    size_t run = std::min(frames - done, capacity - tail);
    std::memcpy(ring_.data() + 2 * tail, samples + 2 * done, run * kBytesPerFrame);
    tail = (tail + run) % capacity;
    done += run;
  }
  ringFrames_ += frames;
  SDL_UnlockAudioDevice(device_);
}

size_t WindowAudio::queuedFrames() const {
  if (!device_) return 0;
  SDL_LockAudioDevice(device_);
  size_t n = ringFrames_;
  SDL_UnlockAudioDevice(device_);
  return n;
}

size_t WindowAudio::burstFrames() const {
  return 2 * static_cast<size_t>(deviceBufferFrames_) + static_cast<size_t>(kBurstMarginMs * deviceRate_ / 1000);
}

void WindowAudio::setBursts(bool on) {
  constexpr double kFrameMs = 1000.0 / 59.94;  // the longest frame's output that ends a burst
  policy_.setBursts(on, 1000.0 * static_cast<double>(burstFrames()) / deviceRate_ + kFrameMs + 1);
}

bool WindowAudio::waitForDemand(int timeoutMs, bool everyBuffer, bool (*eventsWaiting)(void*), void* context) {
  if (!device_ || !demand_ || !started_) return false;
  while (SDL_SemTryWait(demand_) == 0) {
  }
  SDL_LockAudioDevice(device_);
  bool full = ringFrames_ >= burstFrames();
  if (full) {
    everyBuffer_ = everyBuffer;
    eventsWaiting_ = eventsWaiting;
    eventsContext_ = context;
    waiting_ = true;
  }
  SDL_UnlockAudioDevice(device_);
  if (!full) return false;
  bool asked = SDL_SemWaitTimeout(demand_, static_cast<Uint32>(timeoutMs)) == 0;
  SDL_LockAudioDevice(device_);
  waiting_ = false;
  SDL_UnlockAudioDevice(device_);
  if (asked) ++demandWakeups_;
  return asked;
}

void WindowAudio::pause(bool paused) {
  if (device_ && started_) SDL_PauseAudioDevice(device_, paused ? 1 : 0);
}

void WindowAudio::pushSilence(size_t frames, int64_t rateNum, int64_t rateDen, int speedUp) {
  scaled_.assign(2 * (frames / static_cast<size_t>(std::max(1, speedUp))), 0);
  double gain = gain_;
  gain_ = 1.0;
  push(scaled_, rateNum, rateDen);
  gain_ = gain;
}

void WindowAudio::push(const std::vector<int16_t>& given, int64_t rateNum, int64_t rateDen) {
  if (!device_ || rateDen <= 0 || rateNum <= 0) return;
  const std::vector<int16_t>* source = &given;
  if (gain_ != 1.0) {
    scaled_.resize(given.size());
    for (size_t i = 0; i < given.size(); ++i) scaled_[i] = static_cast<int16_t>(std::lround(given[i] * gain_));
    source = &scaled_;
  }
  const std::vector<int16_t>& in = *source;
  resampler_.setRates(rateNum, rateDen, deviceRate_);
  size_t before = queuedFrames();
  double toMs = 1000.0 / deviceRate_;
  if (started_) {
    if (!policy_.bursts()) minBeforeMs_ = std::min(minBeforeMs_, before * toMs);
    if (before == 0) ++underruns_;
  }
  buffer_.clear();
  size_t incoming = static_cast<size_t>(static_cast<double>(in.size() / 2) * deviceRate_ * rateDen / rateNum);
  size_t pad = policy_.silenceBefore(before, incoming);
  buffer_.assign(2 * pad, 0);
  size_t fromPad = buffer_.size();
  resampler_.setTrim(policy_.trim());
  resampler_.process(in.data(), in.size() / 2, buffer_);
  size_t produced = (buffer_.size() - fromPad) / 2;
  size_t keep = policy_.framesToKeep(before + pad, produced);
  buffer_.resize(fromPad + 2 * keep);
  if (!buffer_.empty()) queue(buffer_.data(), buffer_.size() / 2);
  size_t after = queuedFrames();
  policy_.afterPush(after);
  maxAfterMs_ = std::max(maxAfterMs_, after * toMs);
  ++pushes_;
  lastPushFrames_ = keep;
  if (!started_) {
    started_ = true;  // before the callback can first run
    SDL_PauseAudioDevice(device_, 0);
  }
}

std::string WindowAudio::describe() const {
  if (!device_) return "no audio device";
  char text[448];
  std::snprintf(text, sizeof text,
                "audio at %d Hz, %.1f ms device buffer: queue %.1f ms at least before a push, %.1f ms at most after, "
                "%llu underruns, %llu device buffers short, "
                "%llu refills with silence, %llu frames dropped, trim %.4f, %llu wake-ups by the device",
                deviceRate_, 1000.0 * deviceBufferFrames_ / deviceRate_, pushes_ > 1 ? minBeforeMs_ : 0.0, maxAfterMs_,
                static_cast<unsigned long long>(underruns_), static_cast<unsigned long long>(shortBuffers_.load()),
                static_cast<unsigned long long>(policy_.refills()),
                static_cast<unsigned long long>(policy_.framesDropped()), policy_.trim(),
                static_cast<unsigned long long>(demandWakeups_));
  return text;
}
