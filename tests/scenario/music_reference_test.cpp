// The replay's row sequence against a walk of the same module written from the format
// (tests/support/s3m_row_walk.h), with no player of anyone else's: for the real modules, whose
// commands lie within the player's subset, the same orders, patterns and rows in the same order
// for a minute, each row starting within 2 ms of the walk's time; on a small module built here,
// jumps (into a marker, backwards), a break to a decimal row, speed and tempo likewise; and where a
// module loops or delays a pattern, the walk's rows as the format gives them, from which the
// player parts at that very row, since it drops SBx and SEx.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>

#include "magazine/player/player.h"
#include "tests/support/files.h"
#include "tests/support/player_fixture.h"
#include "tests/support/run_magazine.h"
#include "tests/support/s3m_row_walk.h"

using namespace playertest;

namespace {

struct TimedRow {
  unsigned order, pattern, row;
  double seconds;
};

constexpr double kMinute = 60.0;
constexpr double kToleranceSeconds = 0.002;

std::vector<uint8_t> readModule(const std::string& name) { return readBytes(sharedModulesPath() + "/" + name); }

std::vector<TimedRow> playerRows(const std::vector<uint8_t>& module, double seconds) {
  PlayerMachine m(playerConfig(programFileWith(module)));
  m.startSong();
  m.runUntil(m.machine.now() + static_cast<TimePs>(seconds * kPsPerSecond));
  std::vector<TimedRow> out;
  for (const RowRead& r : m.rows)
    out.push_back({r.order, r.pattern, r.row, static_cast<double>(r.timePs - m.rows[0].timePs) / kPsPerSecond});
  stopMusic();
  freeModule();
  return out;
}

std::vector<TimedRow> walkedRows(const std::vector<uint8_t>& module, double seconds) {
  std::vector<TimedRow> out;
  for (const WalkedRow& r : walkS3mRows(module, seconds)) out.push_back({r.order, r.pattern, r.row, r.seconds});
  return out;
}

std::array<unsigned, 3> place(const TimedRow& r) { return {r.order, r.pattern, r.row}; }

/* The player's rows against the walk's, row by row: the same place, and the start within 2 ms of
   the walk's. The player's ticks come on its interrupts, 550 a second, at floor(2T/5) ticks a
   second; the format's tick lasts 2.5/T seconds.
   Here: every tempo these modules set has 2T/5 whole (125, 150, 100), so the two differ by less
   than one interrupt (1/550 s) however long they run; at a tempo without, the player's rounding
   would show (1.2 % at 129). Returns the largest difference in seconds. */
double expectSameRows(const std::vector<TimedRow>& ours, const std::vector<TimedRow>& walk) {
  EXPECT_GT(walk.size(), 100u);
  // The two runs end within a row of each other.
  EXPECT_NEAR(static_cast<double>(ours.size()), static_cast<double>(walk.size()), 2.0);
  double worst = 0;
  for (size_t i = 0; i < std::min(ours.size(), walk.size()); ++i) {
    const TimedRow& a = ours[i];
    const TimedRow& b = walk[i];
    if (place(a) != place(b)) {
      ADD_FAILURE() << "row " << i << " at " << b.seconds << " s: the player at order " << a.order << ", pattern "
                    << a.pattern << ", row " << a.row << "; the format's walk at order " << b.order << ", pattern "
                    << b.pattern << ", row " << b.row;
      break;
    }
    worst = std::max(worst, std::abs(a.seconds - b.seconds));
    if (std::abs(a.seconds - b.seconds) > kToleranceSeconds) {
      ADD_FAILURE() << "row " << i << " starts at " << a.seconds << " s; the format's walk has " << b.seconds << " s";
      break;
    }
  }
  return worst;
}

class FormatRowWalk : public testing::TestWithParam<const char*> {};

TEST_P(FormatRowWalk, TheRealModulesPlayItsRowsAtItsTimes) {
  if (sharedModulesPath().empty()) GTEST_SKIP() << modulesSkipReason();
  std::vector<uint8_t> module = readModule(GetParam());
  double worst = expectSameRows(playerRows(module, kMinute), walkedRows(module, kMinute));
  std::printf("%-22s the largest difference from the format's walk %.3f ms\n", GetParam(), worst * 1e3);
}

INSTANTIATE_TEST_SUITE_P(Modules, FormatRowWalk,
                         testing::Values("music-stage1.s3m", "sound-icefront.s3m", "music-loser.s3m"),
                         [](const auto& info) {
                           std::string n = info.param;
                           return n.substr(n.find('-') + 1, n.find('.') - n.find('-') - 1);
                         });

S3mEvent command(int row, int channel, char letter, uint8_t info) { return {row, channel, kNoNote, 0, -1, letter, info}; }

// Three patterns: the first plays out whole at speeds 2 and 3 and tempo 150; the second breaks at
// its row 3 to row 12 (decimal) of the next order, which is a marker, so of pattern 2; pattern 2
// sets tempo 100 and at row 20 jumps back to order 1 at row 7, and order 1 at its row 30 jumps to
// order 2, the marker again. Every tempo gives a whole number of ticks a second, as the player's
// tick arithmetic has them.
std::vector<uint8_t> jumpsAndBreaks() {
  S3mModule m;
  m.orders = {0, 1, 0xFE, 2, 0xFF};
  m.patterns = {{command(0, 0, 'A', 0x02), command(1, 1, 'T', 150), command(40, 3, 'A', 0x03)},
                {command(3, 2, 'C', 0x12), command(30, 0, 'B', 0x02)},
                {command(14, 1, 'T', 100), command(20, 0, 'B', 0x01), command(20, 3, 'C', 0x07)}};
  return m.build();
}

TEST(FormatRowWalk, JumpsBreaksSpeedAndTempoAsThePlayerPlaysThem) {
  std::vector<uint8_t> module = jumpsAndBreaks();
  std::vector<TimedRow> walk = walkedRows(module, 20);
  // The walk itself: past the break into pattern 2 at row 12, and back from its jump at order 1, row 7.
  ASSERT_GT(walk.size(), 100u);
  EXPECT_EQ(place(walk[67]), (std::array<unsigned, 3>{1, 1, 3}));
  EXPECT_EQ(place(walk[68]), (std::array<unsigned, 3>{2, 2, 12}));
  EXPECT_EQ(place(walk[76]), (std::array<unsigned, 3>{2, 2, 20}));
  EXPECT_EQ(place(walk[77]), (std::array<unsigned, 3>{1, 1, 7}));
  EXPECT_EQ(place(walk[100]), (std::array<unsigned, 3>{1, 1, 30}));
  EXPECT_EQ(place(walk[101]), (std::array<unsigned, 3>{2, 2, 0}));
  double worst = expectSameRows(playerRows(module, 20), walk);
  std::printf("the largest difference from the format's walk %.3f ms\n", worst * 1e3);
}

// The walk reads nothing past the file (under the sanitizers, every cut of it): a file cut where
// pattern 2 starts plays pattern 2 as empty rows to its end, and then the list again.
TEST(FormatRowWalk, ACutModuleIsWalkedWithinItsBytes) {
  const std::vector<uint8_t> module = jumpsAndBreaks();
  for (size_t n = 0; n < module.size(); ++n) {
    std::vector<uint8_t> cut(module.begin(), module.begin() + static_cast<std::ptrdiff_t>(n));
    cut.shrink_to_fit();
    std::vector<WalkedRow> rows = walkS3mRows(cut, 5);
    if (n < 0x60) {
      EXPECT_TRUE(rows.empty()) << n << " bytes: shorter than the header";
    }
  }
  const size_t ordNum = module[0x20], insNum = module[0x22];
  const size_t pattern2At = 16u * (module[0x60 + ordNum + 2 * insNum + 4] | (module[0x60 + ordNum + 2 * insNum + 5] << 8));
  std::vector<TimedRow> walk = walkedRows({module.begin(), module.begin() + static_cast<std::ptrdiff_t>(pattern2At)}, 10);
  ASSERT_GT(walk.size(), 121u);
  EXPECT_EQ(place(walk[68]), (std::array<unsigned, 3>{2, 2, 12}));
  EXPECT_EQ(place(walk[119]), (std::array<unsigned, 3>{2, 2, 63}));
  EXPECT_EQ(place(walk[120]), (std::array<unsigned, 3>{0, 0, 0}));
}

// A module that loops or delays rows: the format's rows for its start, and the row at which the
// player, which drops SBx and SEx, parts from them (by its place or its start).
struct PartingCase {
  const char* name;
  std::vector<S3mEvent> pattern;
  std::vector<std::pair<unsigned, unsigned>> rowsAndTicks;  // the walk's first rows: row, start in ticks at 50 a second
  size_t partsAt;
};

class FormatRowWalkBeyondThePlayer : public testing::TestWithParam<PartingCase> {};

TEST_P(FormatRowWalkBeyondThePlayer, ThePlayerPartsWhereAPatternLoopsOrWaits) {
  const PartingCase& c = GetParam();
  S3mModule m;
  m.orders = {0, 0xFF};
  m.speed = 3;
  m.patterns = {c.pattern};
  std::vector<uint8_t> module = m.build();
  std::vector<TimedRow> walk = walkedRows(module, 5);
  ASSERT_GE(walk.size(), c.rowsAndTicks.size());
  for (size_t i = 0; i < c.rowsAndTicks.size(); ++i) {
    EXPECT_EQ(walk[i].row, c.rowsAndTicks[i].first) << "row " << i;
    EXPECT_NEAR(walk[i].seconds, c.rowsAndTicks[i].second / 50.0, 1e-9) << "row " << i;
  }
  std::vector<TimedRow> ours = playerRows(module, 5);
  ASSERT_GT(ours.size(), c.partsAt);
  for (size_t i = 0; i < c.partsAt; ++i) {
    EXPECT_EQ(place(ours[i]), place(walk[i])) << "row " << i;
    EXPECT_NEAR(ours[i].seconds, walk[i].seconds, kToleranceSeconds) << "row " << i;
  }
  const TimedRow& a = ours[c.partsAt];
  const TimedRow& b = walk[c.partsAt];
  EXPECT_TRUE(place(a) != place(b) || std::abs(a.seconds - b.seconds) > 0.02)
      << "the player follows the format at row " << c.partsAt << ": move this case to the ones it plays";
}

INSTANTIATE_TEST_SUITE_P(
    Commands, FormatRowWalkBeyondThePlayer,
    testing::Values(
        // SB0 at row 1, SB2 at row 3: rows 1 to 3 three times, then on.
        PartingCase{"PatternLoop",
                    {command(1, 0, 'S', 0xB0), command(3, 1, 'S', 0xB2)},
                    {{0, 0}, {1, 3}, {2, 6}, {3, 9}, {1, 12}, {2, 15}, {3, 18}, {1, 21}, {2, 24}, {3, 27}, {4, 30}, {5, 33}},
                    4},
        // SE3 at row 2: the row lasts four times its 3 ticks; SE0 at row 4 lasts as a row does.
        PartingCase{"PatternDelay",
                    {command(2, 2, 'S', 0xE3), command(4, 0, 'S', 0xE0)},
                    {{0, 0}, {1, 3}, {2, 6}, {3, 18}, {4, 21}, {5, 24}},
                    3}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
