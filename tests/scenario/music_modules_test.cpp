// Golden runs of the player on the machine's card: the real modules beside the project and the
// issue's own tune load and play for a minute of virtual time on the card's timer interrupt, every
// row read is one of the song's, the card sounds, and the exit fade and stop leave it silent with
// all memory back with DOS. The 14-channel module doesn't fit and stays silent.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "magazine/load_image.h"
#include "magazine/player/loader.h"
#include "magazine/player/player.h"
#include "magazine/player/replay.h"
#include "tests/support/files.h"
#include "tests/support/player_fixture.h"
#include "tests/support/run_magazine.h"

using namespace playertest;

namespace {


double rms(const std::vector<int16_t>& samples, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to && i < samples.size(); ++i) sum += static_cast<double>(samples[i]) * samples[i];
  return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0.0;
}

struct Played {
  uint16_t errorCode;
  std::vector<RowRead> rows;
  double loudness;       // RMS of the card's output over the minute
  double afterStop;      // RMS after the fade and the stop
  bool memoryBack;
};

Played playAMinute(const std::vector<uint8_t>& programFile) {
  PlayerMachine m(playerConfig(programFile));
  uint16_t before = m.largestFreeParagraphs();
  std::vector<int16_t> out;
  m.machine.gf1().captureOutput(&out);
  m.startSong();
  const TimePs start = m.machine.now();
  m.runUntil(start + 60 * kPsPerSecond);
  size_t minute = out.size();
  // Shutdown's fade: 32 frames, each lowering masterVolume by 2, then the stop and the release.
  for (int frame = 0; frame < 32; ++frame) {
    m.runUntil(m.machine.now() + kPsPerSecond / 70);
    masterVolume = static_cast<uint16_t>(masterVolume - 2);
  }
  EXPECT_EQ(masterVolume, 0);
  stopMusic();
  freeModule();
  size_t stopped = out.size();
  m.runUntil(m.machine.now() + kPsPerSecond / 2);
  m.machine.gf1().captureOutput(nullptr);
  Played p{playerErrorCode(), m.rows, rms(out, 0, minute), rms(out, stopped, out.size()), m.canAllocate(before)};
  EXPECT_EQ(m.machine.dos().openHandles(), 0u);
  return p;
}

// Every row read lies in the pattern of its order, and rows follow each other within a pattern.
void expectRowsOfTheSong(const std::vector<RowRead>& rows) {
  for (size_t i = 0; i < rows.size(); ++i) {
    const RowRead& r = rows[i];
    ASSERT_LT(r.order, player::orderCount) << "row " << i;
    ASSERT_EQ(r.pattern, player::OrderList[r.order]) << "row " << i;
    ASSERT_LT(r.row, 64u) << "row " << i;
    if (i > 0 && rows[i - 1].order == r.order && rows[i - 1].row < 63 && r.row != 0) {
      ASSERT_EQ(r.row, rows[i - 1].row + 1) << "row " << i;
    }
  }
}

struct ModuleCase {
  const char* file;
  uint16_t errorCode;
  size_t minRows;  // rows read in the minute at the module's slowest speed
};

class RealModule : public testing::TestWithParam<ModuleCase> {};

TEST_P(RealModule, PlaysAMinute) {
  const ModuleCase& c = GetParam();
  if (sharedModulesPath().empty()) GTEST_SKIP() << modulesSkipReason();
  Played p = playAMinute(programFileWith(readBytes(sharedModulesPath() + "/" + c.file)));
  EXPECT_EQ(p.errorCode, c.errorCode);
  EXPECT_TRUE(p.memoryBack);
  EXPECT_EQ(p.afterStop, 0.0);
  if (c.errorCode != 0) {
    EXPECT_TRUE(p.rows.empty());
    EXPECT_EQ(p.loudness, 0.0);
    return;
  }
  EXPECT_GE(p.rows.size(), c.minRows);
  EXPECT_GT(p.loudness, 100.0);
  // The tables are gone after freeModule; the rows are checked against a fresh load.
  PlayerMachine again(playerConfig(programFileWith(readBytes(sharedModulesPath() + "/" + c.file))));
  loadModule();
  expectRowsOfTheSong(p.rows);
}

INSTANTIATE_TEST_SUITE_P(Modules, RealModule,
                         testing::Values(ModuleCase{"music-stage1.s3m", 0, 400}, ModuleCase{"sound-icefront.s3m", 0, 350},
                                         ModuleCase{"music-loser.s3m", 0, 550}, ModuleCase{"gweled-autonom.s3m", 3, 0}),
                         [](const auto& info) {
                           std::string n = info.param.file;
                           return n.substr(n.find('-') + 1, n.find('.') - n.find('-') - 1);
                         });

TEST(OwnTune, PlaysAMinute) {
  std::vector<uint8_t> file = builtProgramFile();
  ASSERT_GE(file.size(), image::kModuleOffsetBytes) << "the build writes quovel#1.exe";
  if (moduleOf(file).size() < 0x60) GTEST_SKIP() << "quovel#1.exe carries no tune yet";
  Played p = playAMinute(file);
  EXPECT_EQ(p.errorCode, 0);
  EXPECT_TRUE(p.memoryBack);
  EXPECT_GT(p.rows.size(), 100u);
  EXPECT_GT(p.loudness, 100.0);
  EXPECT_EQ(p.afterStop, 0.0);
}

}  // namespace
