// Reading a row into the channels: instrument changes, volume bytes, notes as periods scaled by
// the instrument's C2 speed, what each note asks the voice passes to do, and the period helpers.
#include <gtest/gtest.h>

#include "magazine/player/card.h"
#include "magazine/player/loader.h"
#include "magazine/player/player.h"
#include "magazine/player/replay.h"
#include "tests/support/player_fixture.h"

using namespace playertest;

namespace {

S3mModule song(std::vector<S3mEvent> events, std::vector<S3mSample> samples, uint8_t speed = 4) {
  S3mModule m;
  m.orders = {0, 0xFF};
  m.speed = speed;
  m.samples = std::move(samples);
  m.patterns = {std::move(events)};
  return m;
}

S3mSample sampleAt(uint16_t c2Speed, uint8_t volume = 64) {
  return {.data = std::vector<uint8_t>(400, 0xC0), .volume = volume, .c2Speed = c2Speed};
}

struct NoteCase {
  int noteByte;
  uint16_t c2Speed;
  uint16_t period, freqControl;
};

// C-4 at C2 speed 8232 plays period 434 and freqControl 217; periods stay within 28..6848.
TEST(RowReading, NotePeriodsFollowTheC2Speed) {
  const NoteCase cases[] = {
      {note(4, 0), 8363, 428, 220}, {note(4, 0), 8232, 434, 217}, {note(2, 0), 8363, 1712, 55},
      {note(7, 11), 16000, 28, 3370},  // 14 would be above the highest pitch
      {note(1, 0), 2000, 6848, 14},    // 14,317 would be below the lowest
      {note(4, 0), 0, 6848, 14},       // a C2 speed of 0 counts as 1
      {note(4, 9), 8363, 254, 372},
  };
  for (const NoteCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "note " << std::hex << c.noteByte << std::dec << " at " << c.c2Speed << " Hz");
    PlayerMachine m(playerConfig(programFileWith(
        song({{.row = 0, .note = c.noteByte, .instrument = 1}}, {sampleAt(c.c2Speed)}).build())));
    m.startSongByHand();
    m.ticks(1);
    const player::ChannelState& ch = player::channels[0];
    EXPECT_EQ(ch.period, c.period);
    EXPECT_EQ(ch.notePeriod, c.period);
    EXPECT_EQ(ch.freqControl, c.freqControl);
    EXPECT_EQ(ch.freqControl, player::periodToFreqControl(c.period));
    EXPECT_EQ(ch.trigger, player::kTriggerStart);
  }
}

TEST(RowReading, InstrumentsAndVolumes) {
  S3mSample looped{.data = std::vector<uint8_t>(3126, 0x90), .loopBegin = 2242, .loopEnd = 3126, .volume = 64, .flags = 1};
  S3mSample quiet = sampleAt(8363, 20);
  auto module = song({{.row = 0, .channel = 0, .note = note(4, 0), .instrument = 1},
                      {.row = 0, .channel = 1, .note = note(4, 0), .instrument = 2, .volume = 64},
                      {.row = 1, .channel = 0, .instrument = 1, .volume = 10},  // same instrument, no note
                      {.row = 2, .channel = 0, .instrument = 2},                // another, no note
                      {.row = 3, .channel = 0, .instrument = 3},                // beyond the module's two
                      {.row = 4, .channel = 0, .note = kKeyOff}},
                     {looped, quiet}, 1);
  PlayerMachine m(playerConfig(programFileWith(module.build())));
  m.startSongByHand();
  const player::ChannelState& a = player::channels[0];
  const player::ChannelState& b = player::channels[1];
  m.ticks(1);
  EXPECT_EQ(a.volume, 63);  // a default volume of 64 plays as 63
  EXPECT_EQ(a.loopFlag, player::kPlayLoop);
  EXPECT_EQ(a.sampleEnd, 2241 + 884);  // a loop's end shortens the sample
  EXPECT_EQ(b.volume, 64);             // a volume byte of 64 stays 64
  EXPECT_EQ(player::cardVolume(b.volume), 0xFFD0);
  EXPECT_EQ(b.loopFlag, player::kPlayOnce);
  EXPECT_EQ(b.sampleEnd, 400);

  m.ticks(1);
  EXPECT_EQ(a.volume, 10);
  EXPECT_EQ(a.trigger, player::kTriggerSwap);
  EXPECT_EQ(a.instrument, a.prevInstrument);  // nothing for the passes but volume and frequency
  m.ticks(1);
  EXPECT_EQ(a.trigger, player::kTriggerSwap);
  EXPECT_EQ(a.instrument, 2);
  EXPECT_EQ(a.prevInstrument, 1);
  EXPECT_EQ(a.volume, 20);
  EXPECT_EQ(a.period, 428);  // the note plays on
  m.ticks(1);
  EXPECT_EQ(a.instrument, 3);
  EXPECT_EQ(a.sampleEnd, 0);
  EXPECT_EQ(a.volume, 0);
  EXPECT_EQ(a.c2Speed, 8363);
  m.ticks(1);
  EXPECT_EQ(a.instrument, player::kSilentInstrument);
  EXPECT_EQ(a.period, 1712);
  EXPECT_EQ(a.volume, 0);
  EXPECT_EQ(a.sampleEnd, 0);
}

