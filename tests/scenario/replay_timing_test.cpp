// The replay's time base in the running program, with the frame clock masking the card's IRQ for
// half of every frame: over the issue's tune and the real modules beside the project, the voice
// pass never follows its silence pass closer than a ramp down takes (1.2 ms), a restart stops a
// voice that has reached the ramp's floor, the first row lasts what its speed and tempo give, every
// row starts within 12 ms of its tick time for a minute, in the order the format gives, and a
// restart leaves no larger step in the output than the music has elsewhere. The tune's whole row
// trace is kept as a golden file (QUOVEL_UPDATE_GOLDENS=1 rewrites it after a deliberate change of
// the replay's timing); ten minutes of paging keep the passes apart; and the memory a tuned PC
// leaves holds a module whose patterns need 80,000 bytes, which a smaller one refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "host/run/row_trace.h"
#include "magazine/load_image.h"
#include "magazine/player/player.h"
#include "tests/support/files.h"
#include "tests/support/golden.h"
#include "tests/support/player_fixture.h"
#include "tests/support/replay_watch.h"
#include "tests/support/run_magazine.h"
#include "tests/support/s3m_row_walk.h"

namespace {

constexpr TimePs kRampDownPs = 1200 * kPsPerUs;  // full volume to silence at rate 3Fh, with margin
constexpr int kRampFloorLevel = 0x57D;           // VolumeTable[0], the quietest word, as a level
constexpr double kRowToleranceSeconds = 0.012;

struct Module {
  std::string name;
  std::vector<uint8_t> bytes;  // empty: the issue's own tune, from the program file
};

std::vector<uint8_t> issueTune() { return moduleOf(builtProgramFile()); }

// The issue's tune and every module in the modules folder (none where it is absent).
std::vector<Module> modules() {
  std::vector<Module> out{{"the issue's tune", {}}};
  std::string dir = sharedModulesPath();
  if (dir.empty()) return out;
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().extension() == ".s3m") names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) out.push_back({n, readBytes(dir + "/" + n)});
  return out;
}

struct WatchedRun {
  ReplayWatch watch;
  MagazineRun run;
};

// The whole program into the main menu, with the module in place of the issue's own, for frames.
std::unique_ptr<WatchedRun> play(const Module& m, uint64_t frames, const std::string& keyScript = kKeysIntoMagazine,
                          bool captureOutput = false) {
  auto r = std::make_unique<WatchedRun>();
  r->run.config = makeRunConfig(true);
  if (!m.bytes.empty()) r->run.config.virtualFiles[image::kProgramFileNameText] = playertest::programFileWith(m.bytes);
  r->watch.captureOutput = captureOutput;
  r->watch.attach(r->run.config);
  r->run.options.frames = frames;
  r->run.options.keys = keys(keyScript);
  r->run.run();
  return r;
}

unsigned rateOf(uint32_t tickIncrement) {  // ticks a second: tickIncrement = rate x 2^32 / 550, rounded down
  return static_cast<unsigned>((static_cast<uint64_t>(tickIncrement) * 550 + 0xFFFFFFFFu) >> 32);
}
double rowSeconds(const ReplayWatch::Row& r) { return static_cast<double>(r.speed) / rateOf(r.tickIncrement); }
double seconds(TimePs t) { return static_cast<double>(t) / kPsPerSecond; }
double decibels(int level) { return -0.0235 * (4095 - level); }

// Over 25 seconds of each module in the magazine: the two passes' spacing, the level of every
// voice a restart stops, and the first row's length.
TEST(ReplayTiming, PassesRestartsAndTheFirstRowOfEveryModule) {
  std::printf("%-22s %14s %12s %16s %14s\n", "module", "smallest gap", "restarts", "loudest stopped", "first row");
  for (const Module& m : modules()) {
    SCOPED_TRACE(m.name);
    auto r = play(m, 1500);
    const ReplayWatch& w = r->watch;
    ASSERT_EQ(r->run.outcome.how, RunOutcome::How::Ended) << r->run.outcome.message;
    if (playerErrorCode() == 3) {  // more patterns than conventional memory holds: silent, nothing to time
      std::printf("%-22s does not fit: \"Not enough memory!\"\n", m.name.c_str());
      EXPECT_FALSE(m.bytes.empty()) << "the issue's own tune fits";
      continue;
    }
    ASSERT_EQ(playerErrorCode(), 0);
    ASSERT_GT(w.rows.size(), 20u);
    ASSERT_FALSE(w.passGaps.empty());
    double expected = rowSeconds(w.rows[0]);
    double first = seconds(w.rows[1].at - w.rows[0].at);
    std::printf("%-22s %11.3f ms %12zu %13.1f dB %+11.1f ms\n", m.name.c_str(), seconds(w.smallestPassGap()) * 1e3,
                w.restartLevels.size(), decibels(w.loudestRestart()), (first - expected) * 1e3);
    EXPECT_GE(w.smallestPassGap(), kRampDownPs) << "a voice pass cut a ramp down short";
    EXPECT_LE(w.loudestRestart(), kRampFloorLevel) << "a restart stopped a voice above the ramp's floor";
    EXPECT_NEAR(first, expected, kRowToleranceSeconds) << "row 0 at speed " << w.rows[0].speed;
  }
}

