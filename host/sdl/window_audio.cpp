#include "host/sdl/window_audio.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
constexpr int kWantedRateHz = 48000;
/* The device's own buffer: 20 ms at 48 kHz. SDL's audio thread wakes once a buffer, and on an idle
   host each wake-up costs more than the sound path's own work: at 10 ms it woke 100 times a second.
   The queue in front of it keeps the same levels (audio_queue.h), so the sound is a buffer's worth
   further behind at most, 5 ms more on average than with 10 ms. */
constexpr int kDeviceBufferFrames = 960;
constexpr int kBytesPerFrame = 4;         // stereo int16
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
  want.callback = nullptr;  // queued from the machine's side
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
}

WindowAudio::~WindowAudio() {
  if (!device_) return;
  SDL_CloseAudioDevice(device_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

size_t WindowAudio::queuedFrames() const { return SDL_GetQueuedAudioSize(device_) / kBytesPerFrame; }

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
    minBeforeMs_ = std::min(minBeforeMs_, before * toMs);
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
  if (!buffer_.empty()) SDL_QueueAudio(device_, buffer_.data(), static_cast<Uint32>(buffer_.size() * sizeof(int16_t)));
  size_t after = queuedFrames();
  policy_.afterPush(after);
  maxAfterMs_ = std::max(maxAfterMs_, after * toMs);
  ++pushes_;
  if (!started_) {
    SDL_PauseAudioDevice(device_, 0);
    started_ = true;
  }
}

std::string WindowAudio::describe() const {
  if (!device_) return "no audio device";
  char text[384];
  std::snprintf(text, sizeof text,
                "audio at %d Hz, %.1f ms device buffer: queue %.1f ms at least before a push, %.1f ms at most after, "
                "%llu underruns, "
                "%llu refills with silence, %llu frames dropped, trim %.4f",
                deviceRate_, 1000.0 * deviceBufferFrames_ / deviceRate_, pushes_ > 1 ? minBeforeMs_ : 0.0, maxAfterMs_, static_cast<unsigned long long>(underruns_),
                static_cast<unsigned long long>(policy_.refills()),
                static_cast<unsigned long long>(policy_.framesDropped()), policy_.trim());
  return text;
}
