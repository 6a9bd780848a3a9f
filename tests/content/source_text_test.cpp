// What every text source shares: its lines (a byte order mark skipped, every kind of line end),
// strict UTF-8 with the column of the first bad byte, and the way messages quote values and
// gather a fault repeated on many lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/charts/charts.h"
#include "content/diagnostics.h"
#include "content/source_text.h"
#include "content/text/text_source.h"
#include "content/tune/tune_source.h"

using Lines = std::vector<std::string>;

// Tries the shared helpers on small tables of input, then sends the same kinds of input through
// parseTextSource and parseSong to show that both parsers apply them. The last tests call
// shownMessages and shownValue directly, since these only shape the text of messages.
TEST(ContentTextSource, ByteOrderMarkAndEveryLineEnd) {
  const struct {
    std::string text;
    Lines lines;
  } cases[] = {
      {"a\nb\n", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"a\r\rb", {"a", "", "b"}},
      {"\xEF\xBB\xBF" "a\n\nb", {"a", "", "b"}},
      {"\xEF\xBB\xBF", {}},
      {"", {}},
  };
  // A line end closes a line and does not open another, so "a\nb\n" is two lines and a lone byte
  // order mark none. A CRLF pair is one end, but two carriage returns are two, with an empty line
  // between.
  for (const auto& c : cases) EXPECT_EQ(splitLines(c.text), c.lines) << c.text;
}

TEST(ContentTextSource, InvalidUtf8IsRefusedWithItsColumn) {
  const struct {
    std::string line;
    int column;
  } cases[] = {
      {"plain", 0},
      {"é ü ─", 0},
      {"a\xC0\xAF", 2},            // an overlong '/'
      {"\xE0\x80\xAF", 1},         // an overlong '/' in three bytes
      {"ab\xED\xA0\x80", 3},       // a UTF-16 surrogate
      {"\xF4\x90\x80\x80", 1},     // past U+10FFFF
      {"xy\xC3", 3},               // cut short
      {"\x80", 1},                 // a stray continuation byte
  };
  // Columns count from 1, which leaves 0 free to mean that the whole line is valid.
  for (const auto& c : cases) EXPECT_EQ(invalidUtf8Column(c.line), c.column) << c.line;

  Diagnostics d;
  StoreText text;
  // Two bad bytes in a row give one error, at the first of them.
  EXPECT_FALSE(parseTextSource("t.txt", "ok\nab\xC0\xAF\n", TextLayout::Column, 1, text, d));
  ASSERT_EQ(d.errors.size(), 1u);
  EXPECT_EQ(d.errors[0], "t.txt:2: column 3: not valid UTF-8");

  tune::SongDef song;
  Diagnostics songFaults;
  // The word, the blank, the quote and the "a" fill columns 1-8, so the first bad byte is in
  // column 9.
  EXPECT_FALSE(tune::parseSong("song.txt", "title \"a\xC0\xAF\"\n", song, songFaults));
  ASSERT_FALSE(songFaults.errors.empty());
  EXPECT_EQ(songFaults.errors[0], "song.txt:1: column 9: not valid UTF-8");
}

TEST(ContentTextSource, EveryKindOfSourceSkipsAByteOrderMarkAndTakesLoneCarriageReturns) {
  Diagnostics d;
  StoreText text;
  EXPECT_TRUE(parseTextSource("t.txt", "\xEF\xBB\xBF" "one\r<<page>>\rtwo\r", TextLayout::Column, 2, text, d))
      << (d.errors.empty() ? "" : d.errors[0]);
  tune::SongDef song;
  Diagnostics songFaults;
  EXPECT_TRUE(tune::parseSong("song.txt",
                              "\xEF\xBB\xBF" "title \"t\"\rspeed 6\rtempo 125\rchannel 1 left \"a\"\rorder p\r", song, songFaults))
      << shownErrors(songFaults);
  // The order is the last line of the source, so reading it as its own line shows that the lone
  // carriage returns before it were taken as line ends.
  EXPECT_EQ(song.orderNames, Lines{"p"});
}

TEST(ContentDiagnostics, ARepeatedFaultIsShownOnceWithItsCount) {
  Lines messages = {"v.txt:3: too many", "other.txt: missing", "v.txt:5: too many", "v.txt:7: another", "v.txt:9: too many",
                    "w.txt:9: too many"};
  EXPECT_EQ(shownMessages(messages), (Lines{"v.txt:3: too many (and on 2 more lines, the last 9)", "other.txt: missing",
                                            "v.txt:7: another", "w.txt:9: too many"}));
  Lines many;
  for (int i = 1; i <= 100000; ++i) many.push_back("v.txt:" + std::to_string(i) + ": more voters than the list holds");
  EXPECT_EQ(shownMessages(many), Lines{"v.txt:1: more voters than the list holds (and on 99,999 more lines, the last 100000)"});
}

TEST(ContentDiagnostics, AQuotedValueIsCutAndItsControlCharactersWrittenOut) {
  EXPECT_EQ(shownValue("30"), "30");
  // The length is given because a string made from the bare literal would end at the zero byte.
  EXPECT_EQ(shownValue(std::string("a\0b", 3)), "a\\0b");
  // The mark is a literal of its own, since the hex escape before it would otherwise take in the
  // digits "30".
  EXPECT_EQ(shownValue("\xEF\xBB\xBF" "30"), "\\uFEFF30");
  EXPECT_EQ(shownValue("tab\there\x1B"), "tab\\there\\x1B");
  EXPECT_EQ(shownValue("a\xC0\xAF"), "a\\xC0\\xAF");
  EXPECT_EQ(shownValue(std::string(10000, 'x')), std::string(60, 'x') + "…");
  std::string accents;
  for (int i = 0; i < 100; ++i) accents += "é";
  std::string cut;
  for (int i = 0; i < 60; ++i) cut += "é";
  // The limit of 60 counts characters, not bytes: each é takes two bytes, so 120 bytes are kept
  // here.
  EXPECT_EQ(shownValue(accents), cut + "…") << "cut at a character, never inside one";
}
