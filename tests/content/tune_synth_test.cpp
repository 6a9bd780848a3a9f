// The instruments' samples: loops that repeat seamlessly (also as the magazine's replay plays them,
// one byte early), the pitch the cycle gives, the peak asked for, and percussion that is the same
// every time and ends in silence.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "content/tune/tune_synth.h"

namespace {

tune::InstrumentDef tonal(tune::Wave wave, int cycle, int loopCycles) {
  tune::InstrumentDef d;
  d.number = 1;
  d.name = "Test tone";
  d.cycleSamples = cycle;
  d.oscillators.push_back({});
  d.oscillators.back().wave = wave;
  d.loopCycles = loopCycles;
  d.peak = 0.8;
  return d;
}

int largestDeviation(const std::vector<uint8_t>& d, size_t from = 0, size_t to = SIZE_MAX) {
  int m = 0;
  for (size_t i = from; i < std::min(to, d.size()); ++i) m = std::max(m, std::abs(int(d[i]) - 0x80));
  return m;
}

// Rising crossings of the middle into bytes from..to-1: the cycles a stretch of a sine holds.
int risingCrossings(const std::vector<uint8_t>& d, size_t from, size_t to) {
  int n = 0;
  for (size_t i = from; i < to; ++i)
    if (d[i - 1] < 0x80 && d[i] >= 0x80) ++n;
  return n;
}

struct LoopCase {
  const char* what;
  tune::InstrumentDef def;
};

std::vector<LoopCase> loopCases() {
  std::vector<LoopCase> cases;
  cases.push_back({"plain saw", tonal(tune::Wave::Saw, 32, 4)});
  tune::InstrumentDef swept = tonal(tune::Wave::Square, 32, 16);
  swept.hasBright = true;
  swept.brightHarmonics = {12, 3, 0.2};
  swept.envelope = {0.01, 0.3, 0.6};
  cases.push_back({"swept square with envelope", swept});
  tune::InstrumentDef detuned = tonal(tune::Wave::Saw, 32, 64);
  detuned.oscillators.push_back(detuned.oscillators[0]);
  detuned.oscillators.back().detuneCycles = 1;
  detuned.oscillators.push_back(detuned.oscillators[0]);
  detuned.oscillators.back().wave = tune::Wave::Triangle;
  detuned.oscillators.back().detuneCycles = -3;
  detuned.envelope = {0.4, 0, 1};
  cases.push_back({"three detuned oscillators", detuned});
  tune::InstrumentDef fm = tonal(tune::Wave::Fm, 24, 8);
  fm.oscillators[0].fmRatio = 3;
  fm.oscillators[0].fmIndex = {3, 0.5, 0.25};
  fm.rateHz = 12000;
  cases.push_back({"fm with a falling index", fm});
  return cases;
}

TEST(TuneSynth, LoopsRepeatSeamlessly) {
  for (const LoopCase& c : loopCases()) {
    SCOPED_TRACE(c.what);
    const s3m::Sample s = tune::synthesize(c.def);
    ASSERT_TRUE(s.loop);
    const uint32_t b = s.loopBegin, e = s.loopEnd;
    EXPECT_EQ(e, s.data.size()) << "the sample ends with its loop";
    EXPECT_EQ(e - b, static_cast<uint32_t>(c.def.loopCycles * c.def.cycleSamples));
    EXPECT_EQ(b % static_cast<uint32_t>(c.def.cycleSamples), 0u) << "the loop begins on a cycle";
    // The bytes just before the loop are those at its end: wherever the loop is entered from,
    // the next byte is the one that follows in the steady wave. This holds the replay's loop
    // (from b - 1 to e - 1) as seamless as the module's own (b to e).
    for (uint32_t k = 1; k <= 2; ++k) EXPECT_EQ(s.data[b - k], s.data[e - k]) << "byte " << b - k;
    EXPECT_NE(largestDeviation(s.data, b, e), 0) << "the loop is not silent";
  }
}

TEST(TuneSynth, GlidesSettleBeforeTheLoop) {
  tune::InstrumentDef d = tonal(tune::Wave::Saw, 32, 2);
  d.envelope = {0.05, 0.25, 0.5};
  d.hasBright = true;
  d.brightHarmonics = {10, 2, 0.4};
  const s3m::Sample s = tune::synthesize(d);
  // 0.4 s at 8,363 Hz is 3,346 samples; the loop starts on the first cycle after that with two
  // settled bytes before it.
  EXPECT_GE(s.loopBegin, 3346u + 2);
  EXPECT_LT(s.loopBegin, 3346u + 2 + 32);
  // The steady wave repeats every cycle from the two settled bytes before the loop on.
  for (uint32_t i = s.loopBegin - 2; i + 32 < s.data.size(); ++i) ASSERT_EQ(s.data[i], s.data[i + 32]) << i;
  // The attack is louder than the sustain at half level.
  EXPECT_GT(largestDeviation(s.data, 0, 1000), largestDeviation(s.data, s.loopBegin) * 3 / 2);
}

TEST(TuneSynth, TheCycleSetsThePitch) {
  // A sine of 32 samples a cycle at 8,363 Hz: C-4 (played at the C2 speed) sounds 261 Hz, and a
  // detuned second oscillator beats d times over the loop without moving the pitch.
  tune::InstrumentDef d = tonal(tune::Wave::Sine, 32, 100);
  const s3m::Sample s = tune::synthesize(d);
  EXPECT_EQ(risingCrossings(s.data, s.loopBegin, s.loopEnd), 100);
  EXPECT_EQ(s.c2SpeedHz, 8363u);
  tune::InstrumentDef fast = tonal(tune::Wave::Sine, 20, 50);
  const s3m::Sample f = tune::synthesize(fast);
  EXPECT_EQ(risingCrossings(f.data, f.loopBegin, f.loopEnd), 50);
  tune::InstrumentDef detuned = tonal(tune::Wave::Sine, 32, 100);
  detuned.oscillators[0].detuneCycles = 3;
  const s3m::Sample t = tune::synthesize(detuned);
  EXPECT_EQ(risingCrossings(t.data, t.loopBegin, t.loopEnd), 103);
}

TEST(TuneSynth, ThePeakIsTheOneAskedFor) {
  for (double peak : {0.25, 0.5, 0.7, 1.0}) {
    tune::InstrumentDef d = tonal(tune::Wave::Square, 32, 8);
    d.peak = peak;
    EXPECT_EQ(largestDeviation(tune::synthesize(d).data), static_cast<int>(std::lround(peak * 127))) << peak;
    tune::InstrumentDef drum;
    drum.number = 2;
    drum.name = "Drum";
    drum.rateHz = 16726;
    drum.lengthSeconds = 0.2;
    drum.noises.push_back({});
    drum.tones.push_back({tune::Wave::Sine, {120, 50, 0.05}, 0.2, 1});
    drum.peak = peak;
    EXPECT_EQ(largestDeviation(tune::synthesize(drum).data), static_cast<int>(std::lround(peak * 127))) << peak;
  }
}

TEST(TuneSynth, PercussionIsRepeatableAndEndsInSilence) {
  tune::InstrumentDef d;
  d.number = 3;
  d.name = "Snare";
  d.rateHz = 16726;
  d.lengthSeconds = 0.3;
  d.tones.push_back({tune::Wave::Sine, {230, 180, 0.03}, 0.12, 0.55});
  d.noises.push_back({0.9, 0, 0.24, 900, 9000});
  const s3m::Sample a = tune::synthesize(d), b = tune::synthesize(d);
  EXPECT_EQ(a.data, b.data);
  EXPECT_FALSE(a.loop);
  EXPECT_EQ(a.data.size(), static_cast<size_t>(0.3 * 16726 + 0.5));
  EXPECT_EQ(a.c2SpeedHz, 16726u);
  EXPECT_EQ(a.data.back(), 0x80) << "faded out to silence";
  EXPECT_LE(largestDeviation(a.data, a.data.size() - 100), 2);
  // Another instrument number draws other noise.
  d.number = 4;
  EXPECT_NE(tune::synthesize(d).data, a.data);
  // A high-pass noise has no sustained offset: its mean stays near the middle.
  long sum = 0;
  for (uint8_t v : a.data) sum += int(v) - 0x80;
  EXPECT_LT(std::abs(sum) / static_cast<long>(a.data.size()), 2);
}

}  // namespace
