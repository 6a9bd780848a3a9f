// The frame clock's start-up measurement in the machine: it repeats until two consecutive frames
// measure the same number of timer units, whatever the phase it starts in, and then loads 84 % of
// the frame (with sound) into the timer.
#include <gtest/gtest.h>

#include "magazine/view_state.h"
#include "machine/cpu.h"
#include "tests/support/bare_machine.h"
#include "magazine/timing/frame_clock.h"

TEST(FrameClockMeasurement, RepeatsUntilTwoFramesMeasureEqual) {
  int repeated = 0;
  for (int phase = 0; phase < 24; ++phase) {
    SCOPED_TRACE("start " + std::to_string(phase * 97) + " us into the frame");
    BareMachine bare;
    Machine& m = bare.machine;
    m.vga().setMode(0x12, m.now());
    bare.runUntil(m.now() + phase * 97 * kPsPerUs);
    viewState = ViewState{};
    viewState.soundOn = 1;
    frameClock = FrameClock{};
    uint64_t before = m.pit().controlWords();
    measureFramePeriod();
    // Each pass of the measurement loads the timer twice; the final load of timerReload once more.
    uint64_t words = m.pit().controlWords() - before;
    ASSERT_EQ(words % 2, 1u);
    uint64_t passes = (words - 1) / 2;
    EXPECT_GE(passes, 1u);
    if (passes > 1) ++repeated;
    // A 59.94 Hz frame is 19,906 input clocks; the measured reading (2 units a clock), times 840/1000,
    // halved.
    EXPECT_NEAR(frameClock.timerReload, 16'720, 3);
    EXPECT_EQ(m.pit().reload(), frameClock.timerReload);
    EXPECT_TRUE(cpu::interruptsEnabled());
  }
  // A frame is not a whole number of timer clocks, so from some phases the first two frames differ
  // by a unit and the measurement takes another pair.
  EXPECT_GT(repeated, 0);
}