// A minute of each module: the rows in the order of the format's walk, each starting within 12 ms
// of its tick time, counted from row 0 at floor(2T/5) ticks a second.
TEST(ReplayTiming, EveryRowStartsAtItsTickTimeForAMinute) {
  constexpr double kMinute = 60;
  for (const Module& m : modules()) {
    SCOPED_TRACE(m.name);
    auto r = play(m, 3900);
    const std::vector<ReplayWatch::Row>& rows = r->watch.rows;
    if (playerErrorCode() == 3 && !m.bytes.empty()) continue;  // it does not fit (see above)
    ASSERT_GT(rows.size(), 100u);
    double due = 0;
    size_t checked = 0;
    double worst = 0;
    for (size_t i = 0; i < rows.size() && seconds(rows[i].at - rows[0].at) < kMinute; ++i) {
      double at = seconds(rows[i].at - rows[0].at);
      worst = std::max(worst, std::abs(at - due));
      ASSERT_NEAR(at, due, kRowToleranceSeconds) << "row " << i << " (order " << rows[i].order << ", row " << rows[i].row << ")";
      due += rowSeconds(rows[i]);
      ++checked;
    }
    std::printf("%-22s %zu rows, the latest or earliest %.1f ms from its tick time\n", m.name.c_str(), checked, worst * 1e3);
    std::vector<WalkedRow> reference = walkS3mRows(m.bytes.empty() ? issueTune() : m.bytes, kMinute);
    ASSERT_GT(reference.size(), 100u);
    size_t n = std::min(checked, reference.size()) - 1;
    for (size_t i = 0; i < n; ++i)
      ASSERT_EQ((std::array<unsigned, 3>{rows[i].order, rows[i].pattern, rows[i].row}),
                (std::array<unsigned, 3>{reference[i].order, reference[i].pattern, reference[i].row}))
          << "row " << i << " at " << reference[i].seconds << " s";
  }
}

