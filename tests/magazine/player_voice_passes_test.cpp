// What the two voice passes write to the card, read back from its registers: the ramp down before
// a restart, the start with its position, end, loop and frequency, the ramp up, the direct write
// when a ramp can't express the step, the sample swap, the jump of a sample offset, and every
// volume scaled by masterVolume.
#include <gtest/gtest.h>

#include "magazine/player/card.h"
#include "magazine/player/loader.h"
#include "magazine/player/player.h"
#include "magazine/player/replay.h"
#include "tests/support/player_fixture.h"

using namespace playertest;
using namespace player;

namespace {

uint8_t voice8(int voice, uint8_t r) {
  selectVoice(static_cast<uint8_t>(voice));
  return readRegister8(static_cast<uint8_t>(r + gf1::reg::kRead));
}
uint16_t voice16(int voice, uint8_t r) {
  selectVoice(static_cast<uint8_t>(voice));
  return readRegister16(static_cast<uint8_t>(r + gf1::reg::kRead));
}
// The 20-bit address of an address pair, without its fraction.
uint32_t voiceAddress(int voice, uint8_t highRegister) {
  uint32_t high = voice16(voice, highRegister), low = voice16(voice, static_cast<uint8_t>(highRegister + 1));
  return (high << 7) | (low >> 9);
}

const std::vector<uint8_t> kSilence(1000, 0x80);

std::unique_ptr<PlayerMachine> play(std::vector<S3mEvent> events, std::vector<S3mSample> samples, uint8_t speed = 3) {
  S3mModule m;
  m.orders = {0, 0xFF};
  m.speed = speed;
  m.samples = std::move(samples);
  m.patterns = {std::move(events)};
  auto machine = std::make_unique<PlayerMachine>(playerConfig(programFileWith(m.build())));
  machine->startSongByHand();
  machine->ticks(1);
  return machine;
}

TEST(VoicePasses, ANoteRampsDownStartsAndRampsUp) {
  S3mSample first{.data = kSilence, .volume = 20};
  S3mSample looped{.data = kSilence, .loopBegin = 100, .loopEnd = 900, .volume = 63, .flags = 1};
  auto m = play({{.row = 0, .channel = 2, .note = note(4, 0), .instrument = 1},
                 {.row = 1, .channel = 2, .note = note(5, 0), .instrument = 2}},
                {first, looped});
  ASSERT_CARD_ANSWERS(*m);
  m->ticks(3);  // row 1
  const ChannelState& ch = channels[2];
  m->interrupts(4);  // silencePass
  EXPECT_EQ(voice8(2, gf1::reg::kRampStart), VolumeTable[0] >> 8);
  EXPECT_EQ(voice8(2, gf1::reg::kRampEnd), VolumeTable[20] >> 8);
  EXPECT_EQ(voice8(2, gf1::reg::kVolumeControl) & 0x40, 0x40);

  m->interrupts(1);  // voiceUpdatePass
  const uint32_t sample = linearCardAddress(InstrumentTable[1].cardAddress);
  EXPECT_EQ(sample, 1001u);
  EXPECT_EQ(voice8(2, gf1::reg::kVoiceControl) & 0x0B, kPlayLoop);  // started, looping
  EXPECT_EQ(voiceAddress(2, gf1::reg::kEndHigh), sample + 99 + 800);
  EXPECT_EQ(voiceAddress(2, gf1::reg::kLoopStartHigh), sample + 99);
  uint32_t position = voiceAddress(2, gf1::reg::kPositionHigh);
  EXPECT_GE(position, sample);
  EXPECT_LE(position, sample + 2);
  EXPECT_EQ(voice16(2, gf1::reg::kFrequency), periodToFreqControl(214));
  EXPECT_EQ(voice8(2, gf1::reg::kRampStart), VolumeTable[0] >> 8);
  EXPECT_EQ(voice8(2, gf1::reg::kRampEnd), VolumeTable[63] >> 8);
  EXPECT_EQ(voice8(2, gf1::reg::kVolumeControl) & 0x40, 0x00);
  EXPECT_EQ(ch.trigger, kTriggerNone);
}

// Volumes whose card words share their upper byte (33 and 34: E850h, E8D0h) are written
// directly, as a ramp can't express the step.
TEST(VoicePasses, SmallStepsAreWrittenDirectly) {
  auto m = play({{.row = 0, .note = note(4, 0), .instrument = 1, .volume = 33}, {.row = 1, .volume = 34}},
                {S3mSample{.data = kSilence}});
  ASSERT_CARD_ANSWERS(*m);
  m->ticks(3);
  m->throughVoiceUpdate();
  EXPECT_EQ(voice16(0, gf1::reg::kCurrentVolume), 0xE8D0);
  EXPECT_EQ(voice8(0, gf1::reg::kVolumeControl) & 0x03, 0x03);  // no ramp running
}

// A lowered masterVolume reaches the card at the next voice update after a tick.
TEST(VoicePasses, MasterVolumeScalesEveryVolumeWritten) {
  auto m = play({{.row = 0, .note = note(4, 0), .instrument = 1}}, {S3mSample{.data = kSilence}});
  ASSERT_CARD_ANSWERS(*m);
  m->throughVoiceUpdate();
  EXPECT_EQ(voice8(0, gf1::reg::kRampEnd), VolumeTable[63] >> 8);
  masterVolume = 32;
  m->interrupts(5);
  ASSERT_NE(subTick, 0);
  EXPECT_NE(voice16(0, gf1::reg::kCurrentVolume), VolumeTable[32]);  // no tick yet
  m->ticks(1);
  m->throughVoiceUpdate();
  EXPECT_EQ(voice16(0, gf1::reg::kCurrentVolume), VolumeTable[32]);
  masterVolume = 0;
  m->ticks(1);
  m->throughVoiceUpdate();
  EXPECT_EQ(voice16(0, gf1::reg::kCurrentVolume), VolumeTable[0]);
}

// An instrument without a note swaps the sample under the playing voice at the same offset.
TEST(VoicePasses, SwapKeepsThePlaceInTheSample) {
  S3mSample a{.data = kSilence};
  S3mSample b{.data = std::vector<uint8_t>(3000, 0x80), .loopBegin = 10, .loopEnd = 2990, .flags = 1};
  auto m = play({{.row = 0, .note = note(1, 0), .instrument = 1}, {.row = 2, .instrument = 2}}, {a, b}, 16);
  ASSERT_CARD_ANSWERS(*m);
  m->throughVoiceUpdate();
  m->ticks(15 + 1);  // a while into the first sample, then row 1
  m->ticks(16);      // row 2
  const uint32_t first = linearCardAddress(InstrumentTable[0].cardAddress);
  const uint32_t second = linearCardAddress(InstrumentTable[1].cardAddress);
  uint32_t before = voiceAddress(0, gf1::reg::kPositionHigh);
  ASSERT_GT(before, first + 10);
  m->throughVoiceUpdate();
  uint32_t after = voiceAddress(0, gf1::reg::kPositionHigh);
  // Five interrupts, 9 ms, pass between the two readings: at C-1 the voice moves about 9 samples.
  EXPECT_GE(after - second, before - first);
  EXPECT_LE(after - second, before - first + 12);
  EXPECT_EQ(voiceAddress(0, gf1::reg::kEndHigh), second + 9 + 2980);
  EXPECT_EQ(voice8(0, gf1::reg::kVoiceControl) & 0x0B, kPlayLoop);
}

// The first instrument of a channel without a note has no sample before it to keep a place in:
// the voice takes the new sample from its start.
TEST(VoicePasses, FirstSwapStartsAtTheSample) {
  auto m = play({{.row = 0, .channel = 1, .instrument = 2}}, {S3mSample{.data = kSilence}, S3mSample{.data = kSilence}});
  ASSERT_CARD_ANSWERS(*m);
  EXPECT_EQ(channels[1].trigger, kTriggerSwap);
  EXPECT_EQ(channels[1].prevInstrument, 0);
  m->throughVoiceUpdate();
  EXPECT_EQ(voiceAddress(1, gf1::reg::kPositionHigh), 1001u);
  EXPECT_EQ(voiceAddress(1, gf1::reg::kEndHigh), 1001u + 1000u);
}

TEST(VoicePasses, SampleOffsetWithoutANoteJumps) {
  auto m = play({{.row = 0, .note = note(1, 0), .instrument = 1}, {.row = 1, .command = 'O', .info = 0x02}},
                {S3mSample{.data = std::vector<uint8_t>(3000, 0x80)}});
  ASSERT_CARD_ANSWERS(*m);
  m->ticks(3);
  EXPECT_EQ(channels[0].startOffset, 512);
  m->interrupts(4);
  EXPECT_EQ(voice8(0, gf1::reg::kVolumeControl) & 0x40, 0x40);  // ramped down first
  m->interrupts(1);
  uint32_t position = voiceAddress(0, gf1::reg::kPositionHigh);
  EXPECT_GE(position, 512u);
  EXPECT_LE(position, 514u);
}

}  // namespace
