// The tune's levels, rendered by the offline sanity mixer: the card adds its voices without a
// limiter, so the loudest moment of the song must stay below the card's limit (3.2 voices of a
// full-scale sample at the loudest volume, -2 dBFS there) while reaching a listener's level; and
// no stretch of the song falls silent. The program's own output is checked in tune_playback_test.
#include <gtest/gtest.h>

#include <cmath>

#include "content/diagnostics.h"
#include "content/tune/tune_build.h"
#include "content/tune/level_check.h"
#include "content/tune/tune_source.h"

namespace {

tune::BuiltTune issueTune() {
  tune::Source source;
  tune::BuiltTune built;
  Diagnostics d;
  EXPECT_TRUE(tune::readSource(std::string(QUOVEL_SOURCE_DIR) + "/data", source, d)) << shownErrors(d);
  EXPECT_TRUE(tune::buildTune(source, built, d)) << shownErrors(d);
  return built;
}

// One looped square of +-127, one note at a given volume on a left (pan 4) channel.
s3m::Module oneVoice(uint8_t volume) {
  s3m::Module m;
  m.title = "One voice";
  m.channelCount = 1;
  m.channelSettings.fill(s3m::kChannelUnused);
  m.channelSettings[0] = 0;
  m.orders = {0};
  s3m::Sample s;
  s.name = "Square";
  for (int i = 0; i < 64; ++i) s.data.push_back(i % 32 < 16 ? 0xFF : 0x01);
  s.loop = true;
  s.loopBegin = 32;
  s.loopEnd = 64;
  s.volume = volume;
  m.samples.push_back(s);
  m.patterns.push_back({std::vector<s3m::Cell>(64)});
  m.patterns[0].cells[0] = {0x40, 1, s3m::kNoVolume, 0, 0};
  return m;
}

TEST(TuneLevels, TheMixerReadsVolumeAndPanAsTheCardDoes) {
  // Volume 63 is the card word F750h, level F75h; pan 4 takes 57 from it on the left and 244
  // (the attenuation of position 11) on the right; gain = (1 + mantissa / 256) x 2^(exponent - 16)
  // on a full-scale 16-bit sample.
  struct Case {
    uint8_t volume;
    double left, right;
  } cases[] = {
      {63, 127 * 256 * (1 + 60 / 256.0) / 2, 127 * 256 * (1 + 129 / 256.0) / 4},  // F75h - 57, F75h - 244
      {32, 127 * 256 * (1 + 67 / 256.0) / 4, 127 * 256 * (1 + 136 / 256.0) / 8},  // E7Ch - 57, E7Ch - 244
  };
  for (const Case& c : cases) {
    std::vector<int16_t> out;
    const tune::TuneLevels lv = tune::measureLevels(oneVoice(c.volume), 0.5, &out);
    int left = 0, right = 0;
    for (size_t i = 0; i < out.size(); i += 2) {
      left = std::max(left, std::abs(int(out[i])));
      right = std::max(right, std::abs(int(out[i + 1])));
    }
    EXPECT_NEAR(left, c.left, 2) << int(c.volume);
    EXPECT_NEAR(right, c.right, 2) << int(c.volume);
    EXPECT_EQ(lv.peak, left);
  }
}

TEST(TuneLevels, TheSongNeverClipsAndNeverFallsSilent) {
  const tune::BuiltTune t = issueTune();
  // The whole song and the first seconds after its jump back.
  const tune::TuneLevels lv = tune::measureLevels(t.module, t.walk.secondsBeforeLoop + 8);
  // One voice of a full-scale sample at the loudest volume comes to about 32,300 here and to a
  // quarter of the output range on the card: the whole mix, near -3 dBFS on the card, stays below
  // 3.2 such voices (-2 dBFS there).
  EXPECT_LE(lv.peak, 3.2 * 32300) << lv.peak / 32300.0 << " voices";
  EXPECT_GE(lv.peak, 2.3 * 32300) << lv.peak / 32300.0 << " voices: too quiet";
  // Loud enough to be music: no second quieter than -24 dB of that, and a body of sound.
  for (size_t s = 0; s < lv.peakPerSecond.size(); ++s) EXPECT_GT(lv.peakPerSecond[s], 2000) << "second " << s;
  EXPECT_GT(lv.rmsLeft, 1500);
  EXPECT_GT(lv.rmsRight, 1500);
}

TEST(TuneLevels, TheCheckFindsAMixThatWouldClip) {
  tune::BuiltTune t = issueTune();
  for (s3m::Sample& s : t.module.samples) s.volume = 64;
  for (s3m::Pattern& p : t.module.patterns)
    for (s3m::Cell& c : p.cells)
      if (c.volume != s3m::kNoVolume) c.volume = 64;
  const tune::TuneLevels lv = tune::measureLevels(t.module, 40);
  EXPECT_GT(lv.clippedSamples, 0);
}

}  // namespace
