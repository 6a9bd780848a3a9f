// The replay's scheduler: ticks from the 32-bit accumulator on every interrupt, rows every speed
// ticks, orders every 64 rows or at a jump or break, the song repeating from order 0, and the
// speed and tempo commands.
#include <gtest/gtest.h>

#include "magazine/player/loader.h"
#include "magazine/player/player.h"
#include "magazine/player/replay.h"
#include "tests/support/player_fixture.h"

using namespace playertest;

namespace {

S3mModule song(std::vector<uint8_t> orders, int patterns, uint8_t speed = 1, uint8_t tempo = 125) {
  S3mModule m;
  m.orders = std::move(orders);
  m.speed = speed;
  m.tempo = tempo;
  m.samples.push_back(S3mSample{.data = std::vector<uint8_t>(64, 0xA0)});
  m.patterns.resize(patterns);
  return m;
}

std::vector<uint64_t> rowInterrupts(const PlayerMachine& m) {
  std::vector<uint64_t> out;
  for (const RowRead& r : m.rows) out.push_back(r.interrupt);
  return out;
}

// Tempo 125 gives a tick on interrupts 12, 23, 34, ...
TEST(Scheduler, TempoDecidesTheInterruptsOfTicks) {
  PlayerMachine m(playerConfig(programFileWith(song({0, 0xFF}, 1).build())));
  m.startSongByHand();
  EXPECT_EQ(player::tickIncrement, 390'451'572u);
  m.interrupts(11 * 20 + 1);
  std::vector<uint64_t> expected;
  for (int k = 0; k < 20; ++k) expected.push_back(12 + 11 * k);
  EXPECT_EQ(rowInterrupts(m), expected);
}

TEST(Scheduler, TickRates) {
  struct Case {
    uint8_t tempo;
    uint32_t ticksPerSecond;
  } cases[] = {{125, 50}, {255, 102}, {33, 13}, {150, 60}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "tempo " << int(c.tempo));
    PlayerMachine m(playerConfig(programFileWith(song({0, 0xFF}, 1, 1, c.tempo).build())));
    m.startSongByHand();
    m.interrupts(550 * 4);
    // Four seconds of interrupts at 550 a second: 4 x rate ticks, one a row at speed 1.
    EXPECT_NEAR(static_cast<double>(m.rows.size()), 4.0 * c.ticksPerSecond, 1.0);
  }
}

TEST(Scheduler, SpeedSixReadsARowEverySixTicks) {
  PlayerMachine m(playerConfig(programFileWith(song({0, 0xFF}, 1, 6).build())));
  m.startSongByHand();
  m.interrupts(11 * 6 * 3 + 12);
  EXPECT_EQ(rowInterrupts(m), (std::vector<uint64_t>{12, 12 + 66, 12 + 132, 12 + 198}));
}

TEST(Scheduler, PassesRunOnTheFourthAndFifthInterruptAfterATick) {
  auto module = song({0, 0xFF}, 1, 3);
  module.patterns[0] = {{.row = 0, .channel = 0, .note = note(4, 0), .instrument = 1},
                        {.row = 1, .channel = 0, .note = note(4, 2), .instrument = 1}};
  PlayerMachine m(playerConfig(programFileWith(module.build())));
  m.startSongByHand();
  m.ticks(1 + 3);
  const player::ChannelState& ch = player::channels[0];
  EXPECT_EQ(ch.trigger, player::kTriggerStart);
  EXPECT_EQ(ch.tickStartVolume, 63);
  m.interrupts(3);
  EXPECT_EQ(ch.tickStartVolume, 63);
  m.interrupts(1);
  EXPECT_EQ(ch.tickStartVolume, 0);  // silencePass ramped the voice down
  EXPECT_EQ(ch.trigger, player::kTriggerStart);
  m.interrupts(1);
  EXPECT_EQ(ch.trigger, player::kTriggerNone);  // voiceUpdatePass started it
  m.interrupts(5);
  EXPECT_EQ(player::subTick, 10);  // no pass again until the next tick
}

TEST(Scheduler, SongRepeatsFromTheFirstOrder) {
  PlayerMachine m(playerConfig(programFileWith(song({1, 0, 0xFF}, 2).build())));
  m.startSongByHand();
  m.ticks(64 * 2 + 3);
  ASSERT_EQ(m.rows.size(), 131u);
  EXPECT_EQ((std::array<unsigned, 3>{m.rows[0].order, m.rows[0].pattern, m.rows[0].row}), (std::array<unsigned, 3>{0, 1, 0}));
  EXPECT_EQ((std::array<unsigned, 3>{m.rows[64].order, m.rows[64].pattern, m.rows[64].row}), (std::array<unsigned, 3>{1, 0, 0}));
  EXPECT_EQ((std::array<unsigned, 3>{m.rows[128].order, m.rows[128].pattern, m.rows[128].row}),
            (std::array<unsigned, 3>{0, 1, 0}));
  for (size_t i = 0; i < m.rows.size(); ++i) ASSERT_EQ(m.rows[i].row, i % 64);
}

