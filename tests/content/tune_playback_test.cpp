// The tune in the running magazine: started from the setup screen, it plays every order,
// comes back to the verse when the computed length has passed, and sounds without a silent gap
// and without reaching the card's output limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>

#include <unistd.h>

#include "tests/support/files.h"
#include "tests/support/run_magazine.h"
#include "content/diagnostics.h"
#include "content/tune/tune_build.h"
#include "content/tune/tune_source.h"

namespace {

struct RowRead {
  double seconds;
  unsigned order, pattern, row;
};

constexpr double kPicosecondsPerSecond = 1e12;
constexpr size_t kWavHeaderBytes = 44;
constexpr double kFramesPerSecond = 60;  // mode 12h, a little under 60 Hz: a margin, not a measure

TEST(TunePlayback, TheSongPlaysItsOrdersAndRepeatsAfterItsLength) {
  tune::Source source;
  tune::BuiltTune built;
  Diagnostics d;
  ASSERT_TRUE(tune::readSource(sourcePath("data"), source, d)) << shownErrors(d);
  ASSERT_TRUE(tune::buildTune(source, built, d)) << shownErrors(d);
  const double songSeconds = built.walk.secondsBeforeLoop;

  std::vector<RowRead> rows;
  const std::string wav = (std::filesystem::temp_directory_path() / ("tune_playback_" + std::to_string(::getpid()) + ".wav")).string();
  MagazineRun run;
  run.config = makeRunConfig();
  run.config.rowSink = [&](TimePs t, unsigned order, unsigned pattern, unsigned row) {
    rows.push_back({static_cast<double>(t) / kPicosecondsPerSecond, order, pattern, row});
  };
  run.options.keys = keys(kKeysIntoMagazine);
  run.options.frames = static_cast<uint64_t>((songSeconds + 12) * kFramesPerSecond);
  run.options.wavPath = wav;
  run.run();
  std::string error;
  ASSERT_TRUE(run.backend->finish(error)) << error;

  // The rows: from order 0, through every order, back to the loop's order and row.
  ASSERT_FALSE(rows.empty()) << "the replay read no rows";
  EXPECT_EQ(rows.front().order, 0u);
  EXPECT_EQ(rows.front().row, 0u);
  const auto loop = std::find_if(rows.begin() + 1, rows.end(), [&](const RowRead& r) {
    return r.order == static_cast<unsigned>(built.walk.loopOrder) && r.row == static_cast<unsigned>(built.walk.loopRow) && r.seconds > rows.front().seconds + 60;
  });
  ASSERT_NE(loop, rows.end()) << "the song did not come back to order " << built.walk.loopOrder;
  std::set<unsigned> orders;
  for (auto r = rows.begin(); r != loop; ++r) orders.insert(r->order);
  EXPECT_EQ(orders.size(), built.module.orders.size());
  const double played = loop->seconds - rows.front().seconds;
  EXPECT_NEAR(played, songSeconds, songSeconds * 0.005);
  EXPECT_GE(played, 120);
  EXPECT_EQ(static_cast<int>(loop - rows.begin()), built.walk.rowsBeforeLoop);

  // The sound: present in every second of the song, and nowhere at the output's limit.
  const std::vector<uint8_t> bytes = readBytes(wav);
  std::filesystem::remove(wav);
  ASSERT_GT(bytes.size(), kWavHeaderBytes);
  const int16_t* samples = reinterpret_cast<const int16_t*>(bytes.data() + kWavHeaderBytes);
  const size_t frames = (bytes.size() - kWavHeaderBytes) / 4;
  const double rateHz = 38587.5;
  int peak = 0;
  for (size_t i = 0; i < 2 * frames; ++i) peak = std::max(peak, std::abs(int(samples[i])));
  // Mixed to a listener's level: the loudest moment near -3 dBFS, and no sample at the limit.
  const double peakDb = 20 * std::log10(peak / 32768.0);
  EXPECT_LT(peak, 32767) << "clipped";
  EXPECT_GT(peakDb, -4.5);
  EXPECT_LT(peakDb, -2.0);
  int atLimit = 0;
  for (size_t i = 0; i < 2 * frames; ++i) atLimit += samples[i] == 32767 || samples[i] == -32768;
  EXPECT_EQ(atLimit, 0);
  const size_t first = static_cast<size_t>((rows.front().seconds + 0.5) * rateHz);
  const size_t last = std::min(frames, static_cast<size_t>(loop->seconds * rateHz));
  for (size_t from = first; from + static_cast<size_t>(rateHz) <= last; from += static_cast<size_t>(rateHz)) {
    double sum = 0;
    for (size_t f = from; f < from + static_cast<size_t>(rateHz); ++f) sum += double(samples[2 * f]) * samples[2 * f] + double(samples[2 * f + 1]) * samples[2 * f + 1];
    const double rms = std::sqrt(sum / (2 * rateHz));
    EXPECT_GT(rms, peak / 100.0) << "second " << (from - first) / rateHz << " of the song is nearly silent";
  }
}

}  // namespace
