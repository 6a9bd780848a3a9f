// The window while its picture is still (SDL's dummy video and audio drivers): the machine runs in
// steps the sound device asks for, about one wake-up every two device buffers, presents nothing,
// keeps the sound fed, and a key typed meanwhile is given at the device's next buffer and brings the
// frame pacing back for the frames it changes.
#ifdef QUOVEL_HAVE_SDL2
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "host/sdl/window.h"
#include "tests/support/run_magazine.h"
#include "tests/support/window_run.h"

namespace {
// Passes every call on to the window and notes the frame whose keys it is taking.
class Watched : public Backend {
 public:
  explicit Watched(Backend& window) : w_(window) {}
  bool wantsPixels(uint64_t n) const override { return w_.wantsPixels(n); }
  void presentFrame(const FrameImage& f, TimePs at) override { w_.presentFrame(f, at); }
  void takeAudio(const std::vector<int16_t>& s, int64_t num, int64_t den, TimePs at) override { w_.takeAudio(s, num, den, at); }
  void deliverKeys(uint64_t frame, TimePs now, Keyboard& k) override {
    reached = frame;
    w_.deliverKeys(frame, now, k);
  }
  void pace(TimePs now) override { w_.pace(now); }
  std::atomic<uint64_t> reached{0};

 private:
  Backend& w_;
};
}  // namespace

TEST(WindowStillPicture, TheIdleMainMenuRunsInStepsTheSoundDeviceAsksForWithTheSoundFed) {
  WindowOptions wo;
  wo.keys = keys(kKeysIntoMagazine);
  wo.frames = kMainMenuUpBy + 300;
  std::unique_ptr<Backend> window = openDummyWindow(wo);
  ASSERT_TRUE(window);
  RunOutcome out = runBuiltInIssueOn(*window);
  EXPECT_EQ(out.how, RunOutcome::How::Ended) << out.message;
  WindowFigures fig = windowFigures(*window);
  ASSERT_TRUE(fig.audioOpen);
  EXPECT_GE(fig.stillFrames, 300u) << "the setup screen and the idle menu leave the picture as it was";
  EXPECT_LT(fig.stillFrames, fig.frames) << "the opening picture's fades are paced frame by frame";
  // A step fills the queue with two device buffers and more, two frames' output at least: the
  // device wakes the machine once for every two frames or more (and once more for each key).
  EXPECT_GT(fig.demandWakeups, 0u);
  EXPECT_LE(fig.demandWakeups * 2, fig.stillFrames + 2 * 4);
  EXPECT_EQ(fig.audioUnderruns, 0u);
}

TEST(WindowStillPicture, AKeyTypedOnAStillPictureIsGivenAtTheDevicesNextBuffer) {
  constexpr uint64_t kTypeAt = kMainMenuUpBy + 120;
  WindowOptions wo;
  wo.keys = keys(kKeysIntoMagazine);
  wo.frames = kTypeAt + 120;
  std::vector<std::pair<uint64_t, Key>> given;
  wo.onKey = [&](uint64_t frame, Key key, bool press) {
    if (press) given.push_back({frame, key});
  };
  std::unique_ptr<Backend> window = openDummyWindow(wo);
  ASSERT_TRUE(window);
  Watched watched(*window);
  std::atomic<uint64_t> stillBefore{0}, reachedAtPush{0};
  std::thread reader([&] {
    while (watched.reached < kTypeAt) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    stillBefore = windowFigures(*window).stillFrames;
    pushReaderKey(Key::CursorDown, true);
    reachedAtPush = watched.reached.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pushReaderKey(Key::CursorDown, false);
  });
  RunOutcome out = runBuiltInIssueOn(watched);
  reader.join();
  EXPECT_EQ(out.how, RunOutcome::How::Ended) << out.message;
  EXPECT_GT(stillBefore.load(), 100u) << "the menu was idle when the key came";
  ASSERT_EQ(given.size(), 3u);
  EXPECT_EQ(given.back().second, Key::CursorDown);
  // The machine may have run a step ahead of the wall clock (two or three frames) when the key
  // came; the device's next buffer wakes it, and the key goes in at the next frame's delivery.
  EXPECT_LE(given.back().first, reachedAtPush.load() + 3);
  WindowFigures fig = windowFigures(*window);
  EXPECT_EQ(fig.audioUnderruns, 0u);
  // The cursor's move changed the picture: those frames were shown, then the menu was still again.
  EXPECT_LT(fig.stillFrames, fig.frames);
}
#endif
