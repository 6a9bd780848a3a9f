// The window's own keys through the real window backend (SDL's dummy video and audio drivers):
// a screenshot is the frame a headless run shows at the same frame; pause stops virtual time while
// the wall clock goes on; fast forward runs virtual time several times faster with the sound fed
// without a gap; none of the keys reaches the magazine's keyboard.
#ifdef QUOVEL_HAVE_SDL2
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "content/pictures/png_file.h"
#include "host/app/tour.h"
#include "host/sdl/window.h"
#include "tests/support/run_magazine.h"
#include "tests/support/window_run.h"

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Passes every call on to the window, noting each frame's virtual time and the wall time of its
// pacing, and how long each key delivery took.
class Timed : public Backend {
 public:
  explicit Timed(Backend& window) : w_(window) {}
  bool wantsPixels(uint64_t n) const override { return w_.wantsPixels(n); }
  void presentFrame(const FrameImage& f, TimePs at) override { w_.presentFrame(f, at); }
  void takeAudio(const std::vector<int16_t>& s, int64_t num, int64_t den, TimePs at) override { w_.takeAudio(s, num, den, at); }
  void deliverKeys(uint64_t frame, TimePs now, Keyboard& k) override {
    frame_ = frame;
    reached = frame;
    auto t0 = Clock::now();
    w_.deliverKeys(frame, now, k);
    deliverWall[frame] = Clock::now() - t0;
  }
  void pace(TimePs now) override {
    w_.pace(now);
    paced[frame_] = {now, Clock::now()};
  }
  std::atomic<uint64_t> reached{0};
  std::map<uint64_t, Clock::duration> deliverWall;
  std::map<uint64_t, std::pair<TimePs, Clock::time_point>> paced;

 private:
  Backend& w_;
  uint64_t frame_ = 0;
};

std::vector<ComfortKeyEvent> tap(uint64_t frame, ComfortKey key) { return {{frame, key, true}, {frame, key, false}}; }

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }
}  // namespace