struct JumpCase {
  const char* what;
  std::vector<S3mEvent> events;  // in pattern 0, row 5
  unsigned order, row;           // where the song goes on
};

const JumpCase kJumps[] = {
    {"break to 16h", {{.row = 5, .command = 'C', .info = 0x16}}, 1, 16},
    {"break to 3Fh", {{.row = 5, .command = 'C', .info = 0x3F}}, 1, 45},
    {"break to A0h", {{.row = 5, .command = 'C', .info = 0xA0}}, 1, 63},
    {"break to 00h", {{.row = 5, .command = 'C', .info = 0x00}}, 1, 0},
    // 5Eh and 5Fh read as rows 64 and 65, which the pattern doesn't have.
    {"break to 5Eh", {{.row = 5, .command = 'C', .info = 0x5E}}, 1, 0},
    {"break to 5Fh", {{.row = 5, .command = 'C', .info = 0x5F}}, 1, 0},
    {"jump to order 2", {{.row = 5, .command = 'B', .info = 2}}, 2, 0},
    {"jump past the orders", {{.row = 5, .command = 'B', .info = 9}}, 0, 0},
    {"jump and break together", {{.row = 5, .channel = 0, .command = 'B', .info = 2}, {.row = 5, .channel = 1, .command = 'C', .info = 0x10}}, 2, 10},
};

class Jumps : public testing::TestWithParam<JumpCase> {};

TEST_P(Jumps, ContinueAtOrderAndRow) {
  auto module = song({0, 1, 2, 0xFF}, 3);
  module.patterns[0] = GetParam().events;
  PlayerMachine m(playerConfig(programFileWith(module.build())));
  m.startSongByHand();
  m.ticks(7);
  ASSERT_EQ(m.rows.size(), 7u);
  EXPECT_EQ(m.rows[5].row, 5u);
  EXPECT_EQ(m.rows[6].order, GetParam().order);
  EXPECT_EQ(m.rows[6].pattern, GetParam().order);
  EXPECT_EQ(m.rows[6].row, GetParam().row);
}

INSTANTIATE_TEST_SUITE_P(Cases, Jumps, testing::ValuesIn(kJumps), [](const auto& info) {
  std::string name;
  for (const char* p = info.param.what; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
});

// A break to row 16 with 7 channels starts at cell byte 448: the notes of row 16 are read,
// not those of the rows around it.
TEST(Scheduler, BreakStartsTheNextPatternAtItsRow) {
  auto module = song({0, 1, 0xFF}, 2);
  module.channelSettings = S3mModule::stereoChannels(7);
  module.patterns[0] = {{.row = 0, .command = 'C', .info = 0x16}};
  module.patterns[1] = {{.row = 15, .channel = 6, .note = note(3, 0), .instrument = 1},
                        {.row = 16, .channel = 6, .note = note(4, 0), .instrument = 1},
                        {.row = 17, .channel = 6, .note = note(5, 0), .instrument = 1}};
  PlayerMachine m(playerConfig(programFileWith(module.build())));
  m.startSongByHand();
  m.ticks(2);
  EXPECT_EQ(m.rows.back().row, 16u);
  EXPECT_EQ(player::channels[6].notePeriod, 428);
  EXPECT_EQ(player::cellOffset, 448 + 28);
  EXPECT_EQ(player::volumeOffset, 112 + 7);
}

TEST(Scheduler, SpeedAndTempoCommands) {
  auto module = song({0, 0xFF}, 1, 6);
  module.patterns[0] = {{.row = 0, .command = 'A', .info = 0x90},  // speed 32, counted from this row
                        {.row = 1, .command = 'T', .info = 0x21},  // tempo 33
                        {.row = 2, .command = 'T', .info = 0x03},  // a tempo of 20h or less is a speed
                        {.row = 3, .command = 'A', .info = 0x00}}; // no change
  PlayerMachine m(playerConfig(programFileWith(module.build())));
  m.startSongByHand();
  m.ticks(1);
  EXPECT_EQ(player::speed, 32);
  EXPECT_EQ(player::tickCountdown, 32);
  m.ticks(32);
  EXPECT_EQ(m.rows.size(), 2u);
  EXPECT_EQ(player::tickIncrement, static_cast<uint32_t>((uint64_t{13} << 32) / 550));
  m.ticks(32);
  EXPECT_EQ(player::speed, 3);
  m.ticks(3);
  EXPECT_EQ(m.rows.size(), 4u);
  EXPECT_EQ(player::speed, 3);
}

// With nothing loaded, or no order to play, the interrupt only acknowledges the card.
TEST(Scheduler, SilentWithoutASong) {
  auto module = song({}, 1);
  module.ordNum = 0;
  PlayerMachine m(playerConfig(programFileWith(module.build())));
  m.startSongByHand();
  m.interrupts(1000);
  EXPECT_TRUE(m.rows.empty());
  EXPECT_EQ(player::subTick, 20);
}

}  // namespace
