// The SDL2 window: shows each finished frame at 4:3, turns the host's key presses into the
// keyboard's scan codes, plays the card's output, and paces virtual time to the wall clock (to the
// sound device's demand while the picture is still).
// Not done here: vertical sync (the pacing sleeps instead, so a frame may tear on some displays),
// key repeat from the host (the keyboard model repeats a held key itself).
#include <SDL.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "machine/keyboard.h"
#include "machine/ports.h"
#include "host/sdl/window.h"
#include "host/capture/shot.h"
#include "host/sdl/window_audio.h"
#include "host/sdl/window_events.h"

namespace {
using Clock = std::chrono::steady_clock;

constexpr int kBaseWidth = 640, kBaseHeight = 480;
constexpr auto kMaxLag = std::chrono::milliseconds(100);  // behind by more: start pacing afresh
constexpr auto kHalfRefresh = std::chrono::microseconds(7143);  // of the 70 Hz modes

Key keyOf(SDL_Scancode sc) {
  switch (sc) {
    case SDL_SCANCODE_ESCAPE: return Key::Esc;
    case SDL_SCANCODE_RETURN: return Key::Enter;
    case SDL_SCANCODE_SPACE: return Key::Space;
    case SDL_SCANCODE_UP: return Key::CursorUp;  // the separate cursor block sends E0h first
    case SDL_SCANCODE_DOWN: return Key::CursorDown;
    case SDL_SCANCODE_LEFT: return Key::CursorLeft;
    case SDL_SCANCODE_RIGHT: return Key::CursorRight;
    case SDL_SCANCODE_KP_8: return Key::Up;  // the keypad's arrows
    case SDL_SCANCODE_KP_2: return Key::Down;
    case SDL_SCANCODE_KP_4: return Key::Left;
    case SDL_SCANCODE_KP_6: return Key::Right;
    case SDL_SCANCODE_KP_ENTER: return Key::KeypadEnter;
    case SDL_SCANCODE_A: return Key::A;
    case SDL_SCANCODE_Z: return Key::Z;
    case SDL_SCANCODE_TAB: return Key::Tab;
    case SDL_SCANCODE_BACKSPACE: return Key::Backspace;
    case SDL_SCANCODE_F1: return Key::F1;
    case SDL_SCANCODE_LSHIFT: return Key::LeftShift;
    default: return Key::None;
  }
}

// The window's own keys; none of them is one keyOf gives the keyboard.
bool comfortOf(SDL_Scancode sc, ComfortKey& key) {
  switch (sc) {
    case SDL_SCANCODE_F12: case SDL_SCANCODE_PRINTSCREEN: key = ComfortKey::Screenshot; return true;
    case SDL_SCANCODE_F9: case SDL_SCANCODE_PAUSE: key = ComfortKey::Pause; return true;
    case SDL_SCANCODE_F10: key = ComfortKey::FastForward; return true;
    case SDL_SCANCODE_F11: key = ComfortKey::Mute; return true;
    case SDL_SCANCODE_MINUS: case SDL_SCANCODE_KP_MINUS: key = ComfortKey::VolumeDown; return true;
    case SDL_SCANCODE_EQUALS: case SDL_SCANCODE_KP_PLUS: key = ComfortKey::VolumeUp; return true;
    default: return false;
  }
}

SDL_Scancode scancodeOf(ComfortKey key) {
  switch (key) {
    case ComfortKey::Screenshot: return SDL_SCANCODE_F12;
    case ComfortKey::Pause: return SDL_SCANCODE_F9;
    case ComfortKey::FastForward: return SDL_SCANCODE_F10;
    case ComfortKey::Mute: return SDL_SCANCODE_F11;
    case ComfortKey::VolumeDown: return SDL_SCANCODE_MINUS;
    case ComfortKey::VolumeUp: return SDL_SCANCODE_EQUALS;
  }
  return SDL_SCANCODE_UNKNOWN;
}

// The keys whose make codes the magazine acts on (Up, Down, Left, Right, Enter, Space, Esc).
bool magazineReads(Key key) {
  if (key == Key::None) return false;
  switch (scanCodeOf(key).make) {
    case keyboard::kUp: case keyboard::kDown: case keyboard::kLeft: case keyboard::kRight:
    case keyboard::kEnter: case keyboard::kSpace: case keyboard::kEsc: return true;
    default: return false;
  }
}

double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

class WindowBackend : public Backend {
 public:
  WindowBackend(const WindowOptions& o, SDL_Window* window, SDL_Renderer* renderer)
      : o_(o), window_(window), renderer_(renderer), events_(window), cpuStart_(cpuSeconds()) {
    script_ = KeyScriptPlayer(o_.keys);
    nextLoopAt_ = o_.loopStart;
    std::stable_sort(o_.comfortKeys.begin(), o_.comfortKeys.end(),
                     [](const ComfortKeyEvent& a, const ComfortKeyEvent& b) { return a.frame < b.frame; });
  }

