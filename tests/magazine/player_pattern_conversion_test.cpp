// The loader's unpacking of patterns into PatternCells and VolumeColumns: notes as periods,
// key-off, instruments, volume bytes, the S3M commands as internal commands with the per-channel
// command memory, and the guards for values outside the loader's limits.
#include <gtest/gtest.h>

#include "magazine/player/loader.h"
#include "magazine/player/player.h"
#include "tests/support/player_fixture.h"

using namespace playertest;

namespace {

using Cell = std::array<uint8_t, 4>;

struct DecodedCell {
  int instrument, period, command, param;
  bool operator==(const DecodedCell&) const = default;
};
std::ostream& operator<<(std::ostream& os, const DecodedCell& c) {
  return os << "{instrument " << c.instrument << ", period " << c.period << ", command " << std::hex << c.command
            << ", param " << c.param << std::dec << "}";
}
DecodedCell decode(const Cell& c) {
  return {player::cellInstrument(c.data()), player::cellPeriod(c.data()), player::cellCommand(c.data()),
          player::cellParam(c.data())};
}

S3mModule moduleWith(std::vector<std::vector<S3mEvent>> patterns, int channels = 4) {
  S3mModule m;
  for (size_t p = 0; p < patterns.size(); ++p) m.orders.push_back(static_cast<uint8_t>(p));
  m.orders.push_back(0xFF);
  m.channelSettings = S3mModule::stereoChannels(channels);
  m.samples.assign(3, S3mSample{.data = std::vector<uint8_t>(8, 0x80)});
  m.patterns = std::move(patterns);
  return m;
}

TEST(PatternCells, NotesInstrumentsAndVolumes) {
  auto module = moduleWith({{
      {.row = 0, .channel = 0, .note = note(4, 0), .instrument = 2},
      {.row = 0, .channel = 1, .note = note(7, 2)},
      {.row = 0, .channel = 2, .note = note(0, 0), .instrument = 3, .volume = 64},
      {.row = 0, .channel = 3, .note = note(0, 9), .volume = 0},
      {.row = 1, .channel = 0, .note = kKeyOff, .instrument = 2},
      {.row = 1, .channel = 1, .instrument = 1, .volume = 33},
      {.row = 63, .channel = 3, .note = note(7, 11), .instrument = 1},
  }});
  PlayerMachine m(playerConfig(programFileWith(module.build())));
  loadModule();
  ASSERT_EQ(playerErrorCode(), 0);
  EXPECT_EQ(decode(m.cell(0, 0, 0)), (DecodedCell{2, 428, 0, 0}));
  EXPECT_EQ(decode(m.cell(0, 0, 1)), (DecodedCell{0, 48, 0, 0}));
  // Octave-0 notes C to G# lose bit 12 of their period: only 12 bits fit the cell.
  EXPECT_EQ(decode(m.cell(0, 0, 2)), (DecodedCell{3, 6848 & 0xFFF, 0, 0}));
  EXPECT_EQ(decode(m.cell(0, 0, 3)), (DecodedCell{0, 4064, 0, 0}));
  // Key-off: period 1712 and the silent instrument, whatever instrument the event named.
  EXPECT_EQ(decode(m.cell(0, 1, 0)), (DecodedCell{100, 1712, 0, 0}));
  EXPECT_EQ(decode(m.cell(0, 1, 1)), (DecodedCell{1, 0, 0, 0}));
  EXPECT_EQ(decode(m.cell(0, 63, 3)), (DecodedCell{1, 28, 0, 0}));
  EXPECT_EQ(decode(m.cell(0, 2, 2)), (DecodedCell{0, 0, 0, 0}));
  EXPECT_EQ(m.volumeByte(0, 0, 2), 64);
  EXPECT_EQ(m.volumeByte(0, 0, 3), 0);
  EXPECT_EQ(m.volumeByte(0, 1, 1), 33);
  EXPECT_EQ(m.volumeByte(0, 0, 0), 0xFF);
  EXPECT_EQ(m.volumeByte(0, 63, 3), 0xFF);
}

struct CommandCase {
  char command;
  uint8_t info;
  int internal;  // -1: converts to nothing
  uint8_t param;
};

// One row per S3M command, each on its own channel-0 row, with a zero info byte never reaching
// the memory (every info here is non-zero, so each row's command stands alone).
const CommandCase kCommands[] = {
    {'A', 0x06, 0xF, 0x06}, {'A', 0x90, 0xF, 0x20}, {'A', 0x20, 0xF, 0x20}, {'B', 0x05, 0xB, 0x05},
    {'C', 0x16, 0xD, 0x16}, {'D', 0x0F, 0xA, 0x0F}, {'D', 0x40, 0xA, 0x40}, {'D', 0x3F, 0xE, 0xA3},
    {'D', 0xF4, 0xE, 0xB4}, {'D', 0xFF, 0xE, 0xAF}, {'D', 0x91, -1, 0},     {'E', 0x12, 0x2, 0x12},
    {'E', 0xF3, 0xE, 0x23}, {'E', 0xE7, 0xE, 0x07}, {'F', 0x0A, 0x1, 0x0A}, {'F', 0xF2, 0xE, 0x12},
    {'F', 0xEC, 0xE, 0xFC}, {'G', 0x22, 0x3, 0x22}, {'H', 0x91, 0x4, 0x91}, {'I', 0x11, -1, 0},
    {'J', 0x37, 0x0, 0x37}, {'K', 0x05, 0x6, 0x05}, {'L', 0x30, 0x5, 0x30}, {'M', 0x10, -1, 0},
    {'N', 0x10, -1, 0},     {'O', 0x0F, 0x9, 0x0F}, {'P', 0x10, -1, 0},     {'Q', 0x83, 0xE, 0x93},
    {'R', 0x11, -1, 0},     {'S', 0x8C, 0xE, 0x8C}, {'S', 0xA7, 0xE, 0x89}, {'S', 0xC2, 0xE, 0xC2},
    {'S', 0xD3, 0xE, 0xD3}, {'S', 0xE1, 0xE, 0xE1}, {'S', 0xB2, -1, 0},     {'S', 0x31, -1, 0},
    {'T', 0x7D, 0xF, 0x7D}, {'T', 0x1F, 0xF, 0x1F}, {'U', 0x44, 0x8, 0x44}, {'V', 0x30, -1, 0},
    {'W', 0x11, -1, 0},     {'X', 0x40, -1, 0},     {'Y', 0x11, -1, 0},     {'Z', 0x11, -1, 0},
};

TEST(PatternCells, CommandConversion) {
  std::vector<S3mEvent> events;
  for (size_t i = 0; i < std::size(kCommands); ++i)
    events.push_back({.row = static_cast<int>(i), .channel = 0, .command = kCommands[i].command, .info = kCommands[i].info});
  PlayerMachine m(playerConfig(programFileWith(moduleWith({events}).build())));
  loadModule();
  ASSERT_EQ(playerErrorCode(), 0);
  for (size_t i = 0; i < std::size(kCommands); ++i) {
    const CommandCase& c = kCommands[i];
    SCOPED_TRACE(testing::Message() << c.command << std::hex << int(c.info));
    DecodedCell cell = decode(m.cell(0, static_cast<int>(i), 0));
    EXPECT_EQ(cell.command, c.internal < 0 ? 0 : c.internal);
    EXPECT_EQ(cell.param, c.internal < 0 ? 0 : c.param);
  }
}

// The memory is resolved in load order, shared by a channel's commands, kept per channel
// and across patterns; every command with a non-zero info byte writes it, also one that converts
// to nothing.
TEST(PatternCells, CommandMemory) {
  auto module = moduleWith({
      {
          {.row = 0, .channel = 0, .command = 'H', .info = 0x91},
          {.row = 1, .channel = 0, .command = 'D', .info = 0x00},  // D91: converts to nothing
          {.row = 2, .channel = 0, .command = 'G', .info = 0x00},  // G91
          {.row = 3, .channel = 1, .command = 'G', .info = 0x22},
          {.row = 4, .channel = 1, .command = 'A', .info = 0x05},  // no memory, but it writes it
          {.row = 5, .channel = 1, .command = 'E', .info = 0x00},  // E05
          {.row = 6, .channel = 2, .command = 'V', .info = 0x33},  // converts to nothing, writes 33h
          {.row = 7, .channel = 2, .command = 'K', .info = 0x00},  // K33
          {.row = 8, .channel = 3, .command = 'O', .info = 0x00},  // memory still 0
      },
      {
          {.row = 0, .channel = 0, .command = 'Q', .info = 0x00},  // Q91 from the first pattern: E, 91h
          {.row = 1, .channel = 1, .command = 'S', .info = 0x00},  // S05: converts to nothing
      },
  });
  PlayerMachine m(playerConfig(programFileWith(module.build())));
  loadModule();
  ASSERT_EQ(playerErrorCode(), 0);
  EXPECT_EQ(decode(m.cell(0, 0, 0)), (DecodedCell{0, 0, 0x4, 0x91}));
  EXPECT_EQ(decode(m.cell(0, 1, 0)), (DecodedCell{0, 0, 0, 0}));
  EXPECT_EQ(decode(m.cell(0, 2, 0)), (DecodedCell{0, 0, 0x3, 0x91}));
  EXPECT_EQ(decode(m.cell(0, 5, 1)), (DecodedCell{0, 0, 0x2, 0x05}));
  EXPECT_EQ(decode(m.cell(0, 7, 2)), (DecodedCell{0, 0, 0x6, 0x33}));
  EXPECT_EQ(decode(m.cell(0, 8, 3)), (DecodedCell{0, 0, 0x9, 0x00}));
  EXPECT_EQ(decode(m.cell(1, 0, 0)), (DecodedCell{0, 0, 0xE, 0x91}));
  EXPECT_EQ(decode(m.cell(1, 1, 1)), (DecodedCell{0, 0, 0, 0}));
  EXPECT_EQ(player::commandMemory[0], 0x91);
  EXPECT_EQ(player::commandMemory[1], 0x05);
  EXPECT_EQ(player::commandMemory[2], 0x33);
  EXPECT_EQ(player::commandMemory[3], 0x00);
}

// Values the replay would index tables with, outside the loader's limits: clamped or dropped.
TEST(PatternCells, OutsideTheLimits) {
  auto module = moduleWith({{
      {.row = 0, .channel = 0, .note = 0x80, .instrument = 1},  // octave 8: note dropped
      {.row = 0, .channel = 1, .note = 0x4C, .instrument = 2},  // note nibble 12: dropped
      {.row = 0, .channel = 2, .note = note(4, 0), .instrument = 150},
      {.row = 0, .channel = 3, .volume = 65},
      {.row = 1, .channel = 0, .volume = 200},
      {.row = 1, .channel = 1, .instrument = 101, .volume = 0xFF},
      {.row = 1, .channel = 31, .note = note(4, 0), .instrument = 1, .volume = 10, .command = 'H', .info = 0x12},
  }});
  PlayerMachine m(playerConfig(programFileWith(module.build())));
  loadModule();
  ASSERT_EQ(playerErrorCode(), 0);
  EXPECT_EQ(decode(m.cell(0, 0, 0)), (DecodedCell{1, 0, 0, 0}));
  EXPECT_EQ(decode(m.cell(0, 0, 1)), (DecodedCell{2, 0, 0, 0}));
  EXPECT_EQ(decode(m.cell(0, 0, 2)), (DecodedCell{100, 428, 0, 0}));
  EXPECT_EQ(m.volumeByte(0, 0, 3), 64);
  EXPECT_EQ(m.volumeByte(0, 1, 0), 64);
  EXPECT_EQ(decode(m.cell(0, 1, 1)), (DecodedCell{100, 0, 0, 0}));
  EXPECT_EQ(m.volumeByte(0, 1, 1), 0xFF);
  for (int c = 0; c < 16; ++c) EXPECT_EQ(player::commandMemory[c], 0) << "channel " << c;
}

// A length word shorter than the packed data, a parapointer of 0 and one past the file's end:
// the rows that the data doesn't reach are empty, whatever an earlier pattern left in the
// staging block.
TEST(PatternCells, ShortAndMissingPatterns) {
  std::vector<S3mEvent> everyRow;
  for (int r = 0; r < 64; ++r) everyRow.push_back({.row = r, .channel = 1, .note = note(5, r % 12), .instrument = 2, .volume = r});
  auto module = moduleWith({everyRow, everyRow, everyRow, everyRow});
  module.packedLengths[1] = 5;  // row 0's event and its end
  module.patternPointers[2] = 0;
  module.patternPointers[3] = 0xFFFF;
  PlayerMachine m(playerConfig(programFileWith(module.build())));
  loadModule();
  ASSERT_EQ(playerErrorCode(), 0);
  EXPECT_EQ(decode(m.cell(0, 63, 1)), (DecodedCell{2, 180, 0, 0}));
  EXPECT_EQ(decode(m.cell(1, 0, 1)), (DecodedCell{2, 214, 0, 0}));
  EXPECT_EQ(m.volumeByte(1, 0, 1), 0);
  for (int p = 1; p < 4; ++p)
    for (int r = p == 1 ? 1 : 0; r < 64; ++r)
      for (int c = 0; c < 4; ++c) {
        ASSERT_EQ(decode(m.cell(p, r, c)), (DecodedCell{0, 0, 0, 0})) << p << " " << r << " " << c;
        ASSERT_EQ(m.volumeByte(p, r, c), 0xFF);
      }
}

}  // namespace