TEST(WindowComforts, AScreenshotIsTheFrameAHeadlessRunShowsAndNoWindowKeyReachesTheMagazine) {
  const std::string dir = ::testing::TempDir() + "/quovel_comforts_" + std::to_string(::getpid());
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string script = "30:Enter 140:Space";
  // The key read at the start of frame N saves frame N - 1, the one on the screen: the setup
  // screen; the opening picture fading in (each frame differs from the next); the main menu.
  constexpr uint64_t kTextFrame = 20, kFadeFrame = 60, kMenuFrame = 340;

  WindowOptions wo;
  wo.keys = keys(script);
  wo.frames = kMenuFrame + 2;
  wo.shotDir = dir;
  for (auto k : {tap(kTextFrame, ComfortKey::Screenshot), tap(kFadeFrame, ComfortKey::Screenshot),
                 tap(kMenuFrame, ComfortKey::Screenshot),
                 tap(100, ComfortKey::Mute), tap(101, ComfortKey::VolumeDown), tap(102, ComfortKey::VolumeUp),
                 tap(103, ComfortKey::Mute)})
    wo.comfortKeys.insert(wo.comfortKeys.end(), k.begin(), k.end());
  wo.comfortKeys.push_back({150, ComfortKey::FastForward, true});  // through the start of the magazine
  wo.comfortKeys.push_back({320, ComfortKey::FastForward, false});
  std::vector<std::pair<uint64_t, Key>> given;
  wo.onKey = [&](uint64_t frame, Key key, bool press) {
    if (press) given.push_back({frame, key});
  };
  std::unique_ptr<Backend> window = openDummyWindow(wo);
  ASSERT_TRUE(window);
  RunOutcome out = runBuiltInIssueOn(*window);
  EXPECT_EQ(out.how, RunOutcome::How::Ended) << out.message;
  WindowFigures fig = windowFigures(*window);
  window.reset();
  EXPECT_EQ(fig.screenshots, 3u);
  EXPECT_EQ(fig.lastScreenshot, dir + "/quovel-0003.png");
  EXPECT_EQ(given, (std::vector<std::pair<uint64_t, Key>>{{30, Key::Enter}, {140, Key::Space}}));

  MagazineRun run;
  run.config = makeRunConfig();
  run.options.keys = keys(script);
  run.options.frames = kMenuFrame + 2;
  run.options.shots.emplace(kTextFrame - 1, dir + "/headless-text.png");
  run.options.shots.emplace(kFadeFrame - 1, dir + "/headless-fade.png");
  run.options.shots.emplace(kFadeFrame, dir + "/headless-fade-next.png");
  run.options.shots.emplace(kMenuFrame - 1, dir + "/headless-menu.png");
  run.run();
  std::string error;
  ASSERT_TRUE(run.backend->finish(error)) << error;

  struct Pair {
    const char* window;
    const char* headless;
    int width;
  } pairs[] = {{"quovel-0001.png", "headless-text.png", 720},
               {"quovel-0002.png", "headless-fade.png", 320},
               {"quovel-0003.png", "headless-menu.png", 640}};
  for (const Pair& p : pairs) {
    int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
    std::vector<uint32_t> a, b;
    ASSERT_TRUE(readPngRgb(dir + "/" + p.window, w1, h1, a, error)) << error;
    ASSERT_TRUE(readPngRgb(dir + "/" + p.headless, w2, h2, b, error)) << error;
    EXPECT_EQ(w1, p.width);
    EXPECT_EQ(w1, w2);
    EXPECT_EQ(h1, h2);
    EXPECT_TRUE(a == b) << p.window << " differs from " << p.headless;
  }
  std::vector<uint32_t> fade, next;
  int w = 0, h = 0;
  ASSERT_TRUE(readPngRgb(dir + "/headless-fade.png", w, h, fade, error)) << error;
  ASSERT_TRUE(readPngRgb(dir + "/headless-fade-next.png", w, h, next, error)) << error;
  EXPECT_FALSE(fade == next) << "the fade goes on from frame to frame, so the comparison above is exact";
  EXPECT_TRUE(fs::exists(dir + "/quovel-0001.png.cells.txt")) << "a text-mode screenshot keeps its cells beside it";
  fs::remove_all(dir);
}

TEST(WindowComforts, PauseStopsVirtualTimeWhileTheWallClockGoesOn) {
  constexpr uint64_t kPauseAt = 30;
  WindowOptions wo;
  wo.frames = 60;
  wo.comfortKeys = tap(kPauseAt, ComfortKey::Pause);
  std::unique_ptr<Backend> window = openDummyWindow(wo);
  ASSERT_TRUE(window);
  Timed timed(*window);
  // Once the window is held in its pause, half a second later, the pause key again.
  std::thread reader([&timed] {
    while (timed.reached < kPauseAt) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    pushComfortKey(ComfortKey::Pause, true);
    pushComfortKey(ComfortKey::Pause, false);
  });
  RunOutcome out = runBuiltInIssueOn(timed);
  reader.join();
  EXPECT_EQ(out.how, RunOutcome::How::Ended) << out.message;
  ASSERT_TRUE(timed.paced.count(kPauseAt) && timed.paced.count(kPauseAt + 1));
  EXPECT_GE(seconds(timed.deliverWall[kPauseAt]), 0.45) << "the pause held the machine";
  TimePs virtualStep = timed.paced[kPauseAt + 1].first - timed.paced[kPauseAt].first;
  EXPECT_LT(virtualStep, 20 * kPsPerMs) << "one frame of virtual time across the pause";
  // Before and after the pause the frames come at their own pace: no virtual time is made up.
  double after = seconds(timed.paced[59].second - timed.paced[kPauseAt + 1].second);
  double afterVirtual = static_cast<double>(timed.paced[59].first - timed.paced[kPauseAt + 1].first) / kPsPerSecond;
  EXPECT_GE(after, afterVirtual * 0.9);
}

