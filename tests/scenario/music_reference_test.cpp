// The replay's row sequence against an independent reference replay (Debian's libopenmpt, used as
// a black box through its public C API where it is installed): for the real modules whose
// commands lie within the player's subset, the same orders, patterns and rows in the same order
// for a minute, each row starting within 1 % of the reference's time.
#include <gtest/gtest.h>

#include <cmath>

#include "magazine/player/player.h"
#include "tests/support/files.h"
#include "tests/support/player_fixture.h"
#include "tests/support/reference_replay.h"
#include "tests/support/run_magazine.h"

using namespace playertest;

namespace {

struct TimedRow {
  unsigned order, pattern, row;
  double seconds;
};

constexpr double kMinute = 60.0;

std::vector<uint8_t> readModule(const std::string& name) { return readBytes(sharedModulesPath() + "/" + name); }

std::vector<TimedRow> playerRows(const std::vector<uint8_t>& module) {
  PlayerMachine m(playerConfig(programFileWith(module)));
  m.startSong();
  m.runUntil(m.machine.now() + static_cast<TimePs>(kMinute * kPsPerSecond));
  std::vector<TimedRow> out;
  for (const RowRead& r : m.rows)
    out.push_back({r.order, r.pattern, r.row, static_cast<double>(r.timePs - m.rows[0].timePs) / kPsPerSecond});
  stopMusic();
  freeModule();
  return out;
}

std::vector<TimedRow> referenceRowsFor(const std::vector<uint8_t>& module) {
  std::vector<TimedRow> out;
  for (const ReferenceRow& r : referenceRows(module, kMinute)) out.push_back({r.order, r.pattern, r.row, r.seconds});
  return out;
}

class ReferenceReplay : public testing::TestWithParam<const char*> {};

TEST_P(ReferenceReplay, SameRowsAtTheSameTimes) {
#ifndef QUOVEL_HAVE_LIBOPENMPT
  GTEST_SKIP() << "libopenmpt is not installed";
#else
  if (sharedModulesPath().empty()) GTEST_SKIP() << modulesSkipReason();
  std::vector<uint8_t> module = readModule(GetParam());
  std::vector<TimedRow> ours = playerRows(module);
  std::vector<TimedRow> reference = referenceRowsFor(module);
  ASSERT_GT(reference.size(), 100u);
  // The two minutes end within a row of each other.
  ASSERT_NEAR(static_cast<double>(ours.size()), static_cast<double>(reference.size()), 2.0);
  size_t n = std::min(ours.size(), reference.size());
  for (size_t i = 0; i < n; ++i) {
    const TimedRow& a = ours[i];
    const TimedRow& b = reference[i];
    ASSERT_EQ((std::array<unsigned, 3>{a.order, a.pattern, a.row}), (std::array<unsigned, 3>{b.order, b.pattern, b.row}))
        << "row " << i << " at " << b.seconds << " s";
    ASSERT_NEAR(a.seconds, b.seconds, 0.01 * b.seconds + 0.002) << "row " << i;
  }
#endif
}

INSTANTIATE_TEST_SUITE_P(Modules, ReferenceReplay,
                         testing::Values("music-stage1.s3m", "sound-icefront.s3m", "music-loser.s3m"),
                         [](const auto& info) {
                           std::string n = info.param;
                           return n.substr(n.find('-') + 1, n.find('.') - n.find('-') - 1);
                         });

}  // namespace