// A note with an instrument and tone portamento only swaps the sample and sets the target.
TEST(RowReading, NotesThatDontStartTheVoice) {
  auto module = song({{.row = 0, .channel = 0, .note = note(4, 0), .instrument = 1},
                      {.row = 0, .channel = 1, .note = note(4, 0), .instrument = 1, .command = 'S', .info = 0xD2},
                      {.row = 1, .channel = 0, .note = note(5, 0), .instrument = 2, .command = 'G', .info = 0x10},
                      {.row = 1, .channel = 1, .note = note(5, 0), .command = 'L', .info = 0x01}},
                     {sampleAt(8363), sampleAt(8363)}, 3);
  PlayerMachine m(playerConfig(programFileWith(module.build())));
  m.startSongByHand();
  const player::ChannelState& a = player::channels[0];
  const player::ChannelState& b = player::channels[1];
  m.ticks(1);
  EXPECT_EQ(b.trigger, player::kTriggerNone);  // held back by the note delay
  EXPECT_EQ(b.notePeriod, 428);
  EXPECT_EQ(b.period, 8363);
  m.ticks(3);
  EXPECT_EQ(a.trigger, player::kTriggerSwap);
  EXPECT_EQ(a.notePeriod, 214);
  EXPECT_EQ(a.period, 428);
  EXPECT_EQ(b.trigger, player::kTriggerNone);
  EXPECT_EQ(b.notePeriod, 214);
}

TEST(RowReading, CommandsFromSevenOnDropThePitchOffset) {
  auto module = song({{.row = 0, .note = note(4, 0), .instrument = 1, .command = 'H', .info = 0x4F},
                      {.row = 1, .command = 'H', .info = 0x00},   // vibrato goes on: offset kept
                      {.row = 2, .command = 'S', .info = 0xC3},   // note cut: offset kept
                      {.row = 3, .command = 'D', .info = 0x01},   // volume slide (A): back to the period
                      {.row = 4, .command = 'J', .info = 0x47}},  // arpeggio: its base
                     {sampleAt(8363)}, 3);
  PlayerMachine m(playerConfig(programFileWith(module.build())));
  m.startSongByHand();
  const player::ChannelState& ch = player::channels[0];
  const uint16_t plain = player::periodToFreqControl(428);
  m.ticks(3);
  uint16_t beforeRow = ch.freqControl;
  ASSERT_NE(beforeRow, plain);
  m.ticks(1);
  EXPECT_EQ(ch.freqControl, beforeRow);
  m.ticks(2);
  beforeRow = ch.freqControl;
  m.ticks(1);
  EXPECT_EQ(ch.freqControl, beforeRow);
  m.ticks(2);
  EXPECT_EQ(ch.freqControl, beforeRow);
  m.ticks(1);
  EXPECT_EQ(ch.freqControl, plain);
  m.ticks(3);
  EXPECT_EQ(ch.freqControl, plain);
}

TEST(PeriodHelpers, NearestNote) {
  struct Case {
    uint16_t period;
    int entry;
  } cases[] = {{6848, 0}, {9000, 0}, {428, 48}, {27, 95}, {1, 95}, {28, 95},
               // between 428 (48) and 404 (49): 416 is the tie, which goes to the longer period
               {416, 48}, {415, 49}, {417, 48}, {2752, 16}};
  for (const Case& c : cases) EXPECT_EQ(player::nearestNote(c.period), c.entry) << c.period;
}

TEST(PeriodHelpers, FrequencyControl) {
  struct Case {
    uint16_t period, freqControl;
  } cases[] = {{428, 220}, {1712, 55}, {6848, 14}, {28, 3370}, {254, 372}, {8363, 11}};
  for (const Case& c : cases) EXPECT_EQ(player::periodToFreqControl(c.period), c.freqControl) << c.period;
}

TEST(PeriodHelpers, MasterVolumeScalesEveryVolume) {
  PlayerMachine m(playerConfig({}));
  struct Case {
    uint16_t master, volume, index;
  } cases[] = {{64, 63, 63}, {64, 64, 64}, {62, 63, 61}, {32, 63, 32}, {32, 1, 1}, {2, 63, 2}, {0, 64, 0},
               {1, 32, 1}, {1, 31, 0},
               // Values past 64 from the 32-bit side count as 64.
               {200, 63, 63}, {64, 90, 64}};
  for (const Case& c : cases) {
    masterVolume = c.master;
    EXPECT_EQ(player::cardVolume(c.volume), player::VolumeTable[c.index]) << c.master << " x " << c.volume;
  }
}

}  // namespace