  WindowFigures figures() const {
    WindowFigures f;
    f.frames = framesSeen_;
    f.screenshots = screenshots_;
    f.audioUnderruns = audio_.underruns();
    f.audioShortBuffers = audio_.shortBuffers();
    f.stillFrames = stillFrames_;
    f.demandWakeups = audio_.demandWakeups();
    f.audioOpen = audio_.open();
    f.tourStopped = yielded_;
    f.lastScreenshot = lastScreenshot_;
    f.title = SDL_GetWindowTitle(window_);
    return f;
  }

  void setTitle(const std::string& title) { SDL_SetWindowTitle(window_, title.c_str()); }

  bool image(int& width, int& height, std::vector<uint32_t>& rgb) const {
    if (renderer_) {
      if (SDL_GetRendererOutputSize(renderer_, &width, &height) != 0 || width <= 0 || height <= 0) return false;
      rgb.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
      return SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGB888, rgb.data(), width * 4) == 0;
    }
    SDL_Surface* out = SDL_GetWindowSurface(window_);
    if (!out || out->w <= 0 || out->h <= 0) return false;
    width = out->w;
    height = out->h;
    rgb.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    return SDL_ConvertPixels(width, height, out->format->format, out->pixels, out->pitch, SDL_PIXELFORMAT_RGB888,
                             rgb.data(), width * 4) == 0;
  }

