// The page font's source and its 9 x 16 form: glyph order, rows, the blank and inked codes, and the
// VGA's ninth-column rule.
#include <gtest/gtest.h>

#include <string>

#include "content/pictures/page_font.h"

namespace {
// A complete font source: every glyph a frame, but 00h, 20h and FFh blank. `edit` may change the
// text of one glyph (code, its 16 rows as one string).
std::string fontSource(int editCode = -1, const std::string& editRows = "") {
  std::string s = "# test font\n";
  char header[16];
  for (int code = 0; code < 256; ++code) {
    std::snprintf(header, sizeof header, "glyph %02Xh\n", code);
    s += header;
    // The replacement goes in as it is, so a case can pass rows of a wrong width or a wrong number
    // of them.
    if (code == editCode) {
      s += editRows;
      continue;
    }
    bool blank = code == 0x00 || code == 0x20 || code == 0xFF;
    for (int y = 0; y < 16; ++y) s += blank ? "........\n" : y == 0 || y == 15 ? "########\n" : "#......#\n";
  }
  return s;
}

std::string rows(int n, const std::string& row) {
  std::string s;
  for (int i = 0; i < n; ++i) s += row + "\n";
  return s;
}

// Only the first message is returned, and an empty string when there is none, so later messages
// caused by the same fault don't matter to the cases.
std::string firstError(const std::string& source) {
  Diagnostics d;
  SourceFont font;
  parsePageFontSource("font.txt", source, font, d);
  return d.errors.empty() ? "" : d.errors.front();
}

// The line on which glyph `code`'s header stands in fontSource().
int headerLine(int code) { return 2 + 17 * code; }
}  // namespace

TEST(ContentPageFont, ACompleteSourceParses) {
  Diagnostics d;
  SourceFont font;
  ASSERT_TRUE(parsePageFontSource("font.txt", fontSource(), font, d)) << d.errors[0];
  // A row becomes one byte with ink as 1 bits: "########" is FFh and "#......#" is 81h.
  EXPECT_EQ(font[0x41][0], 0xFF);
  EXPECT_EQ(font[0x41][1], 0x81);
  EXPECT_EQ(font[0x20][5], 0x00);
}

TEST(ContentPageFont, FaultsAreNamedWithFileAndLine) {
  // A fault of the whole glyph is reported at its header line, a malformed row at its own line.
  // The row of nine follows three good rows, so it is four lines below the header. The font that
  // stops early is named without a line, by its last complete glyph.
  const struct {
    const char* what;
    std::string source;
    std::string message;
  } cases[] = {
      {"ink in the space", fontSource(0x20, rows(15, "........") + "...#....\n"),
       "font.txt:" + std::to_string(headerLine(0x20)) + ": glyph 20h must have no ink (the page draws nothing for it)"},
      {"a blank letter", fontSource(0x41, rows(16, "........")),
       "font.txt:" + std::to_string(headerLine(0x41)) + ": glyph 41h has no ink; every printable character needs a glyph"},
      {"a blank picture character", fontSource(0x09, rows(16, "........")),
       "font.txt:" + std::to_string(headerLine(0x09)) + ": glyph 09h has no ink; every printable character needs a glyph"},
      {"a row of nine", fontSource(0x42, rows(3, "########") + "#########\n" + rows(12, "#......#")),
       "font.txt:" + std::to_string(headerLine(0x42) + 4) + ": a glyph row is 8 characters of '#' (ink) and '.' (paper)"},
      {"a glyph of 15 rows", fontSource(0x43, rows(15, "########")),
       "font.txt:" + std::to_string(headerLine(0x43)) + ": glyph 43h has 15 rows; a glyph has 16"},
      {"a font that stops early", fontSource().substr(0, fontSource().find("glyph FEh")),
       "font.txt: ends after glyph FDh; the font has 256 glyphs, 00h to FFh"},
      {"a bad header", "glyph 4Gh\n", "font.txt:1: expected a line \"glyph XXh\" (XX the code, 00 to FF)"},
  };
  for (const auto& c : cases) EXPECT_EQ(firstError(c.source), c.message) << c.what;
}

TEST(ContentPageFont, GlyphsOutOfOrderAreNamed) {
  std::string s = fontSource();
  size_t a = s.find("glyph 10h"), b = s.find("glyph 11h");
  // Both headers are nine characters long, so the first replacement leaves the position b and all
  // line numbers as they were.
  s.replace(a, 9, "glyph 11h");
  s.replace(b, 9, "glyph 10h");
  EXPECT_EQ(firstError(s), "font.txt:" + std::to_string(headerLine(0x10)) +
                               ": glyph 11h out of order; the glyphs run 00h to FFh and glyph 10h comes next");
}

TEST(ContentPageFont, TheNinthColumnRepeatsTheEighthOnlyForLineGraphics) {
  SourceFont font{};
  for (int code = 0; code < 256; ++code) font[code].fill(0x01);  // ink in the eighth column only
  std::vector<uint8_t> bytes = pageFontBytes(font);
  // 256 glyphs of 16 rows and 9 columns, one byte a pixel.
  ASSERT_EQ(bytes.size(), 36'864u);
  // The codes include both sides of each border of the range, BFh and C0h, DFh and E0h. B3h is a
  // line character too but lies below the range, so its ninth column stays paper.
  for (int code : {0x00, 0x41, 0xB3, 0xBF, 0xC0, 0xC4, 0xDB, 0xDF, 0xE0, 0xFF}) {
    bool repeats = code >= 0xC0 && code <= 0xDF;
    for (int y = 0; y < 16; ++y) {
      const uint8_t* row = &bytes[144 * code + 9 * y];
      // The lowest bit of a source row is the rightmost of its eight pixels, so 01h puts ink in
      // column 7 and leaves column 0 as paper.
      EXPECT_EQ(row[7], 15);
      EXPECT_EQ(row[8], repeats ? 15 : 4) << "glyph " << code << " row " << y;
      EXPECT_EQ(row[0], 4);
    }
  }
}
