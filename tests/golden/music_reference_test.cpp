// The replay's row sequence against an independent reference replay (Debian's libopenmpt, used as
// a black box through its public C API where it is installed): for the real modules whose
// commands lie within the player's subset, the same orders, patterns and rows in the same order
// for a minute, each row starting within 1 % of the reference's time.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

#ifdef QUOVEL_HAVE_LIBOPENMPT
#include <libopenmpt/libopenmpt.h>
#endif

#include "player/player.h"
#include "tests/support/player_fixture.h"
#include "tests/support/run_magazine.h"

using namespace playertest;

namespace {

struct TimedRow {
  unsigned order, pattern, row;
  double seconds;
};

constexpr double kMinute = 60.0;

std::vector<uint8_t> readModule(const std::string& name) {
  std::ifstream in(sharedModulesPath() + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The S3M order list's positions as the player's OrderList counts them: markers take no entry.
std::vector<int> compactedOrders(const std::vector<uint8_t>& module) {
  int ordNum = module[0x20] | (module[0x21] << 8);
  std::vector<int> index(ordNum, -1);
  int stored = 0;
  for (int i = 0; i < ordNum; ++i) {
    uint8_t e = module[0x60 + i];
    if (e == 0xFF) break;
    if (e < 100) index[i] = stored++;
  }
  return index;
}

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

#ifdef QUOVEL_HAVE_LIBOPENMPT
std::vector<TimedRow> referenceRows(const std::vector<uint8_t>& module) {
  std::vector<TimedRow> out;
  int error = 0;
  openmpt_module* mod =
      openmpt_module_create_from_memory2(module.data(), module.size(), nullptr, nullptr, nullptr, nullptr, &error, nullptr, nullptr);
  if (!mod) return out;
  openmpt_module_set_repeat_count(mod, -1);
  const std::vector<int> orders = compactedOrders(module);
  constexpr int32_t kRateHz = 48'000;
  constexpr size_t kStepFrames = 48;  // rows are looked for every millisecond
  std::vector<int16_t> buffer(2 * kStepFrames);
  int lastOrder = -1, lastRow = -1;
  size_t frames = 0;
  while (frames < static_cast<size_t>(kMinute * kRateHz)) {
    int order = openmpt_module_get_current_order(mod), row = openmpt_module_get_current_row(mod);
    if (order != lastOrder || row != lastRow) {
      int compact = order >= 0 && order < static_cast<int>(orders.size()) ? orders[order] : -1;
      out.push_back({static_cast<unsigned>(compact), static_cast<unsigned>(openmpt_module_get_current_pattern(mod)),
                     static_cast<unsigned>(row), static_cast<double>(frames) / kRateHz});
      lastOrder = order;
      lastRow = row;
    }
    size_t n = openmpt_module_read_interleaved_stereo(mod, kRateHz, kStepFrames, buffer.data());
    if (n == 0) break;
    frames += n;
  }
  openmpt_module_destroy(mod);
  for (TimedRow& r : out) r.seconds -= out.front().seconds;
  return out;
}
#endif

class ReferenceReplay : public testing::TestWithParam<const char*> {};

TEST_P(ReferenceReplay, SameRowsAtTheSameTimes) {
#ifndef QUOVEL_HAVE_LIBOPENMPT
  GTEST_SKIP() << "libopenmpt is not installed";
#else
  if (sharedModulesPath().empty()) GTEST_SKIP() << modulesSkipReason();
  std::vector<uint8_t> module = readModule(GetParam());
  std::vector<TimedRow> ours = playerRows(module);
  std::vector<TimedRow> reference = referenceRows(module);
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
