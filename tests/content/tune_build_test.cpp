// Building the tune: the module holds what the source says, and what the magazine's player could
// not load or would not play as written stops the build at the cell, instrument or order at fault.
#include <gtest/gtest.h>

#include <functional>

#include "tests/content/tune_s3m_reader.h"
#include "content/diagnostics.h"
#include "content/tune/tune_build.h"

namespace {

constexpr int kFirstRowLine = 10;

tune::InstrumentDef tonal(int number, uint32_t rate = 8363) {
  tune::InstrumentDef d;
  d.number = number;
  d.name = "Tonal " + std::to_string(number);
  d.file = "ins.txt";
  d.line = 100 + number;
  d.rateHz = rate;
  d.cycleSamples = 16;
  d.oscillators.push_back({});
  d.oscillators.back().wave = tune::Wave::Saw;
  d.loopCycles = 2;
  return d;
}

tune::InstrumentDef drum(int number) {
  tune::InstrumentDef d;
  d.number = number;
  d.name = "Drum " + std::to_string(number);
  d.file = "ins.txt";
  d.line = 100 + number;
  d.rateHz = 16726;
  // 0.05 s at 16726 Hz is about 836 samples, small enough that the drum stays clear of the length
  // and memory limits until a case changes it.
  d.lengthSeconds = 0.05;
  d.noises.push_back({});
  return d;
}

tune::PatternDef pattern(const std::string& name, int channels) {
  tune::PatternDef p;
  p.name = name;
  p.file = name + ".txt";
  // Cells lie row by row, so a cell's index is row * channels + channel.
  p.cells.assign(static_cast<size_t>(64 * channels), s3m::Cell{});
  for (int r = 0; r < 64; ++r) p.rowLines.push_back(kFirstRowLine + r);
  return p;
}

// Two channels (left, right), a tonal instrument at the period table's rate, a drum, one
// off-table tonal instrument, and patterns "a" and "b" played a, b, a.
tune::Source smallSource() {
  tune::Source s;
  s.song.file = "song.txt";
  s.song.title = "Small";
  s.song.speed = 6;
  s.song.tempo = 125;
  s.song.channels = {{"one", false, 3}, {"two", true, 4}};
  s.song.orderNames = {"a", "b", "a"};
  s.song.orderLine = 5;
  s.instruments = {tonal(1), drum(2), tonal(3, 16726)};
  s.patterns = {pattern("a", 2), pattern("b", 2)};
  // The fields are note, instrument, volume, command and parameter. Note 40h has the octave in the
  // high digit and the semitone in the low one.
  s.patterns[0].cells[0] = {0x40, 1, 40, 0, 0};
  s.patterns[1].cells[5 * 2 + 1] = {0x45, 2, s3m::kNoVolume, 8, 0x52};
  return s;
}

// The index takes two channels for granted, so this works only on patterns made with pattern(name,
// 2). The pattern argument is an index into s.patterns, not a place in the order list.
s3m::Cell& cell(tune::Source& s, int pattern, int row, int channel) {
  return s.patterns[static_cast<size_t>(pattern)].cells[static_cast<size_t>(row * 2 + channel)];
}

TEST(TuneBuild, TheModuleHoldsTheSource) {
  tune::BuiltTune t;
  Diagnostics d;
  ASSERT_TRUE(tune::buildTune(smallSource(), t, d)) << shownErrors(d);
  std::string error;
  s3m_read::Module r;
  ASSERT_TRUE(s3m_read::read(t.bytes, r, &error)) << error;
  EXPECT_EQ(r.title, "Small");
  // Names become pattern indexes: "a" is 0 and "b" is 1, with FFh closing the list.
  EXPECT_EQ(r.orders, (std::vector<uint8_t>{0, 1, 0, 0xFF}));
  EXPECT_EQ(r.patNum, 2);
  EXPECT_EQ(r.channelSettings[0], 0) << "the first left channel";
  EXPECT_EQ(r.channelSettings[1], 8) << "the first right channel";
  EXPECT_EQ(r.channelSettings[2], 0xFF);
  ASSERT_EQ(r.instruments.size(), 3u);
  EXPECT_EQ(r.instruments[1].c2Speed, 16726u);
  EXPECT_EQ(r.patterns[0].rows[0][0].note, 0x40);
  EXPECT_EQ(r.patterns[1].rows[5][1].command, 8);
  EXPECT_EQ(t.patternNames, (std::vector<std::string>{"a", "b"}));
  // Two patterns of two channels at 320 bytes a channel, which is 64 rows of 5 bytes. Pattern "a"
  // counts once although it is played twice.
  EXPECT_EQ(t.patternMemoryBytes, 2u * 2 * 320);
  // Three patterns of 64 rows at 125 (50 ticks a second) and speed 6, then back to order 0.
  EXPECT_EQ(t.walk.rowsBeforeLoop, 192);
  // 192 rows of 6 ticks at 50 ticks a second make 23.04 s.
  EXPECT_NEAR(t.walk.secondsBeforeLoop, 192 * 6 / 50.0, 1e-9);
  EXPECT_EQ(t.walk.loopOrder, 0);
  EXPECT_EQ(t.walk.loopRow, 0);
}

// Speed and tempo must carry over from one order to the next, and a repeat must be recognised by
// order and row together, since order 1 is entered twice at different rows.
TEST(TuneBuild, TheWalkFollowsSpeedTempoJumpsAndBreaks) {
  tune::Source s = smallSource();
  cell(s, 0, 0, 1) = {s3m::kNoNote, 0, s3m::kNoVolume, 1, 0x03};   // A03: speed 3 from row 0
  cell(s, 0, 31, 0) = {s3m::kNoNote, 0, s3m::kNoVolume, 3, 0x16};  // C16: on to the next order, row 16
  cell(s, 1, 20, 1) = {s3m::kNoNote, 0, s3m::kNoVolume, 20, 0xFA}; // T FAh = 250: 100 ticks a second
  cell(s, 1, 40, 0) = {s3m::kNoNote, 0, s3m::kNoVolume, 2, 0x01};  // B01: back to order 1
  tune::BuiltTune t;
  Diagnostics d;
  ASSERT_TRUE(tune::buildTune(s, t, d)) << shownErrors(d);
  // Order 0: rows 0-31 at speed 3, tempo 125; order 1 from row 16: rows 16-19 at 125, 20-40 at
  // 250; then order 1 again from row 0, which was not played before: rows 0-15 at 250. Row 16 of
  // order 1 comes round again and is where the song loops.
  EXPECT_EQ(t.walk.rowsBeforeLoop, 32 + 4 + 21 + 16);
  // 36 rows of 3 ticks at 50 a second are 2.16 s, and 37 rows at 100 a second are 1.11 s. The row
  // that holds the tempo command already counts at the new tempo.
  EXPECT_NEAR(t.walk.secondsBeforeLoop, (32 + 4) * 3 / 50.0 + (21 + 16) * 3 / 100.0, 1e-9);
  EXPECT_EQ(t.walk.loopOrder, 1);
  EXPECT_EQ(t.walk.loopRow, 16);
  EXPECT_EQ(t.walk.ordersPlayed, (std::vector<int>{0, 1, 1}));
}

struct Fault {
  const char* what;
  // Applied to a fresh smallSource() just before the build.
  std::function<void(tune::Source&)> spoil;
  std::string where;  // "file:line: " at the start of the message
  // A fragment that may stand anywhere in the text, unlike the location, which must open it.
  const char* message;
};

TEST(TuneBuild, WhatThePlayerWouldNotTakeStopsTheBuild) {
  // The inner lambda captures by value because it runs after at() has returned, when the
  // parameters no longer exist.
  auto at = [](int p, int row, int ch, s3m::Cell c) { return [=](tune::Source& s) { cell(s, p, row, ch) = c; }; };
  // Puts a lone command in pattern "b", row 7, second channel, which is the place that row7
  // describes.
  auto command = [&](uint8_t k, uint8_t x) { return at(1, 7, 1, {s3m::kNoNote, 0, s3m::kNoVolume, k, x}); };
  const std::string row7 = "b.txt:" + std::to_string(kFirstRowLine + 7) + ": channel 2: ";
  const Fault faults[] = {
      {"instrument beyond the file", at(0, 3, 0, {0x40, 4, s3m::kNoVolume, 0, 0}), "a.txt:13: channel 1: ", "instrument 4 is not in"},
      {"octave 0 below A", at(1, 7, 1, {0x08, 1, s3m::kNoVolume, 0, 0}), row7, "notes below A-0"},
      {"command V", command(22, 0x40), row7, "does not play command V"},
      {"command I", command(9, 0x11), row7, "does not play command I"},
      {"speed 0", command(1, 0x00), row7, "speed is 01 to 20"},
      {"speed 21h", command(1, 0x21), row7, "speed is 01 to 20"},
      {"tempo as speed", command(20, 0x20), row7, "acts as a speed"},
      {"jump past the orders", command(2, 0x03), row7, "only 3 orders"},
      {"break to row 64", command(3, 0x64), row7, "00 to 63"},
      {"break in hex", command(3, 0x1A), row7, "decimal digits"},
      {"slide both ways", command(4, 0x12), row7, "one way"},
      {"zero vibrato", command(8, 0x00), row7, "write the parameter out"},
      {"zero slide", command(4, 0x00), row7, "write the parameter out"},
      {"zero porta", command(7, 0x00), row7, "write the parameter out"},
      {"retrigger volume", command(17, 0x23), row7, "write Q0y"},
      {"SB loop", command(19, 0xB2), row7, "only S8x, SAx, SCx and SDx"},
      {"SC0", command(19, 0xC0), row7, "0 ticks does nothing"},
      {"arpeggio off the table",
       [](tune::Source& s) {
         cell(s, 1, 10, 0) = {0x40, 3, s3m::kNoVolume, 0, 0};
         cell(s, 1, 12, 0) = {s3m::kNoNote, 0, s3m::kNoVolume, 10, 0x37};
       },
       "b.txt:22: channel 1: ", "arpeggio plays the period table's pitches; instrument 3"},
      {"pattern not in the order list", [](tune::Source& s) { s.patterns.push_back(pattern("c", 2)); }, "c.txt:1: ", "not in the order list"},
      {"order without a pattern", [](tune::Source& s) { s.song.orderNames.push_back("d"); }, "song.txt:5: ", "no patterns/d.txt"},
      {"sample too long",
       [](tune::Source& s) {
         // 33452 Hz for 2 s is 66,904 samples, over the limit of 65,534.
         s.instruments[1].rateHz = 33452;
         s.instruments[1].lengthSeconds = 2;
       },
       "ins.txt:102: ", "at most 65,534"},
      {"card memory",
       [](tune::Source& s) {
         // Six drums of 50000 x 1.3 = 65,000 samples each pass the length limit singly but total
         // 390,000 bytes. The error is expected at the last instrument, number 9.
         for (int i = 4; i <= 9; ++i) {
           s.instruments.push_back(drum(i));
           s.instruments.back().rateHz = 50000;
           s.instruments.back().lengthSeconds = 1.3;
         }
       },
       "ins.txt:109: ", "keep them within 262144"},
      {"pattern memory",
       [](tune::Source& s) {
         // With "a" and "b" this makes 58 patterns, and 58 x 2 x 320 = 37,120 bytes. Each new name
         // also joins the order list, otherwise the fault for unlisted patterns would apply as
         // well.
         for (int p = 0; p < 56; ++p) {
           s.patterns.push_back(pattern("x" + std::to_string(p), 2));
           s.song.orderNames.push_back("x" + std::to_string(p));
         }
       },
       "song.txt:5: ", "58 patterns of 2 channels take 37120 bytes"},
  };
  for (const Fault& f : faults) {
    tune::Source s = smallSource();
    f.spoil(s);
    tune::BuiltTune t;
    Diagnostics d;
    EXPECT_FALSE(tune::buildTune(s, t, d)) << f.what;
    const std::string error = shownErrors(d);
    // Searching backwards from position 0 can match only at the very start, so the expected
    // location has to belong to the first error shown.
    EXPECT_EQ(error.rfind(f.where, 0), 0u) << f.what << ": " << error;
    EXPECT_NE(error.find(f.message), std::string::npos) << f.what << ": " << error;
  }
}

TEST(TuneBuild, CommandsThePlayerPlaysAsWrittenPass) {
  // Many pairs sit right beside a refused one: speed 20h passes where 21h fails, tempo 21h where
  // 20h fails, order 2 where 3 fails, and row 63 where 64 fails.
  const std::pair<uint8_t, uint8_t> commands[] = {
      {1, 0x20},  {2, 0x02},  {3, 0x63},  {4, 0x0F},  {4, 0xF0},  {4, 0x3F},  {4, 0xF3},  {5, 0xF2},  {5, 0xE4}, {6, 0x08},
      {7, 0xFF},  {8, 0x52},  {10, 0x37}, {11, 0x01}, {12, 0x10}, {15, 0x20}, {17, 0x03}, {19, 0x87}, {19, 0xA4}, {19, 0xC3},
      {19, 0xD1}, {20, 0x21}, {20, 0xFF}, {21, 0x31}};
  for (auto [k, x] : commands) {
    tune::Source s = smallSource();
    // The last instrument named on channel 0 is number 1, at the period table's rate, so arpeggio
    // J37 passes here though it is refused after instrument 3.
    cell(s, 1, 62, 0) = {s3m::kNoNote, 0, s3m::kNoVolume, k, x};
    tune::BuiltTune t;
    Diagnostics d;
    // Command 1 is the letter A, so the pair 4, 3Fh is printed as "D3f".
    EXPECT_TRUE(tune::buildTune(s, t, d)) << char('A' + k - 1) << std::hex << int(x) << ": " << shownErrors(d);
  }
}

}  // namespace
