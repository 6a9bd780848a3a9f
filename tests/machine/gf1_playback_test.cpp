// How a GF1 voice moves through sample memory: pitch from the frequency control, looping, the stop
// at the end address with the byte after the last one heard through interpolation, and the
// backward and bidirectional modes.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/machine/gf1_card_ports.h"

using gf1test::CardPorts;

namespace {
constexpr double kFramesPerSecond = 617'400.0 / 16;

struct Playback : ::testing::Test {
  BareMachine bare;
  CardPorts card;
  std::vector<int16_t> out;
  Playback() {
    card.bringUp(16);
    bare.machine.gf1().captureOutput(&out);
  }
  ~Playback() override { bare.machine.gf1().captureOutput(nullptr); }
  void runFor(TimePs span) {
    bare.runUntil(bare.machine.now() + span);
    bare.machine.gf1().catchUp(bare.machine.now());
  }
  // A 64-byte loop of a square wave: +100 for 32 bytes, -100 for 32.
  void squareLoopAt(uint32_t address) {
    std::vector<int> bytes(65);
    for (int i = 0; i < 65; ++i) bytes[i] = (i % 64) < 32 ? 100 : -100;
    card.pokeBytes(address, bytes);
  }
  static int signChanges(const std::vector<int16_t>& v, size_t fromFrame) {
    int changes = 0;
    int last = 0;
    for (size_t f = fromFrame; f < v.size() / 2; ++f) {
      int s = v[2 * f] > 0 ? 1 : v[2 * f] < 0 ? -1 : 0;
      if (s && last && s != last) ++changes;
      if (s) last = s;
    }
    return changes;
  }
};

struct PitchCase {
  uint16_t frequency;
  double samplesPerFrame;
};

class Gf1Pitch : public Playback, public ::testing::WithParamInterface<PitchCase> {};

// The voice advances frequency / 1024 samples a frame, so a 64-byte loop sounds at
// 38,587.5 * frequency / 65,536 Hz with 16 voices.
TEST_P(Gf1Pitch, ALoopRepeatsAtTheRateTheFrequencyControlGives) {
  const PitchCase& c = GetParam();
  squareLoopAt(0x2000);
  card.startVoice(0, {.start = 0x2000, .end = 0x2040, .position = 0x2000, .frequency = c.frequency,
                      .control = 0x08});
  size_t from = out.size() / 2;
  runFor(kPsPerSecond);
  double seconds = static_cast<double>(out.size() / 2 - from) / kFramesPerSecond;
  double cycles = signChanges(out, from) / 2.0;
  double expected = kFramesPerSecond * c.samplesPerFrame / 64.0 * seconds;
  EXPECT_NEAR(cycles, expected, 1.0) << "frequency " << c.frequency;
}

INSTANTIATE_TEST_SUITE_P(FrequencyControls, Gf1Pitch,
                         ::testing::Values(PitchCase{0x0400, 1.0}, PitchCase{0x00DE, 222 / 1024.0},
                                           PitchCase{0x1000, 4.0}, PitchCase{0x0155, 0x154 / 1024.0},
                                           PitchCase{0x2000, 8.0}));

TEST_F(Playback, PositionAdvancesByTheStepOnEveryMixedFrame) {
  card.pokeBytes(0x10000, std::vector<int>(4096, 20));
  card.startVoice(3, {.start = 0x10000, .end = 0x10FFF, .position = 0x10000, .frequency = 0x0157});
  card.select(3);
  uint32_t p0 = card.position();
  int64_t f0 = gf1test::framesIn(out);
  runFor(3 * kPsPerMs);
  uint32_t p1 = card.position();
  int64_t frames = gf1test::framesIn(out) - f0;
  ASSERT_GT(frames, 100);
  EXPECT_EQ(p1 - p0, static_cast<uint32_t>(frames * (0x0157 >> 1)));  // bit 0 of 01h is not used
}

TEST_F(Playback, ALoopingVoiceStaysBetweenItsStartAndEnd) {
  squareLoopAt(0x3000);
  card.startVoice(5, {.start = 0x3010, .end = 0x3030, .position = 0x3000, .frequency = 0x0B00, .control = 0x08});
  card.select(5);
  for (int i = 0; i < 200; ++i) {
    runFor(37 * kPsPerUs);
    uint32_t p = card.position();
    if (i > 2) {
      ASSERT_GE(p, 0x3010u * 512) << i;
      ASSERT_LT(p, 0x3030u * 512) << i;
    }
    ASSERT_FALSE(card.read8(gf1::reg::kRead | gf1::reg::kVoiceControl) & 0x01) << "a looping voice never stops";
  }
}

// Sample memory written while a voice plays is heard from the moment it was written: the frames
// before it were mixed from the memory as it was, however long ago the card was last caught up
// (the machine leaves the mix behind for a write to memory only while no voice plays or ramps).
TEST_F(Playback, SampleMemoryWrittenUnderAPlayingVoiceChangesOnlyTheFramesAfterIt) {
  std::vector<int> high(65, 100), low(65, -100);
  card.pokeBytes(0x4000, high);
  card.startVoice(2, {.start = 0x4000, .end = 0x4040, .position = 0x4000, .frequency = 0x0400, .control = 0x08});
  runFor(2 * kPsPerMs);
  const size_t caughtUp = out.size() / 2;
  bare.runUntil(bare.machine.now() + kPsPerMs);  // about 38 frames due, none mixed yet
  card.pokeBytes(0x4000, low);
  runFor(2 * kPsPerMs);
  const size_t written = caughtUp + 36;  // frames that ended before the first write, at least
  ASSERT_GT(out.size() / 2, written + 60);
  for (size_t f = caughtUp; f < written; ++f) ASSERT_GT(out[2 * f], 0) << "frame " << f << " is from before the write";
  for (size_t f = out.size() / 2 - 40; f < out.size() / 2; ++f) ASSERT_LT(out[2 * f], 0) << "frame " << f;
}

// A voice without a loop stops once its position reaches the end address (>=); the byte at
// the end address is heard only through the interpolation after the last byte, as the player's
// extra byte expects.
TEST_F(Playback, AVoiceStopsAtItsEndAndReadsTheByteAfterTheLastThroughInterpolation) {
  std::vector<int> bytes(9, 64);
  bytes[8] = 0;
  bytes.push_back(64);  // the extra byte, at the end address
  card.pokeBytes(0x4000, bytes);
  size_t from = out.size() / 2;
  card.startVoice(1, {.start = 0x4000, .end = 0x4009, .position = 0x4000, .frequency = 0x0100});  // 1/4 a frame
  runFor(3 * kPsPerMs);
  std::vector<int> left;
  size_t first = from;
  while (first < out.size() / 2 && out[2 * first] == 0) ++first;
  ASSERT_LT(first, out.size() / 2) << "the voice never sounded";
  for (size_t f = first; f < first + 40; ++f) left.push_back(out[2 * f]);
  int v = left[0];
  ASSERT_GT(v, 900);
  for (int f = 0; f < 29; ++f) EXPECT_EQ(left[f], v) << f;  // positions 0 .. 7.0
  const double tail[] = {0.75, 0.5, 0.25, 0.0, 0.25, 0.5, 0.75};  // 7.25 .. 8.75, toward the extra byte
  for (int k = 0; k < 7; ++k) EXPECT_NEAR(left[29 + k], v * tail[k], 1.0) << 29 + k;
  for (int f = 36; f < 40; ++f) EXPECT_EQ(left[f], 0) << "position 9.0 is the end: not heard";
  for (size_t f = from; f < out.size() / 2; ++f) ASSERT_EQ(out[2 * f + 1], 0) << "pan 0 is full left";
  card.select(1);
  EXPECT_EQ(card.read8(gf1::reg::kRead | gf1::reg::kVoiceControl) & 0x01, 0x01) << "stopped";
  EXPECT_EQ(card.position(), 0x4009u * 512) << "clamped to the end";
}

TEST_F(Playback, ABackwardVoiceStopsAtItsStart) {
  card.pokeBytes(0x5000, std::vector<int>(64, 30));
  card.startVoice(2, {.start = 0x5008, .end = 0x5030, .position = 0x5020, .frequency = 0x0800, .control = 0x40});
  runFor(2 * kPsPerMs);
  card.select(2);
  EXPECT_EQ(card.read8(gf1::reg::kRead | gf1::reg::kVoiceControl) & 0x41, 0x41) << "stopped, still going down";
  EXPECT_EQ(card.position(), 0x5008u * 512);
}

TEST_F(Playback, ABidirectionalLoopTurnsAtBothEnds) {
  card.pokeBytes(0x6000, std::vector<int>(64, 30));
  card.startVoice(4, {.start = 0x6010, .end = 0x6020, .position = 0x6010, .frequency = 0x0C00, .control = 0x18});
  card.select(4);
  int up = 0, down = 0;
  for (int i = 0; i < 300; ++i) {
    runFor(29 * kPsPerUs);
    uint32_t p = card.position();
    ASSERT_GE(p, 0x6010u * 512);
    ASSERT_LE(p, 0x6020u * 512);
    (card.read8(gf1::reg::kRead | gf1::reg::kVoiceControl) & 0x40 ? down : up)++;
  }
  EXPECT_GT(up, 50);
  EXPECT_GT(down, 50);
}

TEST_F(Playback, AVoiceBeyondTheActiveCountIsNotServed) {
  card.pokeBytes(0x7000, std::vector<int>(256, 50));
  card.startVoice(20, {.start = 0x7000, .end = 0x70F0, .position = 0x7000, .control = 0x08});
  card.select(20);
  uint32_t p0 = card.position();
  runFor(kPsPerMs);
  EXPECT_EQ(card.position(), p0) << "16 active voices: voice 20 stands still";
  card.write8(gf1::reg::kActiveVoices, 0xDF);  // 32 voices
  card.select(20);
  runFor(kPsPerMs);
  EXPECT_NE(card.position(), p0);
}
}  // namespace
