#include "host/web/web_backend.h"

#include <emscripten.h>

#include "machine/keyboard.h"

// The page's side of each call is in host/web/page.js (QuovelPage).
EM_JS(void, js_present, (const uint32_t* rgba, int width, int height), { QuovelPage.present(rgba, width, height); });
EM_JS(int, js_audio_rate, (), { return QuovelPage.audioRate(); });
EM_JS(int, js_audio_queued, (), { return QuovelPage.audioQueued(); });
EM_JS(void, js_audio_push, (const float* planar, int frames), { QuovelPage.audioPush(planar, frames); });
EM_JS(void, js_audio_stats, (double trim, double lowMs, double highMs, double refills, double dropped), {
  QuovelPage.audioStats(trim, lowMs, highMs, refills, dropped);
});
EM_JS(int, js_next_key, (char* buffer, int size), { return QuovelPage.nextKey(buffer, size); });
EM_JS(int, js_take_link, (char* buffer, int size), { return QuovelPage.takeLink(buffer, size); });
EM_JS(void, js_set_address, (const char* address), { QuovelPage.setAddress(UTF8ToString(address)); });
EM_JS(void, js_notice, (const char* text), { QuovelPage.notice(UTF8ToString(text)); });
EM_JS(void, js_screen, (const char* name), { QuovelPage.screen(UTF8ToString(name)); });
EM_JS(int, js_due_now, (double virtualMs), { return QuovelPage.dueNow(virtualMs); });
EM_JS(void, js_frame_done, (double frameNumber), { QuovelPage.frameDone(frameNumber); });
// Sets the machine's call stack aside until the page wakes it: at the animation frame in which the
// next virtual frame is due (paced), or after the browser has had its turn (deterministic).
EM_JS(void, js_wait, (double virtualMs, int fast), {
  Asyncify.handleSleep(function(wakeUp) { QuovelPage.wait(virtualMs, fast, wakeUp); });
});

namespace {
constexpr double kYieldEveryMs = 40;  // deterministic runs give the browser a turn this often
constexpr double kSmoothing = 0.1;    // weight of the newest queue reading, one a chunk (a second's memory at 10 a second)
}  // namespace

void WebAudio::push(const std::vector<int16_t>& in, int64_t rateNum, int64_t rateDen) {
  if (rate_ == 0) {
    rate_ = js_audio_rate();
    if (rate_ == 0) return;  // not started yet: the page has had no key or click
  }
  if (rateNum <= 0 || rateDen <= 0 || in.empty()) return;
  resampler_.setRates(rateNum, rateDen, rate_);
  resampler_.process(in.data(), in.size() / 2, pending_);
}

void WebAudio::flush(bool ending) {
  if (rate_ == 0 || pending_.empty()) return;
  size_t queued = static_cast<size_t>(js_audio_queued());
  if (!ending && pending_.size() / 2 < frames(kSendMs) && queued >= frames(kLowMs)) return;  // more comes first
  if (queued < frames(kRefillBelowMs)) {
    // Silence up to the target, before the chunk: the queue as the next chunk is sent is then about
    // the target, as it is read.
    ++refills_;
    size_t want = frames(kTargetMs);
    size_t pad = want > queued ? want - queued : 0;
    pending_.insert(pending_.begin(), 2 * pad, 0);
    smoothedMs_ = -1;
  } else {
    double ms = 1000.0 * static_cast<double>(queued) / rate_;
    smoothedMs_ = smoothedMs_ < 0 ? ms : smoothedMs_ + kSmoothing * (ms - smoothedMs_);
    double error = smoothedMs_ - kTargetMs;  // more queued than wanted: read the input faster
    trim_ = error > kBandMs ? 1 + kTrim : error < -kBandMs ? 1 - kTrim : 1.0;
  }
  resampler_.setTrim(trim_);
  size_t n = pending_.size() / 2, limit = frames(kMaxMs);
  size_t keep = queued + n <= limit ? n : queued >= limit ? 0 : limit - queued;
  dropped_ += n - keep;
  if (keep > 0) {
    planar_.resize(2 * keep);
    for (size_t i = 0; i < keep; ++i) {
      planar_[i] = static_cast<float>(pending_[2 * i]) * (1.0f / 32768);
      planar_[keep + i] = static_cast<float>(pending_[2 * i + 1]) * (1.0f / 32768);
    }
    js_audio_push(planar_.data(), static_cast<int>(keep));
  }
  double lowMs = 1000.0 * static_cast<double>(queued) / rate_, highMs = 1000.0 * static_cast<double>(queued + keep) / rate_;
  js_audio_stats(trim_, lowMs, highMs, static_cast<double>(refills_), static_cast<double>(dropped_));
  pending_.clear();
}