  ~WindowBackend() override {
    if (o_.reportStats) report();
    if (texture_) SDL_DestroyTexture(texture_);
    if (source_) SDL_FreeSurface(source_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  }

  bool wantsPixels(uint64_t) const override { return true; }

  void presentFrame(const FrameImage& frame, TimePs at) override {
    if (o_.outputs) o_.outputs->frame(frame);
    shownFrame_.number = frame.number;
    shownFrame_.mode = frame.mode;
    shownFrame_.text = frame.text;
    shownFrame_.cells = frame.cells;
    if (!framesSeen_) {
      firstFrameAt_ = at;
      wallStart_ = Clock::now();
    }
    ++framesSeen_;
    given_ = true;
    givenAt_ = at;
    if (!frame.hasPixels || frame.width <= 0 || frame.height <= 0) return;
    if (frame.rgb.size() != static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height)) return;
    int from = 0, to = frame.height;  // the lines that differ from what the screen shows
    if (frame.width != texW_ || frame.height != texH_ || !canDraw()) {
      if (texture_) SDL_DestroyTexture(texture_);
      if (source_) SDL_FreeSurface(source_);
      texture_ = nullptr;
      source_ = nullptr;
      texW_ = frame.width;
      texH_ = frame.height;
      shown_ = frame.rgb;
      if (renderer_) {
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, texW_, texH_);
      } else {
        source_ = SDL_CreateRGBSurfaceWithFormatFrom(shown_.data(), texW_, texH_, 32, texW_ * 4, SDL_PIXELFORMAT_RGB888);
        if (source_) SDL_SetSurfaceBlendMode(source_, SDL_BLENDMODE_NONE);
      }
      if (!canDraw()) return;
      dirty_ = true;
    } else if (frame.sameAsPrevious) {
      from = to;
    } else {
      // Only the lines that changed are copied and sent on (a page turn changes a strip at a time).
      const size_t w = static_cast<size_t>(texW_);
      from = texH_;
      to = 0;
      for (int y = 0; y < texH_; ++y) {
        const uint32_t* line = frame.rgb.data() + static_cast<size_t>(y) * w;
        uint32_t* mine = shown_.data() + static_cast<size_t>(y) * w;
        if (std::memcmp(line, mine, w * sizeof(uint32_t)) == 0) continue;
        std::memcpy(mine, line, w * sizeof(uint32_t));
        from = std::min(from, y);
        to = y + 1;
      }
    }
    if (from < to) {  // drawn when its time comes (pace)
      pendingFrom_ = std::min(pendingFrom_, from);
      pendingTo_ = std::max(pendingTo_, to);
    }
  }

  void takeAudio(const std::vector<int16_t>& interleaved, int64_t rateNum, int64_t rateDen, TimePs at) override {
    if (o_.outputs) o_.outputs->audio(interleaved, rateNum, rateDen, at);
    // Fast forward: silence as long as the wall time since the last push (at most 100 ms), so the
    // device is fed at its own pace however fast the machine runs.
    Clock::time_point wall = Clock::now();
    if (fastForward_) {
      double elapsed = std::min(std::chrono::duration<double>(wall - lastAudioWall_).count(), 0.1);
      size_t frames = static_cast<size_t>(elapsed * static_cast<double>(rateNum) / static_cast<double>(rateDen));
      audio_.pushSilence(frames, rateNum, rateDen, 1);  // also while the card gives nothing (in reset)
    } else {
      audio_.push(interleaved, rateNum, rateDen);
    }
    lastAudioWall_ = wall;
  }

  void deliverKeys(uint64_t frameNumber, TimePs now, Keyboard& keyboard) override {
    bool pushed = false;
    while (nextComfort_ < o_.comfortKeys.size() && o_.comfortKeys[nextComfort_].frame <= frameNumber) {
      const ComfortKeyEvent& c = o_.comfortKeys[nextComfort_++];
      pushComfortKey(c.key, c.press);
      pushed = true;
    }
    SDL_Event e;
    if (still_ && !wokeUp_ && !pushed) {
      // Inside a still picture's step only what is queued already: the host's events were pumped
      // at the wake-up, and the sound device wakes the machine for any that come in since.
      while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) handle(e, keyboard, frameNumber, now);
    } else {
      while (SDL_PollEvent(&e)) handle(e, keyboard, frameNumber, now);
    }
    wokeUp_ = false;
    if (paused_) waitWhilePaused(keyboard, frameNumber, now);
    if (closed_) throw RunEnded{"the window was closed"};
    if (stopSignal()) throw RunEnded{"the run was stopped by a signal"};
    for (;;) {
      if (!yielded_)
        script_.deliverDue(frameNumber, [&](const KeyEvent& k) { give(keyboard, k.key, k.press, frameNumber, now); });
      if (yielded_ || !script_.done() || !o_.loopFrames || nextLoopAt_ > frameNumber) break;
      for (const KeyEvent& k : o_.loopKeys) script_.append({nextLoopAt_ + k.frame, k.key, k.press});
      nextLoopAt_ += o_.loopFrames;
    }
    if (dirty_) drawPending();
    if (RunLength{o_.frames}.endsAt(frameNumber)) throw RunEnded{"the window run reached its last frame"};
  }

  /* Virtual time runs at wall-clock speed: at every frame that changes the picture the machine waits
     here until the wall clock has caught up with the frame's virtual time. Here: a sleep until that
     moment, never a spin; a host that has fallen more than 100 ms behind (a stall, a debugger)
     starts pacing afresh from where it stands instead of racing to catch up. While the picture is
     still, the sound device paces instead (enterStill). */
  void pace(TimePs now) override {
    lastVirtual_ = now;
    if (framesSeen_ == steadyFrom_) {
      cpuSteady_ = cpuSeconds();
      steadyAt_ = now;
    }
    bool changed = dirty_ || pendingFrom_ < pendingTo_;
    bool still = audio_.canPace() && audio_.lastPushFrames() > 0 && !changed && !keyGiven_ && !fastForward_ &&
                 !paused_ && framesSeen_ > 1 && paced_ && framesSeen_ >= framePacedUntil_;
    keyGiven_ = false;
    if (still_ && !still) leaveStill(now);
    if (still) {
      if (!still_) enterStill();
      stepStill();
      if (given_) {
        given_ = false;
        ++stillFrames_;
        lastFrameAt_ = givenAt_;
      }
      return;
    }
    Clock::time_point wall = Clock::now();
    if (!paced_) {
      paced_ = true;
      wallAnchor_ = wall;
      virtualAnchor_ = now;
    } else {
      auto target = wallAnchor_ + std::chrono::nanoseconds((now - virtualAnchor_) / 1000 / (fastForward_ ? kFastForward : 1));
      if (wall > target + kMaxLag) {
        ++resyncs_;
        wallAnchor_ = wall;
        virtualAnchor_ = now;
      } else if (wall > target) {
        maxLag_ = std::max(maxLag_, wall - target);
      } else {
        // A frame to draw is begun as long before its time as drawing the last ones took.
        bool drawing = dirty_ || pendingFrom_ < pendingTo_;
        std::this_thread::sleep_until(drawing ? target - drawLead_ : target);
      }
    }
    // The frame given at this virtual time is shown now that the wall clock has reached it.
    if (dirty_ || pendingFrom_ < pendingTo_) {
      Clock::time_point before = Clock::now();
      drawPending();
      auto took = std::min<Clock::duration>(Clock::now() - before, std::chrono::milliseconds(8));
      drawLead_ = (drawLead_ * 3 + took) / 4;
    }
    if (given_) {
      given_ = false;
      countPresentation(givenAt_);
    }
    // The window's events wait for the next frame's key delivery, a moment from now: pumping them
    // here as well would cost a second pass through the event loop a frame.
  }

 private:
  void handle(const SDL_Event& e, Keyboard& keyboard, uint64_t frameNumber, TimePs now) {
    switch (e.type) {
      case SDL_QUIT: closed_ = true; break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) closed_ = true;
        else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) releaseAll(keyboard, frameNumber, now);
        else if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) dirty_ = true;
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        bool down = e.type == SDL_KEYDOWN;
        ComfortKey comfort;
        if (comfortOf(e.key.keysym.scancode, comfort)) {
          comfortKey(comfort, down, e.key.repeat != 0);
          break;
        }
        if (e.key.keysym.scancode == SDL_SCANCODE_RETURN && down && (e.key.keysym.mod & KMOD_ALT)) {
          if (!e.key.repeat) toggleFullscreen();
          swallowEnterUp_ = true;
          break;
        }
        if (e.key.keysym.scancode == SDL_SCANCODE_RETURN && !down && swallowEnterUp_) {
          swallowEnterUp_ = false;
          break;
        }
        if (down && e.key.repeat) break;
        Key key = keyOf(e.key.keysym.scancode);
        if (down && paused_) break;  // a paused magazine takes no keys; a release still lets go
        if (down && o_.scriptYieldsToReader && !yielded_ && magazineReads(key)) {
          yielded_ = true;
          std::fprintf(stderr, "quovel: the tour stops here; the keys are the reader's\n");
        }
        give(keyboard, key, down, frameNumber, now);
        break;
      }
      default: break;
    }
  }

  /* A still picture: while the frames leave the picture as it was (nothing to draw), the machine runs
     ahead in steps the sound device asks for, instead of a sleep to every frame's time: a step fills
     the queue to two device buffers and a little more and waits for the device to come back for more
     (WindowAudio::waitForDemand), so this thread wakes once every two buffers, right after SDL's
     audio thread, and nothing is presented. The device wakes it at its next buffer too when a key or
     a window event is waiting. The first frame that changes the picture, a key given or a window
     event ends it: the frame pacing starts again from that frame (leaveStill). */
  void enterStill() {
    still_ = true;
    audio_.setBursts(true);
    ++stillSpells_;
  }

  void stepStill() {
    if (audio_.queuedFrames() < audio_.burstFrames()) return;  // the next frame at once
    bool asked = audio_.waitForDemand(
        kDemandTimeoutMs, events_.unseenInput(), [](void* c) { return static_cast<const WindowEvents*>(c)->waiting(); },
        &events_);
    wokeUp_ = true;
    // A device that stopped asking (suspended by the sound server, say) cannot pace: frame pacing for
    // a second, then the device is tried again.
    if (!asked) framePacedUntil_ = framesSeen_ + kFramePacedAfterStall;
  }

  /* Back to frame pacing at the frame that ended the still picture: it is due when the queue has come
     down to where the pacing keeps it after a push, so the picture keeps its place against the sound
     (and the queue does not overflow with the frames that follow); with less queued, at once. */
  void leaveStill(TimePs now) {
    still_ = false;
    audio_.setBursts(false);
    double queuedMs = 1000.0 * static_cast<double>(audio_.queuedFrames()) / std::max(1, audio_.deviceRateHz());
    double earlyMs = std::max(0.0, queuedMs - AudioQueueLimits{}.targetMs);
    wallAnchor_ = Clock::now() + std::chrono::microseconds(static_cast<int64_t>(earlyMs * 1000));
    virtualAnchor_ = now;
    lastPresentWall_ = wallAnchor_;  // what the screen showed until now is this frame's predecessor
  }

  void comfortKey(ComfortKey key, bool down, bool repeat) {
    switch (key) {
      case ComfortKey::Screenshot:
        if (down && !repeat) screenshot();
        break;
      case ComfortKey::Pause:
        if (down && !repeat) paused_ = !paused_;
        break;
      case ComfortKey::FastForward:
        if (down != fastForward_) {
          fastForward_ = down;
          paced_ = false;  // the pacing starts afresh at the new speed
        }
        break;
      case ComfortKey::Mute:
        if (!down || repeat) break;
        muted_ = !muted_;
        setGain();
        break;
      case ComfortKey::VolumeDown:
      case ComfortKey::VolumeUp:
        if (!down) break;
        volumeTenths_ = std::clamp(volumeTenths_ + (key == ComfortKey::VolumeUp ? 1 : -1), 0, 10);
        muted_ = false;
        setGain();
        break;
    }
  }

  void setGain() {
    audio_.setGain(muted_ ? 0.0 : volumeTenths_ / 10.0);
    if (muted_) std::fprintf(stderr, "quovel: sound muted (F11 brings it back)\n");
    else std::fprintf(stderr, "quovel: sound at %d %%\n", volumeTenths_ * 10);
  }

  /* Pause: the machine waits here, inside the frame's key delivery, so no virtual time passes;
     the device stops with what it has queued, the frame stays on the screen (redrawn when the
     window is exposed), and the window's own keys still work. */
  void waitWhilePaused(Keyboard& keyboard, uint64_t frameNumber, TimePs now) {
    audio_.pause(true);
    drawPending();  // the frame given last stays on the screen
    std::fprintf(stderr, "quovel: paused at frame %llu (F9 goes on)\n", static_cast<unsigned long long>(frameNumber));
    while (paused_ && !closed_ && !stopSignal()) {
      SDL_Event e;
      if (SDL_WaitEventTimeout(&e, 100)) handle(e, keyboard, frameNumber, now);
      if (dirty_) drawPending();
    }
    paused_ = false;
    audio_.pause(false);
    paced_ = false;  // the wall time spent here is not owed
  }

  void screenshot() {
    if (shown_.empty() || texW_ <= 0) {
      std::fprintf(stderr, "quovel: no frame has been shown yet to save\n");
      return;
    }
    std::string dir = o_.shotDir.empty() ? "." : o_.shotDir;
    std::string path;
    std::error_code ec;
    do {
      char name[32];
      std::snprintf(name, sizeof name, "/quovel-%04u.png", ++shotNumber_);
      path = dir + name;
    } while (std::filesystem::exists(path, ec) && shotNumber_ < 99999);
    FrameImage f;
    f.number = shownFrame_.number;
    f.mode = shownFrame_.mode;
    f.width = texW_;
    f.height = texH_;
    f.hasPixels = true;
    f.rgb = shown_;
    f.text = shownFrame_.text;
    f.cells = shownFrame_.cells;
    std::string error;
    if (!writeShot(f, path, error)) {
      std::fprintf(stderr, "quovel: the screenshot was not saved: %s\n", error.c_str());
      return;
    }
    ++screenshots_;
    lastScreenshot_ = path;
    std::fprintf(stderr, "quovel: frame %llu saved as %s\n", static_cast<unsigned long long>(f.number), path.c_str());
  }

  /* Each virtual frame is drawn once the pacing has brought the wall clock to its virtual time, and
     is on the screen until the next: one that comes more than a frame period after its time was
     dropped (the screen showed the one before in its place), and a gap of more than one and a half
     periods between two frames showed the earlier one twice. A frame that a mode set cuts short to
     less than half a refresh is neither: it is counted apart. */
  void countPresentation(TimePs at) {
    Clock::time_point wall = Clock::now();
    auto period = std::chrono::nanoseconds((at - lastFrameAt_) / 1000);
    if (paced_ && framesSeen_ > 1 && period < kHalfRefresh) {
      ++cutShort_;  // no display shows it on time, nor for long enough to count a frame held over it
    } else if (paced_) {
      auto due = wallAnchor_ + std::chrono::nanoseconds((at - virtualAnchor_) / 1000);
      if (wall - due > period) ++dropped_;
      else ++shownOnTime_;
      if (framesSeen_ > 2 && wall - lastPresentWall_ > period * 3 / 2) ++doubled_;
    } else {
      ++shownOnTime_;
    }
    lastPresentWall_ = wall;
    lastFrameAt_ = at;
  }

  bool canDraw() const { return texture_ || source_; }

  /* The lines of shown_ that changed since the screen was last drawn, and everything when the
     window needs it (exposed, resized, a new frame size), go to the screen. */
  void drawPending() {
    int from = pendingFrom_, to = pendingTo_;
    if (!canDraw() || (from >= to && !dirty_)) return;
    pendingFrom_ = INT32_MAX;
    pendingTo_ = 0;
    if (texture_) {
      if (from < to) {
        SDL_Rect lines{0, from, texW_, to - from};
        SDL_UpdateTexture(texture_, &lines, shown_.data() + static_cast<size_t>(from) * static_cast<size_t>(texW_), texW_ * 4);
      }
      redraw();
    } else {
      redrawSurface(from, to);
    }
  }

  /* Without a graphics device the frame goes straight into the window's own image: only the lines
     that changed are scaled into it and sent to the display (with a whole-number scale; at any
     other scale the linear filter blends neighbouring lines, so the whole frame is drawn again). */
  void redrawSurface(int from, int to) {
    SDL_Surface* out = SDL_GetWindowSurface(window_);
    if (!out) return;
    if (out != lastSurface_ || out->w != lastSurfaceW_ || out->h != lastSurfaceH_) dirty_ = true;  // new or resized
    lastSurface_ = out;
    lastSurfaceW_ = out->w;
    lastSurfaceH_ = out->h;
    FrameRect r = fitFrame(texW_, texH_, out->w, out->h);
    if (r.w <= 0 || r.h <= 0) return;
    bool whole = r.wholeMultiple && r.h % texH_ == 0;
    if (dirty_ || !whole) {
      from = 0;
      to = texH_;
    }
    if (from >= to) return;
    if (dirty_) SDL_FillRect(out, nullptr, SDL_MapRGB(out->format, 0, 0, 0));
    SDL_Rect src{0, from, texW_, to - from};
    SDL_Rect dst{r.x, r.y, r.w, r.h};
    if (whole) {
      int k = r.h / texH_;
      dst = {r.x, r.y + from * k, r.w, (to - from) * k};
    }
    bool sameFormat = out->format->format == source_->format->format;
    if (src.w == dst.w && src.h == dst.h) SDL_BlitSurface(source_, &src, out, &dst);
    else if (!whole && sameFormat) SDL_SoftStretchLinear(source_, &src, out, &dst);
    else SDL_BlitScaled(source_, &src, out, &dst);
    if (dirty_) SDL_UpdateWindowSurface(window_);
    else SDL_UpdateWindowSurfaceRects(window_, &dst, 1);
    dirty_ = false;
    ++redraws_;
  }

  void redraw() {
    int outW = 0, outH = 0;
    SDL_GetRendererOutputSize(renderer_, &outW, &outH);
    FrameRect r = fitFrame(texW_, texH_, outW, outH);
    SDL_SetTextureScaleMode(texture_, r.wholeMultiple ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    if (r.x > 0 || r.y > 0 || r.w < outW || r.h < outH) {  // bars beside or above the frame
      SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
      SDL_RenderClear(renderer_);
    }
    SDL_Rect dst{r.x, r.y, r.w, r.h};
    SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
    SDL_RenderPresent(renderer_);
    dirty_ = false;
    ++redraws_;
  }

  void toggleFullscreen() {
    bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    dirty_ = true;
  }

  void releaseAll(Keyboard& keyboard, uint64_t frameNumber, TimePs now) {
    for (int k = 1; k < static_cast<int>(Key::Count); ++k)
      if (keyboard.held(static_cast<Key>(k))) give(keyboard, static_cast<Key>(k), false, frameNumber, now);
  }

  void give(Keyboard& keyboard, Key key, bool press, uint64_t frameNumber, TimePs now) {
    keyGiven_ = true;
    if (press) keyboard.press(key, now);
    else keyboard.release(key, now);
    if (o_.onKey && key != Key::None) o_.onKey(frameNumber, key, press);
  }

  void report() const {
    double virtualSeconds = static_cast<double>(lastVirtual_ - firstFrameAt_) / kPsPerSecond;
    double now = cpuSeconds();
    double cpu = now - cpuStart_;
    double wallSeconds = std::chrono::duration<double>(Clock::now() - wallStart_).count();
    double steadySeconds = steadyAt_ ? static_cast<double>(lastVirtual_ - steadyAt_) / kPsPerSecond : 0.0;
    double steadyCpu = steadyAt_ ? now - cpuSteady_ : 0.0;
    std::fprintf(stderr,
                 "window: %llu virtual frames in %.2f virtual s and %.2f wall s: %llu shown on time, %llu dropped, %llu "
                 "doubled, %llu cut short by a mode set, %llu given but not yet due when the run ended (%llu redrawn, "
                 "the rest unchanged), %llu still (the picture unchanged: run in steps the sound device paced, in %llu "
                 "spells); %llu resynchronisations, latest frame %.2f ms late; "
                 "renderer %s; %s; host CPU %.3f s = %.2f %% of a core over the whole run, %.2f %% from frame %llu on\n",
                 static_cast<unsigned long long>(framesSeen_), virtualSeconds, wallSeconds,
                 static_cast<unsigned long long>(shownOnTime_), static_cast<unsigned long long>(dropped_),
                 static_cast<unsigned long long>(doubled_), static_cast<unsigned long long>(cutShort_),
                 static_cast<unsigned long long>(given_ ? 1 : 0),
                 static_cast<unsigned long long>(redraws_), static_cast<unsigned long long>(stillFrames_),
                 static_cast<unsigned long long>(stillSpells_), static_cast<unsigned long long>(resyncs_),
                 std::chrono::duration<double, std::milli>(maxLag_).count(), rendererName().c_str(),
                 audio_.describe().c_str(), cpu, virtualSeconds > 0 ? 100.0 * cpu / virtualSeconds : 0.0,
                 steadySeconds > 0 ? 100.0 * steadyCpu / steadySeconds : 0.0, static_cast<unsigned long long>(steadyFrom_));
  }

  std::string rendererName() const {
    if (!renderer_) return "none (the window's own image)";
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer_, &info) != 0 || !info.name) return "unknown";
    return info.name;
  }

  WindowOptions o_;
  SDL_Window* window_;
  SDL_Renderer* renderer_;
  SDL_Texture* texture_ = nullptr;
  SDL_Surface* source_ = nullptr;  // shown_ as a surface, when drawing into the window's image
  SDL_Surface* lastSurface_ = nullptr;
  int pendingFrom_ = INT32_MAX, pendingTo_ = 0;  // lines of shown_ not drawn yet
  bool given_ = false;  // a frame was given and not yet shown
  Clock::duration drawLead_{0};  // how long drawing a changed frame takes, smoothed
  TimePs givenAt_ = 0;
  int lastSurfaceW_ = 0, lastSurfaceH_ = 0;
  int texW_ = 0, texH_ = 0;
  std::vector<uint32_t> shown_;
  bool dirty_ = true;
  bool closed_ = false;
  bool swallowEnterUp_ = false;
  KeyScriptPlayer script_;  // the script, with the loops added as they come due
  uint64_t nextLoopAt_ = 0;
  bool yielded_ = false;
  size_t nextComfort_ = 0;
  bool paused_ = false, fastForward_ = false, muted_ = false;
  int volumeTenths_ = 10;
  unsigned shotNumber_ = 0;
  uint64_t screenshots_ = 0;
  std::string lastScreenshot_;
  FrameImage shownFrame_;  // what is on the screen, but for its pixels (shown_)
  Clock::time_point lastAudioWall_;
  WindowAudio audio_;
  WindowEvents events_;
  bool still_ = false;     // the picture is still: paced by the sound device (enterStill)
  bool wokeUp_ = false;    // the device has just woken the machine: the host's events are pumped
  bool keyGiven_ = false;  // a key went to the keyboard at this frame
  uint64_t stillFrames_ = 0, stillSpells_ = 0;
  static constexpr int kDemandTimeoutMs = 100;  // a device that stops asking (a stall): go on anyway
  static constexpr uint64_t kFramePacedAfterStall = 60;
  uint64_t framePacedUntil_ = 0;
  bool paced_ = false;
  Clock::time_point wallAnchor_, wallStart_;
  TimePs virtualAnchor_ = 0;
  TimePs firstFrameAt_ = 0, lastVirtual_ = 0;
  Clock::duration maxLag_{0};
  uint64_t framesSeen_ = 0, redraws_ = 0, resyncs_ = 0;
  uint64_t shownOnTime_ = 0, dropped_ = 0, doubled_ = 0, cutShort_ = 0;
  Clock::time_point lastPresentWall_;
  TimePs lastFrameAt_ = 0;
  uint64_t steadyFrom_ = 300;  // frames: the steady-state figure leaves out the first five seconds or so
  double cpuStart_, cpuSteady_ = 0;
  TimePs steadyAt_ = 0;
};

