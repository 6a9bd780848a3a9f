// What a GF1 voice sounds like at a given volume and pan, how its volume ramps move, the mute of
// the line out and the DAC, the output rate the active voices give, and the mixer's headroom.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/machine/gf1_card_ports.h"

using gf1test::CardPorts;

namespace {
struct Mixer : ::testing::Test {
  BareMachine bare;
  CardPorts card;
  std::vector<int16_t> out;
  Mixer() {
    card.bringUp(16);
    card.pokeBytes(0x8000, std::vector<int>(64, 127));  // a constant full-scale loop
    bare.machine.gf1().captureOutput(&out);
  }
  ~Mixer() override { bare.machine.gf1().captureOutput(nullptr); }
  void runFor(TimePs span) {
    bare.runUntil(bare.machine.now() + span);
    bare.machine.gf1().catchUp(bare.machine.now());
  }
  void playConstant(int voice, uint16_t volume, uint8_t pan) {
    card.startVoice(voice, {.start = 0x8000, .end = 0x8030, .position = 0x8000, .volume = volume, .pan = pan,
                            .control = 0x08});
  }
  // The last frame's left and right values.
  std::pair<int, int> lastFrame() const { return {out[out.size() - 2], out[out.size() - 1]}; }
};

// The level's gain by the exponent/mantissa law, in dB below full scale.
double lawDb(int level) {
  if (level <= 0) return -INFINITY;
  int e = level >> 8, m = level & 0xFF;
  return 20 * std::log10((1 + m / 256.0) * std::pow(2.0, e - 16));
}
constexpr double kFullScaleVoice = 32767.0 / 4 * 127 / 128;  // one voice of +127 at gain 1
constexpr int kVoicesToFullScale = 4;

struct VolumeCase {
  uint16_t word;
  double db;  // the exponent/mantissa law's value
};
class Gf1Volume : public Mixer, public ::testing::WithParamInterface<VolumeCase> {};

// Four voices at one volume word give 20 log10 of the law's gain, to a tenth of a dB (the
// quietest word to a third: it is a few LSB).
TEST_P(Gf1Volume, LevelFollowsTheExponentMantissaLaw) {
  const VolumeCase& c = GetParam();
  for (int v = 0; v < kVoicesToFullScale; ++v) playConstant(v, c.word, 0);
  runFor(kPsPerMs);
  auto [left, right] = lastFrame();
  EXPECT_EQ(right, 0);
  double db = 20 * std::log10(left / (kVoicesToFullScale * kFullScaleVoice));
  EXPECT_NEAR(db, c.db, c.db < -40 ? 0.35 : 0.1) << std::hex << c.word;
  EXPECT_NEAR(lawDb(c.word >> 4), c.db, 0.05);
}

INSTANTIATE_TEST_SUITE_P(PlayerWords, Gf1Volume,
                         ::testing::Values(VolumeCase{0x57D0, -62.8}, VolumeCase{0xC3D0, -22.2},
                                           VolumeCase{0xE7C0, -8.6}, VolumeCase{0xF750, -2.75},
                                           VolumeCase{0xFFD0, -0.05}));

TEST_F(Mixer, LevelZeroIsSilence) {
  playConstant(0, 0x0000, 7);
  playConstant(1, 0x000F, 7);  // bits 3-0 are not part of the level
  runFor(kPsPerMs);
  EXPECT_EQ(lastFrame(), std::make_pair(0, 0));
}

// Pan p lowers the level by T[p] on the left and T[15 - p] on the right (the card's attenuation table)
// before the gain is taken; the ends turn one side off.
TEST_F(Mixer, PanAttenuatesEachSideByTheTable) {
  const int table[16] = {0, 13, 26, 41, 57, 75, 94, 116, 141, 169, 203, 244, 297, 372, 500, 4095};
  const int level = 0xF75;
  int previousLeft = INT32_MAX;
  for (int p = 0; p < 16; ++p) {
    for (int v = 0; v < kVoicesToFullScale; ++v) playConstant(v, static_cast<uint16_t>(level << 4), static_cast<uint8_t>(p));
    runFor(300 * kPsPerUs);
    auto [left, right] = lastFrame();
    double full = kVoicesToFullScale * kFullScaleVoice;
    if (p == 15) EXPECT_EQ(left, 0);
    else EXPECT_NEAR(20 * std::log10(left / full), lawDb(level - table[p]), 0.05) << "pan " << p;
    if (p == 0) EXPECT_EQ(right, 0);
    else EXPECT_NEAR(20 * std::log10(right / full), lawDb(level - table[15 - p]), 0.05) << "pan " << p;
    EXPECT_LT(left, previousLeft);
    previousLeft = left;
  }
}

TEST_F(Mixer, FourVoicesAtFullVolumeReachFullScaleAndMoreSaturate) {
  for (int v = 0; v < kVoicesToFullScale; ++v) playConstant(v, 0xFFF0, 0);
  runFor(kPsPerMs);
  EXPECT_GE(lastFrame().first, 32000);
  card.bringUp(32);
  for (int v = 0; v < 32; ++v) playConstant(v, 0xFFF0, 0);
  runFor(kPsPerMs);
  EXPECT_EQ(lastFrame().first, 32767) << "32 voices saturate";
  card.pokeBytes(0x8000, std::vector<int>(64, -128));
  runFor(kPsPerMs);
  EXPECT_EQ(lastFrame().first, -32768);
}

TEST_F(Mixer, LineOutOffAndDacOffMuteTheOutputWhileTheVoicesPlayOn) {
  playConstant(0, 0xFFF0, 0);
  runFor(kPsPerMs);
  ASSERT_GT(lastFrame().first, 1000);
  card.select(0);
  uint32_t p0 = card.position();
  card.out(gf1::port::kMixControl, 0x0B);  // line out off
  size_t from = out.size();
  runFor(kPsPerMs);
  for (size_t i = from; i < out.size(); ++i) ASSERT_EQ(out[i], 0);
  card.select(0);
  EXPECT_NE(card.position(), p0) << "the voice moves on while muted";
  card.out(gf1::port::kMixControl, 0x09);
  runFor(kPsPerMs);
  EXPECT_GT(lastFrame().first, 1000);
  card.write8(gf1::reg::kReset, 0x01);  // running, DAC off
  runFor(kPsPerMs);
  EXPECT_EQ(lastFrame().first, 0);
  card.write8(gf1::reg::kReset, 0x03);
  runFor(kPsPerMs);
  EXPECT_GT(lastFrame().first, 1000);
}

struct RampCase {
  uint8_t rate;
  int framesPerStep;
};
class Gf1Ramp : public Mixer, public ::testing::WithParamInterface<RampCase> {};

// A ramp adds the rate's increment (bits 5-0) every 1, 8, 64 or 512 frames (bits 7-6) and
// stops at its bound: from level 0 to bound F0h (3,840) it takes ceil(3840 / increment) steps.
TEST_P(Gf1Ramp, RisingRampTakesItsStepsAtItsRate) {
  const RampCase& c = GetParam();
  card.select(6);
  card.write8(gf1::reg::kVolumeControl, 0x03);
  card.write16(gf1::reg::kCurrentVolume, 0x0000);
  card.write8(gf1::reg::kRampRate, c.rate);
  card.write8(gf1::reg::kRampStart, 0x10);
  card.write8(gf1::reg::kRampEnd, 0xF0);
  card.write8(gf1::reg::kVolumeControl, 0x00);  // start rising
  int64_t f0 = gf1test::framesIn(out);
  int inc = c.rate & 0x3F;
  int64_t expected = (3840 + inc - 1) / inc * static_cast<int64_t>(c.framesPerStep);
  for (;;) {
    bare.runUntil(bare.machine.now() + 10 * kPsPerUs);  // less than a frame between looks
    if (card.read8(gf1::reg::kRead | gf1::reg::kVolumeControl) & 0x01) break;
    ASSERT_LT(gf1test::framesIn(out) - f0, expected + 10) << "the ramp did not stop";
  }
  EXPECT_EQ(gf1test::framesIn(out) - f0, expected);
  EXPECT_EQ(card.read16(gf1::reg::kRead | gf1::reg::kCurrentVolume), 0xF000) << "clamped to the end bound";
}

INSTANTIATE_TEST_SUITE_P(RateBytes, Gf1Ramp,
                         ::testing::Values(RampCase{0x3F, 1}, RampCase{0x01, 1}, RampCase{0x50, 8},
                                           RampCase{0xBF, 64}, RampCase{0xFF, 512}));

TEST_F(Mixer, PlayerRampOfThreeFhCoversTheWholeRangeInUnderTwoMilliseconds) {
  card.select(0);
  card.write16(gf1::reg::kCurrentVolume, 0xFFD0);
  card.write8(gf1::reg::kRampRate, 0x3F);
  card.write8(gf1::reg::kRampStart, 0x57);
  card.write8(gf1::reg::kRampEnd, 0xFF);
  card.write8(gf1::reg::kVolumeControl, 0x40);  // falling, toward 57h
  runFor(1690 * kPsPerUs);
  EXPECT_EQ(card.read8(gf1::reg::kRead | gf1::reg::kVolumeControl) & 0x01, 0x01);
  EXPECT_EQ(card.read16(gf1::reg::kRead | gf1::reg::kCurrentVolume), 0x5700);
}

// The compare-and-clamp after each step: a falling ramp started below its start bound jumps
// up to it, a rising one started above its end bound jumps down to it, at the first step.
TEST_F(Mixer, RampStartedBeyondItsBoundJumpsToIt) {
  struct {
    uint16_t volume;
    uint8_t control;
    uint16_t expected;
  } cases[] = {{0x2000, 0x40, 0x8000}, {0xF000, 0x00, 0xC000}};
  for (const auto& c : cases) {
    card.select(9);
    card.write8(gf1::reg::kVolumeControl, 0x03);
    card.write16(gf1::reg::kCurrentVolume, c.volume);
    card.write8(gf1::reg::kRampRate, 0x01);
    card.write8(gf1::reg::kRampStart, 0x80);
    card.write8(gf1::reg::kRampEnd, 0xC0);
    card.write8(gf1::reg::kVolumeControl, c.control);
    runFor(60 * kPsPerUs);  // two frames
    EXPECT_EQ(card.read16(gf1::reg::kRead | gf1::reg::kCurrentVolume), c.expected);
    EXPECT_EQ(card.read8(gf1::reg::kRead | gf1::reg::kVolumeControl) & 0x01, 0x01);
  }
}

TEST_F(Mixer, AStoppedRampHoldsTheVolume) {
  card.select(2);
  card.write16(gf1::reg::kCurrentVolume, 0x8880);
  card.write8(gf1::reg::kRampRate, 0x3F);
  card.write8(gf1::reg::kVolumeControl, 0x03);
  runFor(kPsPerMs);
  EXPECT_EQ(card.read16(gf1::reg::kRead | gf1::reg::kCurrentVolume), 0x8880);
}

struct RateCase {
  uint8_t activeVoices;
  int64_t framesInTwoSeconds;
};
class Gf1OutputRate : public ::testing::TestWithParam<RateCase> {};

// 617,400 / N frames a second, N = bits 4-0 + 1, at least 14.
TEST_P(Gf1OutputRate, FramesASecondFollowTheActiveVoices) {
  BareMachine bare;
  CardPorts card;
  card.bringUp(16);
  card.write8(gf1::reg::kActiveVoices, GetParam().activeVoices);
  std::vector<int16_t> out;
  bare.machine.gf1().captureOutput(&out);
  bare.machine.gf1().catchUp(bare.machine.now());
  TimePs t0 = bare.machine.now();
  size_t f0 = out.size() / 2;
  bare.runUntil(t0 + 2 * kPsPerSecond);
  bare.machine.gf1().catchUp(bare.machine.now());
  EXPECT_NEAR(static_cast<double>(out.size() / 2 - f0), GetParam().framesInTwoSeconds, 1.0);
  int voices = std::max(14, (GetParam().activeVoices & 0x1F) + 1);
  EXPECT_EQ(bare.machine.gf1().outputRateDen(), voices);
  EXPECT_EQ(bare.machine.gf1().outputRateNum(), 617'400);
  EXPECT_EQ(card.read8(gf1::reg::kRead | gf1::reg::kActiveVoices), 0xE0 | (GetParam().activeVoices & 0x1F));
  bare.machine.gf1().captureOutput(nullptr);
}

INSTANTIATE_TEST_SUITE_P(ActiveVoices, Gf1OutputRate,
                         ::testing::Values(RateCase{0xCF, 77'175}, RateCase{0xCD, 88'200}, RateCase{0xDF, 38'588},
                                           RateCase{0xD3, 61'740}, RateCase{0xC3, 88'200}));
}  // namespace
