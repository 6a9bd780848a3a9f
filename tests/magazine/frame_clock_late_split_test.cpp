// A frame taken late: while its splitDue can still be reached the split moves down by as many
// lines as the frame was late; past that, the split waits for line 139 as a frame taken on time
// has it, and is made at once only when the beam is already below line 139. It never lands above.
#include <gtest/gtest.h>

#include <memory>

#include "magazine/view_state.h"
#include "machine/cpu.h"
#include "tests/support/page_model.h"
#include "magazine/timing/frame_clock.h"

using namespace pagemodel;

namespace {
// The displayed line after which the lines stop following each other at 120 bytes (-1: none).
int splitLine(const std::vector<uint32_t>& lineStart) {
  for (size_t d = 0; d + 1 < lineStart.size(); ++d)
    if (lineStart[d + 1] != lineStart[d] + 120) return static_cast<int>(d);
  return -1;
}
}  // namespace

TEST(FrameClockLateFrame, TheSplitNeverLandsAboveLine139HoweverLateTheFrameIsTaken) {
  for (int sound : {0, 1}) {
    auto lastSplit = std::make_shared<int>(-1);
    HeadlessOptions options;
    options.onFrame = [lastSplit](const FrameImage& f, TimePs) { *lastSplit = splitLine(f.lineStart); };
    PageBench bench(true, syntheticImage(), std::move(options));
    if (sound) {
      viewState.soundOn = 1;
      measureFramePeriod();
    }
    viewState.splitValue = 7;  // a split that shows wherever it is made
    const TimePs line = bench.machine().vga().linePeriodPs();
    // The timer reads from -timerReload up to -2 in each half period; a frame's split can wait for
    // its splitDue only while that stays at or below -2.
    const double clocksPerLine = static_cast<double>(line) * 1'193'182 / kPsPerSecond;
    const int reachable = static_cast<int>((frameClock.timerReload - frameClock.splitDelay) / 2.0 / clocksPerLine);
    bool sawUnreachable = false, sawBelow = false;
    for (int late = 0; late <= 200; late += 3) {
      SCOPED_TRACE("sound " + std::to_string(sound) + ", taken " + std::to_string(late) + " lines late");
      waitFrame();
      while (!frameClock.frameFlag) cpu::idle();  // the retrace has just begun
      bench.bare->runUntil(bench.machine().now() + late * line);
      // The beam is on line 490 + late of the 525, counting from the retrace: displayed line late - 35.
      const int beam = late - 35;
      waitFrame();
      // The frame is shown at the next retrace.
      uint64_t frames = bench.machine().vga().frames();
      while (bench.machine().vga().frames() == frames) cpu::idle();
      int s = *lastSplit;
      EXPECT_GE(s, 139);
      if (late + 2 < reachable) {
        EXPECT_NEAR(s, 139 + late, 1);
      } else if (late > reachable + 2 && beam < 137) {
        sawUnreachable = true;
        EXPECT_EQ(s, 139);
      } else if (beam > 141) {
        sawBelow = true;
        EXPECT_LE(s, beam + 3);
      }
    }
    EXPECT_TRUE(sawUnreachable && sawBelow) << "the table reaches both kinds of late frame";
    viewState.soundOn = 0;
  }
}
