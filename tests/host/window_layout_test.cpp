// Where the window puts a frame: at 4:3 whatever its pixel count, a whole number of times as tall
// as its lines where that fits, centred with black bars.
#include <gtest/gtest.h>

#include "host/sdl/window.h"

namespace {
struct LayoutCase {
  int frameW, frameH, outW, outH;
  FrameRect expected;
};
class WindowLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(WindowLayout, FrameIsShownAtFourToThree) {
  const LayoutCase& c = GetParam();
  FrameRect r = fitFrame(c.frameW, c.frameH, c.outW, c.outH);
  EXPECT_EQ(r.x, c.expected.x);
  EXPECT_EQ(r.y, c.expected.y);
  EXPECT_EQ(r.w, c.expected.w);
  EXPECT_EQ(r.h, c.expected.h);
  EXPECT_EQ(r.wholeMultiple, c.expected.wholeMultiple);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, WindowLayout,
    ::testing::Values(LayoutCase{640, 480, 1280, 960, {0, 0, 1280, 960, true}},
                      LayoutCase{640, 480, 1920, 1080, {320, 60, 1280, 960, true}},   // letterboxed, 2x
                      LayoutCase{640, 480, 1000, 1000, {180, 260, 640, 480, true}},
                      LayoutCase{720, 400, 1280, 960, {106, 80, 1067, 800, false}},  // text mode, lines 2x
                      LayoutCase{320, 400, 1600, 1200, {0, 0, 1600, 1200, true}},    // mode 13h: 5x by 3x
                      LayoutCase{320, 400, 1280, 960, {106, 80, 1067, 800, false}},
                      LayoutCase{640, 480, 600, 400, {33, 0, 533, 400, false}},      // smaller than the frame
                      LayoutCase{640, 480, 0, 0, {0, 0, 0, 0, false}}));
}  // namespace