// The largest step between two output samples at a restart (the voice stopped, moved and started
// again, 0.2 ms either side) is no larger than the largest anywhere else in the same run: a restart
// is not heard as a click. (Further on, the new note's own attack is music, not a click.)
TEST(ReplayTiming, ARestartLeavesNoLargerStepThanTheMusicHasElsewhere) {
  auto r = play(Module{"the issue's tune", {}}, 1500, kKeysIntoMagazine, true);
  const ReplayWatch& w = r->watch;
  ASSERT_GT(w.restartFrames.size(), 50u);
  const size_t frames = w.output.size() / 2;
  std::vector<bool> nearRestart(frames, false);
  constexpr size_t kWindow = 8;  // 0.2 ms of output frames
  for (size_t f : w.restartFrames)
    for (size_t k = f >= kWindow ? f - kWindow : 0; k < std::min(frames, f + kWindow); ++k) nearRestart[k] = true;
  int atRestarts = 0, elsewhere = 0;
  for (size_t k = 1; k < frames; ++k)
    for (int side = 0; side < 2; ++side) {
      int step = std::abs(w.output[2 * k + side] - w.output[2 * (k - 1) + side]);
      (nearRestart[k] ? atRestarts : elsewhere) = std::max(nearRestart[k] ? atRestarts : elsewhere, step);
    }
  // And restart by restart: the median of their largest steps against that of as many stretches
  // of the same length elsewhere.
  auto largestStep = [&](size_t from, size_t to) {
    int most = 0;
    for (size_t k = std::max<size_t>(from, 1); k < std::min(frames, to); ++k)
      for (int side = 0; side < 2; ++side) most = std::max(most, std::abs(w.output[2 * k + side] - w.output[2 * (k - 1) + side]));
    return most;
  };
  std::vector<int> restarts, others;
  for (size_t f : w.restartFrames) restarts.push_back(largestStep(f >= kWindow ? f - kWindow : 0, f + kWindow));
  for (size_t f = 0; f + 2 * kWindow < frames; f += 2 * kWindow) {
    bool clear = true;
    for (size_t k = f; k < f + 2 * kWindow && clear; ++k) clear = !nearRestart[k];
    if (clear) others.push_back(largestStep(f, f + 2 * kWindow));
  }
  auto median = [](std::vector<int> v) {
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  std::printf("largest step: %d at a restart, %d elsewhere; medians %d and %d\n", atRestarts, elsewhere, median(restarts),
              median(others));
  EXPECT_GT(elsewhere, 0);
  EXPECT_LE(atRestarts, elsewhere);
  EXPECT_LE(median(restarts), median(others));
}

// The issue's tune from its first row to its loop, as --trace-rows writes it, against the golden
// trace: any change of the replay's timing shows as a difference.
TEST(ReplayTiming, TheTunesRowsAreTheGoldenTrace) {
  auto r = play(Module{"the issue's tune", {}}, 8400);
  std::string trace = kRowTraceHeader;
  for (const ReplayWatch::Row& row : r->watch.rows) trace += rowTraceLine(row.at, row.order, row.pattern, row.row);
  EXPECT_TRUE(matchesGolden("tests/golden/tune_rows.txt", trace));
}

// Ten minutes of a reader paging through texts (turns, entry steps, fades): the passes stay a
// ramp's time apart and every restart finds its voice at the floor, through every frame's masking.
TEST(ReplayTiming, TenMinutesOfPagingKeepThePassesApart) {
  std::string script = std::string(kKeysIntoMagazine) + " 400:Enter 480:Enter";
  const char* steps[] = {"Right", "Right", "Left", "Down", "Right", "Up", "Down", "Down"};
  uint64_t frame = 600;
  for (int i = 0; frame < 36'000; ++i, frame += 70) script += " " + std::to_string(frame) + ":" + steps[i % 8];
  auto r = play(Module{"the issue's tune", {}}, 36'100, script);
  const ReplayWatch& w = r->watch;
  ASSERT_EQ(r->run.outcome.how, RunOutcome::How::Ended) << r->run.outcome.message;
  ASSERT_GT(w.passGaps.size(), 29'000u) << "ten minutes of ticks at 50 a second";
  std::printf("%zu ticks, smallest gap %.3f ms, %zu restarts, loudest stopped %.1f dB\n", w.passGaps.size(),
              seconds(w.smallestPassGap()) * 1e3, w.restartLevels.size(), decibels(w.loudestRestart()));
  EXPECT_GE(w.smallestPassGap(), kRampDownPs);
  EXPECT_LE(w.loudestRestart(), kRampFloorLevel);
  double perSecond = static_cast<double>(w.interrupts.size()) / seconds(w.interrupts.back() - w.interrupts.front());
  EXPECT_NEAR(perSecond, 550.0, 0.55) << "the tempo arithmetic's 550 interrupts a second";
}

// A generated module of 16 channels and 16 patterns: 81,920 bytes of cells and volume columns by
// the loader's layouts, and 32 of names.
std::vector<uint8_t> eightyKilobyteModule() {
  playertest::S3mModule m;
  m.channelSettings = playertest::S3mModule::stereoChannels(16);
  playertest::S3mSample s;
  for (int i = 0; i < 64; ++i) s.data.push_back(static_cast<uint8_t>(i < 32 ? 0xC0 : 0x40));
  s.flags = 1;
  s.loopBegin = 0;
  s.loopEnd = 64;
  m.samples.push_back(s);
  for (int p = 0; p < 16; ++p) {
    m.orders.push_back(static_cast<uint8_t>(p));
    m.patterns.push_back({{0, p % 16, playertest::note(4, p % 12), 1, 40, 0, 0}});
  }
  return m.build();
}

struct MemoryCase {
  uint32_t conventionalKb;
  bool plays;
};
class PatternMemory : public testing::TestWithParam<MemoryCase> {};

TEST_P(PatternMemory, AModuleWhosePatternsNeedEightyThousandBytes) {
  const MemoryCase& c = GetParam();
  WatchedRun r;
  r.run.config = makeRunConfig(true);
  r.run.config.conventionalKb = c.conventionalKb;
  r.run.config.virtualFiles[image::kProgramFileNameText] = playertest::programFileWith(eightyKilobyteModule());
  r.watch.attach(r.run.config);
  r.run.options.frames = 1200;
  r.run.options.keys = keys(kKeysIntoMagazine);
  r.run.run();
  ASSERT_EQ(r.run.outcome.how, RunOutcome::How::Ended) << r.run.outcome.message;
  bool refused = r.run.machine->consoleText().find("Not enough memory!") != std::string::npos;
  if (c.plays) {
    EXPECT_FALSE(refused);
    EXPECT_EQ(playerErrorCode(), 0);
    ASSERT_GT(r.watch.rows.size(), 64u) << "it plays";
    EXPECT_EQ(r.watch.rows[64].order, 1u);
  } else {
    EXPECT_TRUE(refused);
    EXPECT_EQ(playerErrorCode(), 3);
    EXPECT_TRUE(r.watch.rows.empty()) << "nothing plays";
    // Everything the load took is back: one free block from the program's block to 640 KB.
    const Dos& dos = r.run.machine->dos();
    EXPECT_TRUE(dos.chainValid());
    EXPECT_EQ(dos.largestFree(), 0xA000 - (r.run.machine->pspSegment() + 0x77A1) - 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Machines, PatternMemory,
                         testing::Values(MemoryCase{634, true}, MemoryCase{600, false}, MemoryCase{560, false}),
                         [](const auto& info) { return std::to_string(info.param.conventionalKb) + "KB"; });

}  // namespace
