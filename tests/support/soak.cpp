#include "tests/support/soak.h"

#include <memory>
#include <random>

#include "magazine/control/startup.h"
#include "magazine/view_state.h"
#include "magazine/load_image.h"
#include "host/headless/headless.h"
#include "machine/cpu.h"
#include "machine/machine.h"
#include "host/run/machine_setup.h"
#include "host/run/runner.h"
#include "magazine/timing/frame_clock.h"

namespace {
constexpr uint64_t kQuietFramesForRest = 180;

class RandomReader : public Backend {
 public:
  RandomReader(std::mt19937_64& rng, SoakReport& report, uint64_t lastFrame)
      : rng_(rng), report_(report), lastFrame_(lastFrame) {}
  bool wantsPixels(uint64_t) const override { return false; }
  void takeAudio(const std::vector<int16_t>&, int64_t, int64_t, TimePs) override {}
  void pace(TimePs) override {}

  /* Every frame in which the page area is lit must show its split on line 139 and nowhere else: the
     upper 140 lines as stored, line 140 starting 2 x splitValue after line 139 (the value may move
     by one within a frame during a page turn), every line below 120 bytes after the one before.
     While the page area is dark (between a fade-out and a fade-in) a pending split from an earlier
     frame may land lower or a frame may go without one: nobody can see it, and it is left so. */
  void presentFrame(const FrameImage& f, TimePs) override {
    Machine& m = currentMachine();
    inMagazine_ = f.mode == 0x12 && m.protectedIrqHandler(0) == timerInterrupt && frameClock.timerReload != 0;
    if (!inMagazine_) return;
    auto ink = m.vga().dac(0x3F);
    const uint8_t* palette = kLoadImage + image::kMagazinePalette + 15 * 3;
    if (ink[0] != palette[0] || ink[1] != palette[1] || ink[2] != palette[2]) return;
    ++report_.framesChecked;
    bool upper = true;
    for (int k = 0; k < 140; ++k) upper &= f.lineStart[k] == static_cast<uint32_t>(k) * 120;
    int64_t v2 = static_cast<int64_t>(f.lineStart[140]) - f.lineStart[139];
    int64_t want = 2 * static_cast<int64_t>(viewState.splitValue & 0xFF);
    bool value = v2 == want || v2 == want - 2 || v2 == want + 2;
    bool below = true;
    for (int k = 141; k < 480; ++k) below &= f.lineStart[k] - f.lineStart[k - 1] == 120;
    if (!(upper && value && below)) {
      int at = -1;
      for (int k = 1; k < 480 && at < 0; ++k)
        if (f.lineStart[k] - f.lineStart[k - 1] != 120) at = k - 1;
      problem("frame " + std::to_string(f.number) + " without its split on line 139 (split after line " +
              std::to_string(at) + ", line 140 at +" + std::to_string(v2) + ", splitValue " +
              std::to_string(viewState.splitValue) + ")");
    }
  }

  void deliverKeys(uint64_t frame, TimePs now, Keyboard& kb) override {
    if (frame >= lastFrame_) throw RunEnded{"soak time is up"};
    // Rest: three seconds in the magazine with no key pressed and no code waiting to be read (a key
    // held for long queues codes that the magazine works off one action at a time).
    if (kb.queued() || held_ != Key::None) lastKeyFrame_ = frame;
    if (inMagazine_ && frame - lastKeyFrame_ == kQuietFramesForRest) checkRest();
    if (frame < nextAction_) return;
    static const Key kKeys[] = {Key::Up, Key::Down, Key::Left, Key::Right, Key::Enter, Key::Space, Key::Esc,
                                Key::CursorUp, Key::CursorDown, Key::CursorLeft, Key::CursorRight, Key::A};
    std::uniform_int_distribution<int> pick(0, 99);
    int what = pick(rng_);
    lastKeyFrame_ = frame;
    if (held_ != Key::None) {  // let go of a held key
      kb.release(held_, now);
      held_ = Key::None;
      ++report_.keyEvents;
      nextAction_ = frame + 1 + pick(rng_) % 30;
      return;
    }
    Key k = kKeys[pick(rng_) % 12];
    if (k == Key::Esc && pick(rng_) < 60) k = Key::Down;  // leaving the program now and then, not always
    if (what < 15) {  // hold it for a while: it repeats
      kb.press(k, now);
      held_ = k;
      ++report_.keyEvents;
      nextAction_ = frame + 20 + pick(rng_) * 2;
    } else if (what < 25) {  // then be quiet long enough for a rest check
      nextAction_ = frame + kQuietFramesForRest + 10 + pick(rng_);
    } else {  // a tap
      kb.press(k, now);
      kb.release(k, now);
      report_.keyEvents += 2;
      nextAction_ = frame + 1 + pick(rng_) % 40;
    }
  }

 private:
  void problem(const std::string& what) {
    ++report_.faults;
    if (report_.problems.size() < 10) report_.problems.push_back(what);
  }
  void checkRest() {
    ++report_.restChecks;
    const ViewState& v = viewState;
    bool ok = v.chartsRow <= 13 && v.advertsRow <= 7 && v.messagesRow <= 4 && v.menuItem <= 4 &&
              v.turnPos <= static_cast<uint8_t>(v.lastTurn);
    bool menus = v.splitValue == 60 && v.turnPos == 0 && v.videoX == 0;
    bool viewer = v.splitValue == v.turnPos * (v.pageLayout ? 40 : 20) && v.videoX == 2 * v.splitValue;
    if (!ok || !(menus || viewer))
      problem("rest state breaks the invariants: menuItem " + std::to_string(v.menuItem) + " turnPos " +
              std::to_string(v.turnPos) + "/" + std::to_string(v.lastTurn) + " splitValue " +
              std::to_string(v.splitValue) + " videoX " + std::to_string(v.videoX));
  }
  std::mt19937_64& rng_;
  SoakReport& report_;
  uint64_t lastFrame_;
  uint64_t nextAction_ = 0;
  uint64_t lastKeyFrame_ = 0;
  Key held_ = Key::None;
  bool inMagazine_ = false;
};
}  // namespace

SoakReport runSoak(double virtualHours, uint64_t seed, bool sound, const std::string& dosDirectory) {
  SoakReport report;
  std::mt19937_64 rng(seed);
  MachineSettings settings;
  settings.config.dosDirectory = dosDirectory;
  settings.hostEnvironment = false;
  settings.cardInEnvironment = sound;
  TimePs total = static_cast<TimePs>(virtualHours * 3600.0 * kPsPerSecond);
  TimePs done = 0;
  while (done < total) {
    // At most an hour per run, so that a soak is made of several whole programs.
    uint64_t frames = static_cast<uint64_t>(std::min<TimePs>(total - done, 3600 * kPsPerSecond) / (kPsPerSecond / 60)) + 1;
    RandomReader reader(rng, report, frames);
    Machine machine(machineConfigFor({kLoadImage, kLoadImageSize}, nullptr, settings), reader);
    Program program{reloadProgramData, startUp, kLoadImage, kLoadImageSize};
    RunOutcome out = runProgram(machine, program);
    ++report.runs;
    if (out.how == RunOutcome::How::Fault) {
      ++report.faults;
      if (report.problems.size() < 10) report.problems.push_back("machine fault: " + out.message);
    }
    done += std::max<TimePs>(machine.now(), kPsPerSecond);
  }
  report.virtualHours = static_cast<double>(done) / (3600.0 * kPsPerSecond);
  return report;
}
