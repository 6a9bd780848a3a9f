// The issue's tune as the build wrote it into the program file: a module at byte 106,000 that
// keeps within every limit the magazine's loader relies on and the memory its player has, uses
// only what the replay plays, and plays for at least two minutes before it repeats.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "tests/content/tune_s3m_reader.h"
#include "content/diagnostics.h"
#include "content/tune/tune_build.h"
#include "content/tune/tune_source.h"
#include "magazine/load_image.h"
#include "tests/support/files.h"

namespace {

// Checks the finished program file rather than a freshly built tune. For each test SetUp() loads
// the file, cuts out the module, parses it with s3m_read and derives the played orders and the
// channel count. The tests then compare the module with a new build from the source data, hold
// header, samples and patterns to the loader's limits, and walk the rows to time the song. The
// pattern, timing and effects tests use played entries as pattern indexes, so they depend on the
// range that the header test checks.
class TuneIssue : public ::testing::Test {
 protected:
  void SetUp() override {
    file = builtProgramFile();
    // A fatal failure in SetUp() keeps the test body from running, so no test works on a file too
    // short to hold a module.
    ASSERT_GT(file.size(), image::kModuleOffsetBytes) << "the build writes quovel#1.exe beside the program";
    module = moduleOf(file);
    std::string error;
    ASSERT_TRUE(s3m_read::read(module, m, &error)) << error;
    // The loader's view of the order list: the entries before the first FFh.
    for (uint8_t o : m.orders) {
      // Entries behind the first FFh are never reached, so they stay out of every later check.
      // Without an FFh the whole list would count.
      if (o == 0xFF) break;
      played.push_back(o);
    }
    // The result is the highest used channel plus one, so a gap is counted in: channels 0 and 2
    // alone would give 3. The header test then finds the gap, because FFh is above 15.
    for (size_t c = 0; c < 16; ++c)
      if (m.channelSettings[c] != 0xFF) channelCount = static_cast<int>(c) + 1;
  }
  std::vector<uint8_t> file, module;
  s3m_read::Module m;
  // Pattern numbers in playing order; the index is the order position that a B command names.
  std::vector<uint8_t> played;
  int channelCount = 1;
};

TEST_F(TuneIssue, TheProgramFileIsTheHeadThenTheModuleBuiltFromDataTune) {
  const std::string head(file.begin(), file.begin() + 64);
  EXPECT_EQ(head.rfind("Quovel #1", 0), 0u) << head;
  const std::string text(file.begin(), file.begin() + 512);
  EXPECT_NE(text.find("follows at byte 106000"), std::string::npos);
  // The bytes from the first 1Ah to the module must be zero. If there were no 1Ah, npos + 1 would
  // wrap to 0 and the check would fail at the first letter of the heading.
  for (size_t i = text.find('\x1A') + 1; i < image::kModuleOffsetBytes; ++i) ASSERT_EQ(file[i], 0) << "byte " << i;
  // The module in the file is the one the source gives today.
  tune::Source source;
  tune::BuiltTune built;
  Diagnostics d;
  ASSERT_TRUE(tune::readSource(std::string(QUOVEL_SOURCE_DIR) + "/data", source, d)) << shownErrors(d);
  ASSERT_TRUE(tune::buildTune(source, built, d)) << shownErrors(d);
  // Comparing the vectors inside the macro argument makes a mismatch print a plain false rather
  // than both modules byte by byte.
  EXPECT_EQ(built.bytes == module, true) << "quovel#1.exe is older than data/tune/";
}

TEST_F(TuneIssue, HeaderAndOrderListWithinTheLoadersLimits) {
  EXPECT_EQ(m.signature, "SCRM");
  EXPECT_GE(m.insNum, 1);
  EXPECT_LE(m.insNum, 99);
  EXPECT_GT(m.ordNum, 0);
  EXPECT_LE(m.ordNum, 255);
  EXPECT_LE(m.headerEnd, 1341u) << "header, orders and parapointers lie in the bytes the loader reads";
  // Searches the complete list, because played has already been cut at the marker.
  EXPECT_NE(std::find(m.orders.begin(), m.orders.end(), 0xFF), m.orders.end()) << "an FFh ends the order list";
  EXPECT_EQ(std::find(m.orders.begin(), m.orders.end(), 0xFE), m.orders.end()) << "no FEh markers";
  ASSERT_FALSE(played.empty());
  for (uint8_t o : played) {
    EXPECT_LE(o, 99);
    // An order entry is used directly as an index into m.patterns, so it must be below the pattern
    // count.
    EXPECT_LT(o, m.patNum);
  }
  EXPECT_GE(m.initialSpeed, 1);
  EXPECT_LE(m.initialSpeed, 32);
  // 33 is the lowest tempo a T command can set; 20h (32) and below act as a speed.
  EXPECT_GE(m.initialTempo, 33);
  for (uint16_t p : m.instrumentPointers) EXPECT_NE(p, 0);
  for (uint16_t p : m.patternPointers) EXPECT_NE(p, 0);
  // Four to eight channels, contiguous from channel 0.
  EXPECT_GE(channelCount, 4);
  EXPECT_LE(channelCount, 8);
  for (int c = 0; c < channelCount; ++c) EXPECT_LE(m.channelSettings[static_cast<size_t>(c)], 15) << c;
}

TEST_F(TuneIssue, SamplesWithinTheLoadersLimitsAndTheCardsMemory) {
  size_t card = 0;
  for (const s3m_read::Instrument& in : m.instruments) {
    SCOPED_TRACE(in.name);
    EXPECT_EQ(in.type, 1);
    EXPECT_EQ(in.pack, 0) << "uncompressed";
    EXPECT_EQ(in.flags & 0x06, 0) << "8-bit mono";
    EXPECT_GT(in.length, 0u);
    // At most 65,534, so that even with the loader's extra byte the count still fits 16 bits.
    EXPECT_LT(in.length, 65535u);
    EXPECT_LE(in.volume, 64);
    EXPECT_GT(in.c2Speed, 0u);
    EXPECT_LE(in.c2Speed, 0xFFFFu);
    EXPECT_LE(in.memSeg, 0xFFFFu) << "the loader reads the low 16 bits";
    // A looped sample is uploaded only as far as its loop end, so data behind the loop costs file
    // space but no card memory.
    uint32_t upload = in.length;
    if (in.flags & 1) {
      EXPECT_GT(in.loopEnd, 0u);
      EXPECT_LT(in.loopBegin, in.loopEnd);
      EXPECT_LE(in.loopEnd, in.length);
      upload = in.loopEnd;
    }
    // The loader reads one byte past the uploaded data.
    EXPECT_LE(16u * in.memSeg + upload + 1, module.size());
    // The extra byte read for each sample takes card memory too, so it is part of the sum.
    card += upload + 1;
  }
  EXPECT_LE(card, 256u * 1024) << "within the smallest card's memory, well within 1 MB";
}

TEST_F(TuneIssue, PatternsWithinTheLoadersLimitsAndThePlayersMemory) {
  // A pattern takes its memory once however often it is played. The limit of 35,840 bytes allows
  // 14 patterns of 8 channels or 28 of 4.
  std::set<uint8_t> distinct(played.begin(), played.end());
  // Each pattern takes channels x 320 bytes next to a 64 KB staging block in about 120 KB.
  EXPECT_LE(distinct.size() * static_cast<size_t>(channelCount) * 320, 14u * 8 * 320);
  const std::set<char> playedCommands = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'J', 'K', 'L', 'O', 'Q', 'S', 'T', 'U'};
  for (uint8_t p : distinct) {
    for (int r = 0; r < 64; ++r)
      for (int c = 0; c < 32; ++c) {
        const s3m_read::Event& e = m.patterns[p].rows[static_cast<size_t>(r)][static_cast<size_t>(c)];
        SCOPED_TRACE("pattern " + std::to_string(p) + " row " + std::to_string(r) + " channel " + std::to_string(c));
        // FFh means no note and no volume, while 0 means no instrument and no command. Volume 0 is
        // therefore an event.
        const bool any = e.note != 0xFF || e.instrument || e.volume != 0xFF || e.command;
        if (c >= channelCount) {
          EXPECT_FALSE(any) << "an event in a channel the loader ignores";
          continue;
        }
        // FFh is an empty note and FEh a key-off; neither has an octave or semitone to check.
        if (e.note != 0xFF && e.note != 0xFE) {
          EXPECT_LE(e.note >> 4, 7);
          EXPECT_LE(e.note & 0x0F, 11);
          EXPECT_GE(e.note, 0x09) << "below A-0 the period does not fit the cell";
        }
        EXPECT_LE(e.instrument, m.insNum);
        EXPECT_TRUE(e.volume <= 64 || e.volume == 0xFF);
        if (e.command) {
          const char k = static_cast<char>('A' + e.command - 1);
          EXPECT_TRUE(playedCommands.count(k)) << k;
          const int x = e.info >> 4;
          if (k == 'S') {
            EXPECT_TRUE(x == 0x8 || x == 0xA || x == 0xC || x == 0xD);
          }
          if (k == 'C') {
            // The parameter is two decimal digits in hex positions: 63h gives 10 x 6 + 3 = 63, the
            // last row.
            EXPECT_LE(10 * x + (e.info & 15), 63);
          }
          if (k == 'B') {
            EXPECT_LT(e.info, played.size());
          }
        }
      }
  }
}

