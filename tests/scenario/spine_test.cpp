// The spine in the running machine: start-up into the magazine, the frame clock's measurements,
// the raster split in every frame, and the machine as shutdown leaves it.
#include <gtest/gtest.h>

#include "magazine/view_state.h"
#include "magazine/player/player.h"
#include "tests/support/run_magazine.h"
#include "magazine/timing/frame_clock.h"

namespace {
// Enter on the setup screen's first item starts the magazine; Space cuts the opening picture short.
constexpr const char* kIntoMagazine = "30:Enter 140:Space";

struct SplitLog {
  uint64_t framesWithSplit = 0;
  uint64_t framesChecked = 0;
  std::vector<uint64_t> missed;
};

SplitLog watchSplits(MagazineRun& run, uint64_t fromFrame) {
  auto log = std::make_shared<SplitLog>();
  run.options.onFrame = [log, fromFrame](const FrameImage& f, TimePs) {
    if (f.number < fromFrame || f.mode != 0x12) return;
    ++log->framesChecked;
    // Above the split every line shows its own row; line 140 starts 2 v after line 139.
    bool upper = f.lineStart[139] == 139 * 120 && f.lineStart[0] == 0;
    bool split = f.lineStart[140] == f.lineStart[139] + 2u * viewState.splitValue;
    if (upper && split) ++log->framesWithSplit;
    else log->missed.push_back(f.number);
  };
  run.run();
  return *log;
}
}  // namespace

TEST(Spine, FrameClockMeasuresTheDisplayAndSplitsEveryFrameOnLine139) {
  MagazineRun run;
  run.config = makeRunConfig(true);
  run.options.frames = 700;
  run.options.keys = keys(kIntoMagazine);
  SplitLog log = watchSplits(run, 450);
  ASSERT_EQ(run.outcome.how, RunOutcome::How::Ended) << run.outcome.message;
  EXPECT_EQ(viewState.soundOn, 1);
  // A 59.94 Hz frame is 19,906 input clocks: 84 % of it with sound.
  EXPECT_NEAR(frameClock.timerReload, 16'720, 40);
  // From the retrace start to the end of line 137: 35 + 137.8 lines of 37.9 clocks, 2 units each.
  EXPECT_NEAR(frameClock.splitDelay, 2 * 172.8 * 37.916, 40);
  EXPECT_EQ(log.framesChecked, 250u);
  EXPECT_EQ(log.framesWithSplit, log.framesChecked) << "first frame without its split: "
                                                    << (log.missed.empty() ? 0 : log.missed[0]);
}

TEST(Spine, WithoutSoundTheTimerFiresLaterInTheFrame) {
  MagazineRun run;
  run.config = makeRunConfig(false);
  run.options.frames = 600;
  run.options.keys = keys(kIntoMagazine);
  run.run();
  ASSERT_EQ(run.outcome.how, RunOutcome::How::Ended) << run.outcome.message;
  EXPECT_EQ(viewState.soundOn, 0);
  EXPECT_NEAR(frameClock.timerReload, 19'408, 40);
}

TEST(Spine, EscOnTheMainMenuPutsTheMachineBack) {
  MagazineRun run;
  run.config = makeRunConfig(true);
  run.options.frames = 2000;
  run.options.keys = keys(std::string(kIntoMagazine) + " 600:Esc");
  run.run();
  ASSERT_EQ(run.outcome.how, RunOutcome::How::Exited) << run.outcome.message;
  Machine& m = *run.machine;
  EXPECT_NE(m.consoleText().find("Quovel Your Ass!"), std::string::npos);
  EXPECT_EQ(m.pit().reload(), 65536u);
  EXPECT_EQ(m.pic().master().imr & 0x02, 0) << "IRQ1 unmasked again";
  EXPECT_EQ(m.vga().mode(), 0x03);
  EXPECT_EQ(m.protectedIrqHandler(0), nullptr) << "the IRQ0 handler found at start is back";
  EXPECT_EQ(masterVolume, 0) << "the music faded out over 32 frames";
}

TEST(Spine, QuitOnTheSetupScreenNeverStartsTheMagazine) {
  MagazineRun run;
  run.config = makeRunConfig(true);
  run.options.frames = 2000;
  // Exit! is the fourth item; Quit! the exit menu's first.
  run.options.keys = keys("30:Down 40:Down 50:Down 70:Enter 120:Enter");
  run.run();
  ASSERT_EQ(run.outcome.how, RunOutcome::How::Exited) << run.outcome.message;
  EXPECT_EQ(viewState.quitRequested, 1);
  EXPECT_NE(run.machine->consoleText().find("Quovel Your Ass!"), std::string::npos);
  EXPECT_EQ(run.machine->vga().mode(), 0x03);
  EXPECT_EQ(frameClock.timerReload, 0) << "the frame clock never ran";
  EXPECT_EQ(run.machine->pit().reload(), 65536u);
}

TEST(Spine, WithoutHighMemoryTheRunEndsInTextModeSayingWhyWithStatus1) {
  MagazineRun run;
  run.config = makeRunConfig(true);
  run.config.highMemoryLimitKb = 200;  // less than PageBuffer's 217,600 bytes
  run.options.frames = 2000;
  run.options.keys = keys(kIntoMagazine);
  run.run();
  ASSERT_EQ(run.outcome.how, RunOutcome::How::Exited) << run.outcome.message;
  EXPECT_EQ(run.outcome.exitCode, 1);
  EXPECT_EQ(run.machine->consoleText(), "Not enough memory!\r\nQuovel Your Ass!");
  EXPECT_EQ(run.machine->vga().mode(), 0x03) << "the message is printed where it can be read";
  // The text screen shows both lines from its top-left corner, in the light grey the mode sets
  // (a cell's character in plane 0, its attribute in plane 1).
  const std::string lines[2] = {"Not enough memory!", "Quovel Your Ass!"};
  for (int row = 0; row < 2; ++row)
    for (size_t i = 0; i < lines[row].size(); ++i) {
      uint16_t cell = static_cast<uint16_t>(2 * (row * 80 + i));
      EXPECT_EQ(run.machine->vga().plane(0, cell), static_cast<uint8_t>(lines[row][i])) << "row " << row << " column " << i;
      EXPECT_EQ(run.machine->vga().plane(1, cell), 0x07);
    }
  EXPECT_EQ(run.machine->pic().master().imr & 0x02, 0) << "the extender's exit put the masks back";
  EXPECT_EQ(frameClock.timerReload, 0);
}
