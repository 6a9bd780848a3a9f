// A frame nobody asks pixels for is still a whole frame: the start of every line, the text cells,
// the time it ends and what a program reads of the beam are those of the same frame drawn, with
// the CRTC changed in the middle of frames (Offset, Line Compare, Start Address, scan lines per
// row), the mode changed between text and graphics, and frames in which nothing changes. The
// lines of a frame drawn that stand in its buffer already are ended together, as a frame's
// without pixels: the frames are those of every line ended on its own.
#include <gtest/gtest.h>

#include <vector>

#include "tests/machine/vga_probe.h"

namespace {
using namespace vgaprobe;

struct Seen {
  std::vector<FrameImage> frames;
  std::vector<TimePs> at;
  std::vector<uint8_t> statuses;  // Input Status 1 at chosen moments
  TimePs end = 0;
};

// `pixels` decides per frame number whether the frame is drawn.
Seen run(std::function<bool(uint64_t)> pixels) {
  auto seen = std::make_shared<Seen>();
  HeadlessOptions o;
  o.wantPixels = pixels;
  o.onFrame = [seen](const FrameImage& f, TimePs at) {
    seen->frames.push_back(f);
    seen->at.push_back(at);
  };
  BareMachine bm({}, std::move(o));
  cpu::cli();
  auto lines = [&](int n) {
    for (int i = 0; i < n; ++i) waitLineEnd();
    seen->statuses.push_back(status());
  };
  for (uint8_t mode : {0x12, 0x03, 0x12}) {
    setMode(mode);
    crtc(0x13, mode == 0x03 ? 40 : 60);
    // Line Compare's bits 8 and 9 (Overflow bit 4, Maximum Scan Line bit 6) cleared: the
    // compare line comes within the display.
    crtc(0x07, 0x00);
    crtc(0x09, mode == 0x03 ? 0x0F : 0x00);
    for (int frame = 0; frame < 4; ++frame) {
      waitRetraceStart();
      lines(30 + 17 * frame);
      crtc(0x13, static_cast<uint8_t>(20 + 9 * frame));  // the Offset for a band of lines
      lines(3 + frame);
      crtc(0x13, mode == 0x03 ? 40 : 60);
      crtc(0x18, static_cast<uint8_t>(150 + 40 * frame));  // Line Compare: the lower part from 0
      crtc(0x0C, static_cast<uint8_t>(frame));           // a Start Address for the next frame
      crtc(0x0D, static_cast<uint8_t>(0x50 * frame));
      lines(100);
      if (mode == 0x03) crtc(0x09, static_cast<uint8_t>(0x0F - frame));  // fewer scan lines a row
      lines(20);
    }
    for (int still = 0; still < 12; ++still) waitRetraceStart();  // nothing changes (but the cursor's phase)
  }
  waitRetraceStart();
  seen->end = bm.machine.now();
  return *seen;
}
}  // namespace

TEST(VgaFramesWithoutPixels, LineStartsCellsAndTimesAreThoseOfTheFramesDrawn) {
  Seen drawn = run([](uint64_t) { return true; });
  Seen plain = run([](uint64_t) { return false; });
  Seen mixed = run([](uint64_t n) { return n % 3 == 1; });
  ASSERT_GT(drawn.frames.size(), 12u);
  for (const Seen* other : {&plain, &mixed}) {
    ASSERT_EQ(other->frames.size(), drawn.frames.size());
    EXPECT_EQ(other->end, drawn.end);
    EXPECT_TRUE(other->at == drawn.at);
    EXPECT_TRUE(other->statuses == drawn.statuses);
    for (size_t i = 0; i < drawn.frames.size(); ++i) {
      const FrameImage& a = drawn.frames[i];
      const FrameImage& b = other->frames[i];
      SCOPED_TRACE(testing::Message() << "frame " << a.number << (other == &plain ? " without pixels" : " mixed"));
      EXPECT_EQ(b.number, a.number);
      EXPECT_EQ(b.mode, a.mode);
      EXPECT_EQ(b.width, a.width);
      EXPECT_EQ(b.height, a.height);
      EXPECT_EQ(b.text, a.text);
      EXPECT_TRUE(b.lineStart == a.lineStart);
      EXPECT_TRUE(b.cells == a.cells);
      // A frame drawn between frames that were not has the pixels of the same frame drawn in a
      // run where every frame was.
      ASSERT_TRUE(a.hasPixels);
      EXPECT_EQ(b.hasPixels, other == &mixed && b.number % 3 == 1);
      if (b.hasPixels) {
        EXPECT_TRUE(b.rgb == a.rgb);
      }
      if (b.sameAsPrevious) {
        EXPECT_TRUE(i > 0 && b.rgb == other->frames[i - 1].rgb);
      }
    }
  }
  // The CRTC changes reach the line starts: the frames differ, and Line Compare restarts from 0.
  EXPECT_NE(drawn.frames[3].lineStart, drawn.frames[4].lineStart);
  int restarts = 0;
  for (const FrameImage& f : drawn.frames)
    for (size_t l = 1; l < f.lineStart.size(); ++l) restarts += f.lineStart[l] == 0 && f.lineStart[l - 1] != 0;
  EXPECT_GT(restarts, 6);
}

TEST(VgaFramesWithPixels, LinesThatStandEndedTogetherGiveTheFramesOfEveryLineEndedAlone) {
  auto drawn = [](bool alone) {
    Vga::endEveryLineAlone(alone);
    Seen seen = run([](uint64_t) { return true; });
    Vga::endEveryLineAlone(false);
    return seen;
  };
  Seen alone = drawn(true), together = drawn(false);
  ASSERT_EQ(together.frames.size(), alone.frames.size());
  EXPECT_EQ(together.end, alone.end);
  EXPECT_TRUE(together.at == alone.at);
  EXPECT_TRUE(together.statuses == alone.statuses);
  int same[2] = {0, 0};  // still frames seen, in graphics and in text mode
  for (size_t i = 0; i < alone.frames.size(); ++i) {
    const FrameImage& a = alone.frames[i];
    const FrameImage& b = together.frames[i];
    SCOPED_TRACE(testing::Message() << "frame " << a.number);
    EXPECT_EQ(b.number, a.number);
    EXPECT_EQ(b.mode, a.mode);
    EXPECT_TRUE(b.lineStart == a.lineStart);
    EXPECT_TRUE(b.cells == a.cells);
    EXPECT_TRUE(b.rgb == a.rgb);
    EXPECT_EQ(b.sameAsPrevious, a.sameAsPrevious);
    same[a.text] += a.sameAsPrevious;
  }
  EXPECT_GT(same[0], 10);
  EXPECT_GT(same[1], 5);
}
