// The loader's DOS memory and file: its allocations in order, their release by freeModule, a
// failed allocation at any point releasing everything, the file that can't be opened, and the
// real modules in and beyond the conventional memory left to the player.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "machine/cpu.h"
#include "magazine/player/loader.h"
#include "magazine/player/player.h"
#include "magazine/player/replay.h"
#include "tests/support/player_fixture.h"
#include "tests/support/run_magazine.h"

using namespace playertest;

namespace {

S3mModule threePatternSong() {
  S3mModule m;
  m.orders = {0, 1, 0xFE, 2, 0, 0xFF};
  m.samples.assign(2, S3mSample{.data = std::vector<uint8_t>(100, 0x90)});
  m.patterns.resize(3);
  m.patterns[0] = {{.row = 0, .channel = 0, .note = note(4, 0), .instrument = 1}};
  return m;
}

constexpr int kAllocationsOfThreePatterns = 3 + 2 * 3;  // names, two staging blocks, cells and volumes

TEST(LoadMemory, HeldUntilFreeModule) {
  PlayerMachine m(playerConfig(programFileWith(threePatternSong().build())));
  uint16_t before = m.largestFreeParagraphs();
  loadModule();
  ASSERT_EQ(playerErrorCode(), 0);
  EXPECT_EQ(m.machine.dos().allocationsMade(), kAllocationsOfThreePatterns);
  EXPECT_EQ(m.machine.dos().openHandles(), 0u);
  EXPECT_LT(m.largestFreeParagraphs(), before);
  EXPECT_TRUE(player::moduleReady);
  freeModule();
  EXPECT_TRUE(m.machine.dos().chainValid());
  EXPECT_FALSE(player::moduleReady);
  freeModule();  // a second release finds nothing to free
  EXPECT_TRUE(m.canAllocate(before));
}

// Whichever allocation fails, everything allocated before it is released, the file is
// closed, and the replay started afterwards stays silent.
TEST(LoadMemory, FailedAllocationReleasesEverything) {
  for (int n = 1; n <= kAllocationsOfThreePatterns; ++n) {
    SCOPED_TRACE(testing::Message() << "allocation " << n << " fails");
    MachineConfig config = playerConfig(programFileWith(threePatternSong().build()));
    config.failDosAllocation = n;
    PlayerMachine m(config);
    uint16_t before = m.largestFreeParagraphs();
    resetCard();
    rewindSong();
    loadModule();
    EXPECT_EQ(playerErrorCode(), 3);
    EXPECT_EQ(m.machine.dos().allocationsMade(), n);
    EXPECT_TRUE(m.machine.dos().chainValid());
    EXPECT_EQ(m.machine.dos().openHandles(), 0u);
    EXPECT_EQ(m.console(), "Not enough memory!");
    EXPECT_TRUE(m.canAllocate(before));
    startMusic();
    cpu::cli();
    m.interrupts(200);
    EXPECT_TRUE(m.rows.empty());
    stopMusic();
    freeModule();
    EXPECT_TRUE(m.machine.dos().chainValid());
  }
}

TEST(LoadMemory, MissingFile) {
  PlayerMachine m(playerConfig({}));
  loadModule();
  EXPECT_EQ(playerErrorCode(), 1);
  EXPECT_EQ(m.console(), "Can`t find the file!");
  EXPECT_EQ(m.machine.dos().allocationsMade(), 0);
  EXPECT_FALSE(player::moduleReady);
  freeModule();
  EXPECT_TRUE(m.machine.dos().chainValid());
}

std::vector<uint8_t> readModule(const std::string& name) {
  std::ifstream in(sharedModulesPath() + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct RealModule {
  const char* file;
  uint16_t errorCode;
  uint16_t channelCount;
};

// The 120 KB that start-up leaves: enough for the modules within the loader's limits, not for the
// 14-channel one.
TEST(LoadMemory, RealModules) {
  if (sharedModulesPath().empty()) GTEST_SKIP() << modulesSkipReason();
  const RealModule modules[] = {{"music-stage1.s3m", 0, 7},
                                {"sound-icefront.s3m", 0, 8},
                                {"music-loser.s3m", 0, 8},
                                {"gweled-autonom.s3m", 3, 14}};
  for (const RealModule& r : modules) {
    SCOPED_TRACE(r.file);
    PlayerMachine m(playerConfig(programFileWith(readModule(r.file))));
    uint16_t before = m.largestFreeParagraphs();
    loadModule();
    EXPECT_EQ(playerErrorCode(), r.errorCode);
    EXPECT_EQ(player::channelCount, r.channelCount);
    EXPECT_EQ(m.machine.dos().openHandles(), 0u);
    freeModule();
    EXPECT_TRUE(m.canAllocate(before));
  }
}

}  // namespace
