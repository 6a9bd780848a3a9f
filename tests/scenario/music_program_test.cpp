// The music in the whole program: heard from start-up on and faded over the exit's 32 frames;
// never touched with "No sound"; and the magazine running on in silence when the program file is
// missing or DOS runs out of memory at any of the loader's allocations.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "magazine/view_state.h"
#include "magazine/player/player.h"
#include "tests/support/files.h"
#include "tests/support/run_magazine.h"

namespace {
std::string tempPath(const std::string& name) {
  return (std::filesystem::temp_directory_path() / ("quovel_" + std::to_string(getpid()) + "_" + name)).string();
}

// The peaks of the WAV's left and right samples in blocks of one 59.94 Hz frame.
std::vector<int> framePeaks(const std::string& path) {
  std::vector<uint8_t> d = readBytes(path);
  std::vector<int> peaks;
  const size_t block = 644 * 4;  // 38,588 / 59.94 frames of 4 bytes
  for (size_t at = 44; at + block <= d.size(); at += block) {
    int peak = 0;
    for (size_t i = at; i < at + block; i += 2) peak = std::max(peak, std::abs(static_cast<int16_t>(d[i] | (d[i + 1] << 8))));
    peaks.push_back(peak);
  }
  return peaks;
}

// The main menu answers: Down moves the lit item from Charts to Advertisements.
constexpr const char* kMenuCheck = " 700:Down";
}  // namespace

TEST(MusicInTheProgram, TheTunePlaysFromStartUpAndFadesOverTheExitsFrames) {
  MagazineRun run;
  run.config = makeRunConfig(true);
  std::string wav = tempPath("tune.wav");
  run.options.wavPath = wav;
  run.options.frames = 3000;
  run.options.keys = keys(std::string(kKeysIntoMagazine) + " 1500:Esc");
  run.run();
  ASSERT_EQ(run.outcome.how, RunOutcome::How::Exited) << run.outcome.message;
  ASSERT_TRUE(run.backend->finish(run.outcome.message)) << run.outcome.message;
  std::vector<int> peaks = framePeaks(wav);
  std::filesystem::remove(wav);
  ASSERT_GT(peaks.size(), 200u);
  // Heard from the magazine's start (the card is started before the frame clock) to the Esc.
  int loudest = *std::max_element(peaks.begin() + 400, peaks.end() - 40);
  EXPECT_GT(loudest, 2000);
  // The file ends with the fade's last frame: over the 32 frames the volume falls by 2 a frame to
  // 0 (the card follows at each tick, on its logarithmic scale), and stopMusic mutes it after.
  auto tail = peaks.end();
  int beforeFade = *std::max_element(tail - 48, tail - 34);
  int midFade = *std::max_element(tail - 18, tail - 14);
  int endOfFade = *std::max_element(tail - 4, tail);
  EXPECT_GT(beforeFade, 500);
  EXPECT_LT(midFade, beforeFade);
  EXPECT_LT(endOfFade, beforeFade / 4);
  EXPECT_EQ(masterVolume, 0);
}

TEST(MusicInTheProgram, WithNoSoundTheCardIsNeverTouched) {
  MagazineRun run;
  run.config = makeRunConfig(true);
  run.options.frames = 2400;
  // Sound setup, No sound, then Start the mag.
  run.options.keys = keys("25:Down 30:Enter 60:Down 65:Enter 100:Enter 200:Space" + std::string(" 900:Down 1500:Esc"));
  run.run();
  ASSERT_EQ(run.outcome.how, RunOutcome::How::Exited) << run.outcome.message;
  EXPECT_EQ(viewState.soundOn, 0);
  EXPECT_EQ(viewState.menuItem, 2);
  EXPECT_EQ(run.machine->cardAccesses(), 0u);
}

TEST(MusicInTheProgram, AMissingProgramFileIsReportedAndTheMagazineRunsInSilence) {
  MagazineRun run;
  run.config = makeRunConfig(true);
  run.config.dosDirectory = std::filesystem::temp_directory_path().string();  // no quovel#1.exe there
  std::string wav = tempPath("silent.wav");
  run.options.wavPath = wav;
  run.options.frames = 1200;
  run.options.keys = keys(std::string(kKeysIntoMagazine) + kMenuCheck);
  run.run();
  ASSERT_EQ(run.outcome.how, RunOutcome::How::Ended) << run.outcome.message;
  EXPECT_NE(run.machine->consoleText().find("Can`t find the file!"), std::string::npos);
  EXPECT_EQ(playerErrorCode(), 1);
  EXPECT_EQ(viewState.menuItem, 2);
  ASSERT_TRUE(run.backend->finish(run.outcome.message)) << run.outcome.message;
  std::vector<int> peaks = framePeaks(wav);
  std::filesystem::remove(wav);
  EXPECT_EQ(*std::max_element(peaks.begin(), peaks.end()), 0);
}

// Each of the loader's DOS allocations refused in turn: "Not enough memory!", everything the load
// had taken is given back, and the magazine goes on in silence.
TEST(MusicInTheProgram, DosRefusingEachOfTheLoadersAllocations) {
  int refusedAtLeastOnce = 0;
  for (int n = 1; n <= 40; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    MagazineRun run;
    run.config = makeRunConfig(true);
    run.config.failDosAllocation = n;
    run.options.frames = 1200;
    run.options.keys = keys(std::string(kKeysIntoMagazine) + kMenuCheck);
    run.run();
    ASSERT_EQ(run.outcome.how, RunOutcome::How::Ended) << run.outcome.message;
    EXPECT_EQ(viewState.menuItem, 2) << "the magazine answers its keys";
    if (run.machine->dos().allocationsMade() < n) break;  // the load needs fewer allocations
    ++refusedAtLeastOnce;
    EXPECT_NE(run.machine->consoleText().find("Not enough memory!"), std::string::npos);
    EXPECT_EQ(playerErrorCode(), 3);
    EXPECT_TRUE(run.machine->dos().chainValid());
  }
  EXPECT_GE(refusedAtLeastOnce, 4) << "names, sample staging, pattern staging and the patterns";
}
