// What the window shows, read back from the window's image (SDL's dummy video driver): once each
// frame's time has come, the window holds that frame, pixel for pixel at a whole-number scale,
// through fades (most lines change each frame), the main menu and page turns
// (a strip of lines at a time), although only the lines that changed are drawn again.
#ifdef QUOVEL_HAVE_SDL2
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "magazine/control/startup.h"
#include "magazine/load_image.h"
#include "host/sdl/window.h"
#include "tests/support/run_magazine.h"

namespace {
// Passes every call on to the window and, after each frame, compares the window's image with it.
class Checked : public Backend {
 public:
  Checked(Backend& window, int scale) : w_(window), scale_(scale) {}
  bool wantsPixels(uint64_t n) const override { return w_.wantsPixels(n); }
  void takeAudio(const std::vector<int16_t>& s, int64_t num, int64_t den, TimePs at) override { w_.takeAudio(s, num, den, at); }
  void deliverKeys(uint64_t frame, TimePs now, Keyboard& k) override { w_.deliverKeys(frame, now, k); }
  void presentFrame(const FrameImage& f, TimePs at) override {
    w_.presentFrame(f, at);
    given_ = f.hasPixels && f.width == 640 && f.height == 480;
    if (given_) frame_ = f;
  }
  // A frame is drawn when the wall clock reaches its time, in the pacing.
  void pace(TimePs now) override {
    w_.pace(now);
    if (given_) compare(frame_);
    given_ = false;
  }
  void compare(const FrameImage& f) {
    if (!previous_.empty() && f.rgb != previous_) {
      size_t lines = 0;
      for (size_t y = 0; y < 480; ++y)
        lines += !std::equal(f.rgb.begin() + y * 640, f.rgb.begin() + (y + 1) * 640, previous_.begin() + y * 640);
      if (lines >= 240) ++wholeChanges;
      else ++partChanges;
    }
    previous_ = f.rgb;
    int w = 0, h = 0;
    ASSERT_TRUE(windowImage(w_, w, h, image_));
    ASSERT_EQ(w, 640 * scale_);
    ASSERT_EQ(h, 480 * scale_);
    ++compared;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        uint32_t shown = image_[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] & 0xFFFFFF;
        uint32_t want = f.rgb[static_cast<size_t>(y / scale_) * 640 + static_cast<size_t>(x / scale_)];
        if (shown != want) {
          ADD_FAILURE() << "frame " << f.number << ": the window shows " << std::hex << shown << " at " << std::dec << x
                        << "," << y << " where the frame has " << std::hex << want;
          return;
        }
      }
    }
  }
  uint64_t compared = 0, wholeChanges = 0, partChanges = 0;  // frames; changes of most lines, of fewer

 private:
  Backend& w_;
  int scale_;
  std::vector<uint32_t> previous_, image_;
  FrameImage frame_;
  bool given_ = false;
};

class WindowPicture : public ::testing::TestWithParam<int> {};

TEST_P(WindowPicture, HoldsEachFrameItWasGivenThroughAFadeAndPageTurns) {
  ::setenv("SDL_VIDEODRIVER", "dummy", 1);
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  WindowOptions wo;
  wo.scale = GetParam();
  // Into the magazine, the first entry open, then a page turn a second, at eight times the wall clock.
  wo.keys = keys("30:Enter 140:Space 500:Down 530:Enter 600:Enter 660:Right 720:Right 780:Left 840:Down");
  wo.frames = 900;
  wo.comfortKeys.push_back({1, ComfortKey::FastForward, true});
  std::string error;
  std::unique_ptr<Backend> window = openWindowBackend(wo, error);
  ASSERT_TRUE(window) << error;
  Checked checked(*window, wo.scale);
  Machine machine(makeRunConfig(), checked);
  Program program{reloadProgramData, startUp, kLoadImage, kLoadImageSize};
  RunOutcome out = runProgram(machine, program);
  EXPECT_EQ(out.how, RunOutcome::How::Ended) << out.message;
  EXPECT_GT(checked.compared, 600u);
  EXPECT_GT(checked.wholeChanges, 10u) << "a fade changes most lines";
  EXPECT_GT(checked.partChanges, 10u) << "a page turn changes a strip at a time";
}

INSTANTIATE_TEST_SUITE_P(Scales, WindowPicture, ::testing::Values(1, 2));
}  // namespace
#endif