/* Without a graphics device (no render node under /dev/dri) an accelerated renderer is a software
   OpenGL stack: tens of megabytes of code and a compiler for its shaders, to scale one picture that
   changes a few times a second. Drawing straight into the window's own (shared-memory) image costs a
   fraction of that, and only the lines that changed need to be sent. A renderer named in
   SDL_RENDER_DRIVER is taken as asked ("software" is this image). */
bool softwareRendering() {
  if (const char* asked = std::getenv("SDL_RENDER_DRIVER"); asked && *asked) return std::string(asked) == "software";
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/dev/dri", ec))
    if (e.path().filename().string().rfind("renderD", 0) == 0) return false;
  return true;
}

int windowScale(int requested) {
  if (requested > 0) return requested;
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 1;
  int k = std::min((usable.w - 32) / kBaseWidth, (usable.h - 64) / kBaseHeight);  // room for the frame
  return std::max(k, 1);
}
}  // namespace

void pushComfortKey(ComfortKey key, bool press) {
  SDL_Event e{};
  e.type = press ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = press ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = scancodeOf(key);
  SDL_PushEvent(&e);
}

void pushReaderKey(Key key, bool press) {
  for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc) {
    if (keyOf(static_cast<SDL_Scancode>(sc)) != key || key == Key::None) continue;
    SDL_Event e{};
    e.type = press ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = press ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = static_cast<SDL_Scancode>(sc);
    SDL_PushEvent(&e);
    return;
  }
}

