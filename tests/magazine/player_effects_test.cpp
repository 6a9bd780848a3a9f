// The commands' actions, tick by tick: arpeggio, slides, tone portamento, vibrato, volume slides,
// sample offset, fine slides, retrigger, note cut and note delay, each from an S3M command in a
// module as the loader converts it.
#include <gtest/gtest.h>

#include "magazine/player/card.h"
#include "magazine/player/effects.h"
#include "magazine/player/loader.h"
#include "magazine/player/player.h"
#include "magazine/player/replay.h"
#include "tests/support/player_fixture.h"

using namespace playertest;

namespace {

const player::ChannelState& channel0() { return player::channels[0]; }

struct Song {
  std::vector<S3mEvent> events;
  uint8_t speed = 6;
  std::vector<S3mSample> samples = {S3mSample{.data = std::vector<uint8_t>(4000, 0xB0), .volume = 40}};
};

// Plays the song's first row; the state is the row's tick's.
std::unique_ptr<PlayerMachine> play(const Song& song) {
  S3mModule m;
  m.orders = {0, 0xFF};
  m.speed = song.speed;
  m.samples = song.samples;
  m.patterns = {song.events};
  auto machine = std::make_unique<PlayerMachine>(playerConfig(programFileWith(m.build())));
  machine->startSongByHand();
  machine->ticks(1);
  return machine;
}

uint16_t f(int period) { return player::periodToFreqControl(static_cast<uint16_t>(period)); }

// Vibrato 91h on period 428: -1, -1, 0, 0, +1, +1, 0, -1 over eight ticks.
TEST(Effects, Vibrato) {
  auto m = play({{{.note = note(4, 0), .instrument = 1, .command = 'H', .info = 0x91}}, 9});
  const int deltas[] = {-1, -1, 0, 0, +1, +1, 0, -1};
  const int positions[] = {36, 72, 108, 144, 180, 216, 252, 32};
  for (int t = 0; t < 8; ++t) {
    m->ticks(1);
    EXPECT_EQ(channel0().vibratoPos, positions[t]) << "tick " << t + 1;
    EXPECT_EQ(channel0().freqControl, f(428 + deltas[t])) << "tick " << t + 1;
    EXPECT_EQ(channel0().period, 428);
  }
}

// Fine vibrato has a quarter of the depth; K goes on with the vibrato H left behind.
TEST(Effects, FineVibratoAndVibratoWithVolumeSlide) {
  auto m = play({{{.channel = 0, .note = note(2, 0), .instrument = 1, .command = 'U', .info = 0x8F},
                  {.channel = 1, .note = note(2, 0), .instrument = 1, .command = 'H', .info = 0x8F},
                  {.row = 1, .channel = 1, .command = 'K', .info = 0x02}},
                 3});
  m->ticks(2);
  // Position 64: VibratoTable[16] = 255; x 15 = 3825: >> 9 is 7, >> 7 is 29, the pitch rising.
  EXPECT_EQ(channel0().freqControl, f(1712 - 7));
  EXPECT_EQ(player::channels[1].freqControl, f(1712 - 29));
  m->ticks(2);  // row 1, then its first tick
  EXPECT_EQ(player::channels[1].vibratoPos, 96);
  EXPECT_EQ(player::channels[1].freqControl, f(1712 - ((player::VibratoTable[24] * 15) >> 7)));
  EXPECT_EQ(player::channels[1].volume, 38);
}

TEST(Effects, Arpeggio) {
  auto m = play({{{.note = note(4, 0), .instrument = 1, .command = 'J', .info = 0x37}}, 8});
  EXPECT_EQ(channel0().freqControl, f(428));
  const uint16_t expected[] = {f(player::PeriodTable[51]), f(player::PeriodTable[55]), f(428), f(player::PeriodTable[51])};
  for (uint16_t fc : expected) {
    m->ticks(1);
    EXPECT_EQ(channel0().freqControl, fc);
    EXPECT_EQ(channel0().period, 428);
  }
}

// Slide up by 13 from period 36 would pass 28: the note is cut and the period stays.
TEST(Effects, Slides) {
  auto m = play({{{.channel = 0, .note = note(7, 7), .instrument = 1, .command = 'F', .info = 0x0D},
                  {.channel = 1, .note = note(4, 0), .instrument = 1, .command = 'F', .info = 0x10},
                  {.channel = 2, .note = note(0, 9), .instrument = 1, .command = 'E', .info = 0xDF}},
                 16});
  EXPECT_EQ(channel0().period, 36);
  m->ticks(1);
  EXPECT_EQ(channel0().period, 36);
  EXPECT_EQ(channel0().volume, 0);
  EXPECT_EQ(player::channels[1].period, 412);
  EXPECT_EQ(player::channels[1].freqControl, f(412));
  EXPECT_EQ(player::channels[2].period, 4064 + 0xDF);
  m->ticks(14);
  EXPECT_EQ(player::channels[1].period, 428 - 15 * 16);
  EXPECT_EQ(player::channels[2].period, 6848);  // never past the lowest pitch
}

// Fine slides change the period at row start; the pitch follows at the next computation.
TEST(Effects, FineSlides) {
  auto m = play({{{.channel = 0, .note = note(4, 0), .instrument = 1, .command = 'E', .info = 0xF3},
                  {.channel = 1, .note = note(4, 0), .instrument = 1, .command = 'E', .info = 0xE9},
                  {.channel = 2, .note = note(4, 0), .instrument = 1, .command = 'F', .info = 0xF5},
                  {.channel = 3, .note = note(4, 0), .instrument = 1, .command = 'F', .info = 0xEB},
                  {.row = 1, .channel = 0, .command = 'D', .info = 0x01}},
                 1});
  EXPECT_EQ(channel0().period, 431);
  EXPECT_EQ(player::channels[1].period, 430);
  EXPECT_EQ(player::channels[2].period, 423);
  EXPECT_EQ(player::channels[3].period, 426);
  EXPECT_EQ(channel0().freqControl, f(428));  // heard one row late
  m->ticks(1);
  EXPECT_EQ(channel0().freqControl, f(431));
}

TEST(Effects, TonePortamento) {
  Song song{{{.channel = 0, .note = note(4, 0), .instrument = 1},
             {.channel = 1, .note = note(4, 0), .instrument = 1},
             {.channel = 2, .note = note(4, 0), .instrument = 1},
             {.row = 1, .channel = 0, .note = note(4, 2), .command = 'G', .info = 0xFF},
             {.row = 1, .channel = 1, .note = note(5, 0), .command = 'G', .info = 0x00},  // first G: ABh
             {.row = 1, .channel = 2, .note = note(4, 2), .command = 'G', .info = 0x05},
             {.row = 2, .channel = 2, .note = note(3, 0), .command = 'G', .info = 0x00}},  // G05 from memory
            4};
  auto m = play(song);
  m->ticks(4);
  EXPECT_EQ(channel0().trigger, player::kTriggerNone);
  EXPECT_EQ(channel0().period, 428);
  EXPECT_EQ(player::channels[1].param, 0xAB);
  m->ticks(1);
  EXPECT_EQ(channel0().period, 381);  // reached on the first tick
  EXPECT_EQ(channel0().freqControl, f(381));
  EXPECT_EQ(player::channels[1].period, 428 - 0xAB < 214 ? 214 : 428 - 0xAB);
  EXPECT_EQ(player::channels[2].period, 423);
  m->ticks(3);  // row 2: the target moves below
  EXPECT_EQ(player::channels[2].notePeriod, 856);
  m->ticks(1);
  EXPECT_EQ(player::channels[2].period, 428 - 3 * 5 + 5);
  EXPECT_EQ(player::channels[2].portaSpeed, 5);
}

TEST(Effects, VolumeSlides) {
  auto m = play({{{.channel = 0, .note = note(4, 0), .instrument = 1, .volume = 10, .command = 'D', .info = 0x0F},
                  {.channel = 1, .note = note(4, 0), .instrument = 1, .volume = 62, .command = 'D', .info = 0x40},
                  {.channel = 2, .note = note(4, 0), .instrument = 1, .volume = 30, .command = 'K', .info = 0x23},
                  {.channel = 3, .note = note(4, 0), .instrument = 1, .volume = 30, .command = 'L', .info = 0x23},
                  {.row = 1, .channel = 0, .volume = 60, .command = 'D', .info = 0x6F},
                  {.row = 1, .channel = 1, .volume = 5, .command = 'D', .info = 0xF9},
                  {.row = 1, .channel = 2, .volume = 64, .command = 'D', .info = 0x1F}},
                 3});
  m->ticks(1);
  EXPECT_EQ(player::channels[0].volume, 0);
  EXPECT_EQ(player::channels[1].volume, 63);  // not 66
  EXPECT_EQ(player::channels[2].volume, 27);  // K slides down when both nibbles are set
  EXPECT_EQ(player::channels[3].volume, 32);  // L slides up
  m->ticks(2);                                // row 1: fine slides at row start
  EXPECT_EQ(player::channels[0].volume, 63);
  EXPECT_EQ(player::channels[1].volume, 0);
  EXPECT_EQ(player::channels[2].volume, 63);
}

// Sample offset 0Fh on a one-shot sample of 3126 bytes starts at 714; on a loop it wraps
// by the loop's length.
TEST(Effects, SampleOffset) {
  Song song{{{.channel = 0, .note = note(4, 0), .instrument = 1, .command = 'O', .info = 0x0F},
             {.channel = 1, .note = note(4, 0), .instrument = 2, .command = 'O', .info = 0x0F},
             {.channel = 2, .note = note(4, 0), .instrument = 1, .command = 'O', .info = 0x08},
             {.channel = 3, .instrument = 2, .command = 'O', .info = 0x01}}};
  song.samples = {S3mSample{.data = std::vector<uint8_t>(3126, 0xB0)},
                  S3mSample{.data = std::vector<uint8_t>(3126, 0xB0), .loopBegin = 2242, .loopEnd = 3126, .flags = 1}};
  auto m = play(song);
  EXPECT_EQ(player::channels[0].startOffset, 714);
  EXPECT_EQ(player::channels[1].startOffset, 3840 - 884);
  EXPECT_EQ(player::channels[2].startOffset, 2048);
  EXPECT_EQ(player::channels[3].startOffset, 256);
  m->throughVoiceUpdate();
  for (int c = 0; c < 4; ++c) EXPECT_EQ(player::channels[c].startOffset, 0) << "channel " << c;
}

// E91 at speed 6 restarts the note on ticks 1 to 5.
TEST(Effects, RetriggerNoteCutAndNoteDelay) {
  auto m = play({{{.channel = 0, .note = note(4, 0), .instrument = 1, .command = 'Q', .info = 0x01},
                  {.channel = 1, .note = note(4, 0), .instrument = 1, .command = 'Q', .info = 0x02},
                  {.channel = 2, .note = note(4, 0), .instrument = 1, .command = 'S', .info = 0xC3},
                  {.channel = 3, .note = note(5, 0), .instrument = 1, .command = 'S', .info = 0xD4}}});
  const player::ChannelState& retrigEvery = player::channels[0];
  const player::ChannelState& retrigTwo = player::channels[1];
  const player::ChannelState& cut = player::channels[2];
  const player::ChannelState& delayed = player::channels[3];
  EXPECT_EQ(delayed.trigger, player::kTriggerNone);
  m->throughVoiceUpdate();
  for (int t = 1; t <= 5; ++t) {
    SCOPED_TRACE(testing::Message() << "tick " << t);
    m->ticks(1);
    EXPECT_EQ(retrigEvery.trigger, player::kTriggerStart);
    EXPECT_EQ(retrigTwo.trigger, t % 2 == 0 ? player::kTriggerStart : player::kTriggerNone);
    EXPECT_EQ(cut.volume, t >= 3 ? 0 : 40);
    EXPECT_EQ(delayed.trigger, t == 4 ? player::kTriggerStart : player::kTriggerNone);
    EXPECT_EQ(delayed.period, t >= 4 ? 214 : 8363);
    m->throughVoiceUpdate();
  }
}

TEST(Effects, PanGoesToTheVoiceAtOnce) {
  auto m = play({{{.channel = 1, .command = 'S', .info = 0x8C}, {.channel = 2, .command = 'S', .info = 0xA7}}});
  ASSERT_CARD_ANSWERS(*m);
  player::selectVoice(1);
  EXPECT_EQ(player::readRegister8(gf1::reg::kPan + gf1::reg::kRead) & 0x0F, 12);
  player::selectVoice(2);
  EXPECT_EQ(player::readRegister8(gf1::reg::kPan + gf1::reg::kRead) & 0x0F, 9);
}

}  // namespace