TEST(WindowComforts, FastForwardRunsVirtualTimeFasterWithTheSoundFedWithoutAGap) {
  constexpr uint64_t kFrom = 360, kTo = 600;  // in the magazine, its tune playing
  WindowOptions wo;
  wo.keys = keys("30:Enter 140:Space");
  wo.frames = kTo + 30;
  wo.comfortKeys.push_back({20, ComfortKey::FastForward, true});  // the way into the magazine, quickly
  wo.comfortKeys.push_back({300, ComfortKey::FastForward, false});
  wo.comfortKeys.push_back({kFrom, ComfortKey::FastForward, true});
  wo.comfortKeys.push_back({kTo, ComfortKey::FastForward, false});
  std::unique_ptr<Backend> window = openDummyWindow(wo);
  ASSERT_TRUE(window);
  Timed timed(*window);
  RunOutcome out = runBuiltInIssueOn(timed);
  EXPECT_EQ(out.how, RunOutcome::How::Ended) << out.message;
  auto span = [&](uint64_t a, uint64_t b) {
    double wall = seconds(timed.paced[b].second - timed.paced[a].second);
    double virt = static_cast<double>(timed.paced[b].first - timed.paced[a].first) / kPsPerSecond;
    return std::pair<double, double>{wall, virt};
  };
  auto [fastWall, fastVirtual] = span(kFrom + 2, kTo);
  auto [normalWall, normalVirtual] = span(300 + 2, kFrom);
  EXPECT_LT(fastWall, fastVirtual / 3) << "fast forward: " << fastVirtual << " virtual s in " << fastWall << " wall s";
  EXPECT_GE(normalWall, normalVirtual * 0.9) << "at normal speed the wall clock keeps up";
  WindowFigures fig = windowFigures(*window);
  ASSERT_TRUE(fig.audioOpen);
  EXPECT_EQ(fig.audioUnderruns, 0u);
}

TEST(WindowComforts, TheTourHandsTheKeysToAReaderWhoPressesOne) {
  Tour tour = makeTour(issueForTour(), 0.3);
  WindowOptions wo;
  for (const TourKey& k : tour.keys) {
    if (k.frame >= tour.loopStart) break;
    wo.keys.push_back({k.frame, k.key, true});
    wo.keys.push_back({k.frame, k.key, false});
  }
  wo.scriptYieldsToReader = true;
  // The tour's first key in the magazine, and the reader's Down a little before its second.
  size_t first = 0;
  while (tour.keys[first].key != Key::Up) ++first;
  const uint64_t readerAt = tour.keys[first + 1].frame - 5;
  wo.frames = tour.keys[first + 1].frame + 120;
  std::vector<std::pair<uint64_t, Key>> given;
  wo.onKey = [&](uint64_t frame, Key key, bool press) {
    if (press) given.push_back({frame, key});
  };
  // Fast forward on the way (a window key: it does not stop the tour).
  wo.comfortKeys.push_back({5, ComfortKey::FastForward, true});
  wo.comfortKeys.push_back({readerAt - 30, ComfortKey::FastForward, false});
  std::unique_ptr<Backend> window = openDummyWindow(wo);
  ASSERT_TRUE(window);
  Timed timed(*window);
  std::thread reader([&timed, readerAt] {
    while (timed.reached < readerAt) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    pushReaderKey(Key::CursorDown, true);
    pushReaderKey(Key::CursorDown, false);
  });
  RunOutcome out = runBuiltInIssueOn(timed);
  reader.join();
  EXPECT_EQ(out.how, RunOutcome::How::Ended) << out.message;
  EXPECT_TRUE(windowFigures(*window).tourStopped);
  // The tour's keys up to the reader's, then the reader's own, then nothing more of the tour.
  ASSERT_EQ(given.size(), first + 2);
  for (size_t i = 0; i <= first; ++i) EXPECT_EQ(given[i].second, tour.keys[i].key) << i;
  EXPECT_EQ(given.back().second, Key::CursorDown);
  EXPECT_GE(given.back().first, readerAt);
  EXPECT_LT(given.back().first, tour.keys[first + 1].frame);
}
#endif