TEST_F(TuneIssue, PlaysAtLeastTwoMinutesBeforeItRepeats) {
  // Rows x speed x 5 / (2 x tempo) seconds, along the order list as the replay takes it.
  int speed = m.initialSpeed, tempo = m.initialTempo;
  size_t order = 0;
  int row = 0;
  double seconds = 0;
  // The walk ends when an order and row come up a second time. Since both are bounded, it must
  // end.
  std::set<std::pair<size_t, int>> seen;
  std::set<size_t> ordersVisited;
  while (seen.insert({order, row}).second) {
    ordersVisited.insert(order);
    const auto& cells = m.patterns[played[order]].rows[static_cast<size_t>(row)];
    int jump = -1, breakTo = -1;
    // Channels are read left to right, so if two of them set the same thing in one row, the
    // rightmost wins.
    for (int c = 0; c < channelCount; ++c) {
      const s3m_read::Event& e = cells[static_cast<size_t>(c)];
      if (e.command == 1) speed = std::min<int>(e.info, 0x20);
      // T7D sets the tempo to 125, while T06 sets the speed to 6.
      if (e.command == 20) (e.info > 0x20 ? tempo : speed) = e.info;
      if (e.command == 2) jump = e.info;
      if (e.command == 3) breakTo = 10 * (e.info >> 4) + (e.info & 15);
    }
    // Added after the row's commands, so a change already counts for its own row. Speed 6 at tempo
    // 125 gives 0.12 s.
    seconds += speed * 5.0 / (2.0 * tempo);
    if (jump >= 0 || breakTo >= 0 || row == 63) {
      // With B and C in one row, B chooses the order and C the row. C alone moves on to the next
      // order, and running off the end wraps to order 0.
      order = jump >= 0 ? static_cast<size_t>(jump) : order + 1;
      if (order >= played.size()) order = 0;
      row = breakTo >= 0 ? breakTo : 0;
    } else {
      ++row;
    }
  }
  EXPECT_GE(seconds, 120.0);
  EXPECT_LE(seconds, 300.0) << "an issue's tune, not an album";
  EXPECT_EQ(ordersVisited.size(), played.size()) << "every order is played before the song repeats";
}

TEST_F(TuneIssue, UsesTheEffectsThePlayerSupports) {
  std::set<std::string> used;
  for (uint8_t p : std::set<uint8_t>(played.begin(), played.end()))
    for (const auto& row : m.patterns[p].rows)
      for (const s3m_read::Event& e : row) {
        if (!e.command) continue;
        std::string k(1, static_cast<char>('A' + e.command - 1));
        // S commands are told apart by their high digit: command 19 with C3h is recorded as "SC".
        if (k == "S") k += "0123456789ABCDEF"[e.info >> 4];
        used.insert(k);
      }
  for (const char* k : {"A", "T", "B", "C", "D", "G", "H", "J", "Q", "S8", "SC", "SD"}) EXPECT_TRUE(used.count(k)) << k;
}

}  // namespace