WindowFigures windowFigures(const Backend& windowBackend) {
  const auto* w = dynamic_cast<const WindowBackend*>(&windowBackend);
  return w ? w->figures() : WindowFigures{};
}

void setWindowTitle(Backend& windowBackend, const std::string& title) {
  if (auto* w = dynamic_cast<WindowBackend*>(&windowBackend)) w->setTitle(title);
}

bool windowImage(const Backend& windowBackend, int& width, int& height, std::vector<uint32_t>& rgb) {
  const auto* w = dynamic_cast<const WindowBackend*>(&windowBackend);
  return w && w->image(width, height, rgb);
}

std::unique_ptr<Backend> openWindowBackend(const WindowOptions& options, std::string& error) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    error = std::string("no display could be opened (") + SDL_GetError() + ")";
    return nullptr;
  }
  // With no display SDL falls back to drivers that draw nowhere; those only when asked for by name.
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
      !(asked && std::strstr(asked, driver))) {
    error = "no display could be opened (no display server answered)";
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    return nullptr;
  }
  int scale = windowScale(options.scale);
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_Window* window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        kBaseWidth * scale, kBaseHeight * scale, flags);
  if (!window) {
    error = std::string("the window could not be opened (") + SDL_GetError() + ")";
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    return nullptr;
  }
  SDL_SetWindowMinimumSize(window, kBaseWidth / 2, kBaseHeight / 2);
  SDL_Renderer* renderer = nullptr;
  if (softwareRendering()) {
    // The window's own image, not a texture of an OpenGL context standing in for it.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (!SDL_GetWindowSurface(window)) {
      error = std::string("the window cannot be drawn in (") + SDL_GetError() + ")";
      SDL_DestroyWindow(window);
      SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
      return nullptr;
    }
  } else {
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer) {
      error = std::string("the window cannot be drawn in (") + SDL_GetError() + ")";
      SDL_DestroyWindow(window);
      SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
      return nullptr;
    }
  }
  WindowOptions o = options;
  if (const char* stats = std::getenv("QUOVEL_WINDOW_STATS"); stats && *stats && *stats != '0') o.reportStats = true;
  return std::make_unique<WindowBackend>(o, window, renderer);
}