WebBackend::WebBackend(WebOptions options) : o_(std::move(options)), script_(o_.keys) {
  if (o_.hasLink) link_.setTarget(o_.link);
}

bool WebBackend::wantsPixels(uint64_t frameNumber) const {
  return !deterministic() || frameNumber == length().lastFrame();
}

void WebBackend::presentFrame(const FrameImage& frame, TimePs) {
  mode_ = frame.mode;
  if (!frame.hasPixels || frame.width <= 0 || frame.height <= 0) return;
  bool resized = frame.width != width_ || frame.height != height_;
  if (shownAny_ && !resized && frame.sameAsPrevious) {
    js_present(nullptr, width_, height_);  // the canvas already shows it
    return;
  }
  width_ = frame.width;
  height_ = frame.height;
  rgba_.resize(frame.rgb.size());
  for (size_t i = 0; i < frame.rgb.size(); ++i) {
    uint32_t v = frame.rgb[i];  // 0x00RRGGBB -> bytes R, G, B, 255 in memory
    rgba_[i] = 0xFF000000u | (v & 0x0000FF00u) | (v >> 16 & 0xFFu) | (v & 0xFFu) << 16;
  }
  js_present(rgba_.data(), width_, height_);
  shownAny_ = true;
}

void WebBackend::takeAudio(const std::vector<int16_t>& interleaved, int64_t rateNum, int64_t rateDen, TimePs) {
  if (!deterministic()) audio_.push(interleaved, rateNum, rateDen);
}

void WebBackend::deliverKeys(uint64_t frameNumber, TimePs now, Keyboard& keyboard) {
  script_.deliverDue(frameNumber, [&](const KeyEvent& e) {
    if (e.press) keyboard.press(e.key, now);
    else keyboard.release(e.key, now);
  });
  if (deterministic()) {
    if (length().endsAt(frameNumber)) {  // its last frame is on the canvas
      js_frame_done(static_cast<double>(length().frames));
      throw RunEnded{"the deterministic run reached its last frame"};
    }
    return;
  }
  if (!started_) {
    started_ = true;
    if (!o_.linkProblem.empty()) {
      js_notice(o_.linkProblem.c_str());
      js_set_address("");  // the setup screen, where the reader is until the link has been followed
    }
  }
  char key[32];
  while (js_next_key(key, sizeof key) > 0) {  // "CursorUp:press", "Enter:release"
    std::string k = key;
    size_t colon = k.find(':');
    if (colon == std::string::npos) continue;
    link_.queueKey(keyByName(k.substr(0, colon)), k.substr(colon + 1) == "press");
  }
  char wanted[kMaxAddressBytes + 2];  // one more than an address may have, so a longer one is seen as such
  if (js_take_link(wanted, sizeof wanted) > 0) {
    PageAddress a;
    std::string error;
    if (!readPageAddress(wanted, a, error)) {
      js_notice(error.c_str());
      js_set_address(link_.address().c_str());  // the bad address leaves the address bar at once
    }
    link_.setTarget(a);
    address_ = "?";  // written again once there, whatever the address bar was given
  }
  link_.onFrame(mode_, now, keyboard);
  if (std::string problem = link_.takeProblem(); !problem.empty()) js_notice(problem.c_str());
  if (!link_.driving()) {
    std::string address = link_.address();
    if (address != address_) {
      address_ = address;
      js_set_address(address_.c_str());
    }
    std::string screen = link_.screen();
    if (link_.settled() && screen != screen_) {  // not while a key is half read (Esc rewinds a text's pages first)
      screen_ = screen;
      js_screen(screen_.c_str());
    }
  }
}

void WebBackend::pace(TimePs now) {
  if (lastPace_) period_ = now - lastPace_;
  lastPace_ = now;
  if (deterministic()) {
    double wall = emscripten_get_now();
    if (wall - lastYieldMs_ < kYieldEveryMs) return;
    js_wait(0, 1);
    lastYieldMs_ = emscripten_get_now();
    return;
  }
  // The next frame is due one frame period after this one (the period of the frame just ended).
  double nextMs = static_cast<double>(now + period_) / static_cast<double>(kPsPerMs);
  if (js_due_now(nextMs)) return;
  audio_.flush();
  js_wait(nextMs, 0);
}
