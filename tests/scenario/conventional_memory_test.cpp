// Less conventional memory than the program's block needs: the program says so and ends, never
// running on into memory it does not own; the option takes only what the program can start with.
#include <gtest/gtest.h>

#include <string>

#include "magazine/control/startup.h"
#include "tests/support/run_magazine.h"

TEST(ConventionalMemory, TooLittleForTheProgramEndsWithAMessage) {
  struct Case {
    uint32_t kb;
    RunOutcome::How how;
    int exitCode;
    bool noMemory;
  };
  // Below the least: the program's own message at start-up. From it up to 579 KB: the program runs
  // and the player says its patterns do not fit. From 580 KB: the music plays.
  for (const Case& c : {Case{kLeastConventionalKb - 1, RunOutcome::How::Exited, 1, true}, Case{430, RunOutcome::How::Exited, 1, true},
                        Case{kLeastConventionalKb, RunOutcome::How::Ended, 0, true}, Case{579, RunOutcome::How::Ended, 0, true},
                        Case{580, RunOutcome::How::Ended, 0, false}}) {
    SCOPED_TRACE(c.kb);
    MagazineRun run;
    run.config = makeRunConfig(true);
    run.config.conventionalKb = c.kb;
    run.options.frames = 400;
    run.options.keys = keys(kKeysIntoMagazine);
    run.run();
    EXPECT_EQ(run.outcome.how, c.how) << run.outcome.message;
    if (c.how == RunOutcome::How::Exited) {
      EXPECT_EQ(run.outcome.exitCode, c.exitCode);
    }
    EXPECT_EQ(run.machine->consoleText().find("Not enough memory!") != std::string::npos, c.noMemory) << run.machine->consoleText();
  }
}
