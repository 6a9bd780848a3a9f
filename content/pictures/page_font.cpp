/*
 * Reads the page font from its text form into one bit a pixel, then expands it into cells of one
 * byte a pixel. parsePageFontSource takes the glyphs in code order and looks at their ink only
 * when the layout gave no errors. pageFontBytes checks nothing itself, so it should be given a
 * font whose parse returned true.
 */
#include "content/pictures/page_font.h"

#include <cstdio>

#include "content/text/text_source.h"

namespace {
std::string hexCode(int code) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02Xh", code);
  return buf;
}

bool blankByRule(int code) { return code == 0x00 || code == 0x20 || code == 0xFF; }

// "glyph 41h" -> 0x41; -1 when the line is not a glyph header.
int glyphHeader(const std::string& line) {
  // The two hex digits stand at positions 6 and 7, so the h must be at 8 and, if the line goes on,
  // a space at 9: "glyph 041h" and "glyph 41hx" are both refused.
  if (line.rfind("glyph ", 0) != 0 || line.size() < 9 || line[8] != 'h') return -1;
  if (line.size() > 9 && line[9] != ' ') return -1;
  int code = 0;
  for (int i = 6; i < 8; ++i) {
    char c = line[i];
    int v = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (v < 0) return -1;
    code = code * 16 + v;
  }
  return code;
}
}  // namespace

bool parsePageFontSource(const std::string& file, const std::string& content, SourceFont& font, Diagnostics& d) {
  size_t errorsBefore = d.errors.size();
  font = {};
  std::vector<std::string> lines = splitLines(content);
  int next = 0;  // the code the next glyph must have
  std::array<int, kGlyphs> headerLine{};
  for (size_t n = 0; n < lines.size(); ++n) {
    const std::string& line = lines[n];
    int lineNumber = static_cast<int>(n) + 1;
    if (line.find_first_not_of(' ') == std::string::npos || line[0] == '#') continue;
    int code = glyphHeader(line);
    if (code < 0) {
      d.error(file, lineNumber, "expected a line \"glyph XXh\" (XX the code, 00 to FF)");
      continue;
    }
    if (code != next) {
      d.error(file, lineNumber,
              "glyph " + hexCode(code) + " out of order; the glyphs run 00h to FFh and glyph " + hexCode(next) + " comes next");
      // A code already passed is dropped, while a gap moves the count on: if 41h is missing, 42h
      // is reported once and 43h is in order again.
      if (code < next) continue;
    }
    next = code + 1;
    headerLine[code] = lineNumber;
    int rows = 0;
    while (rows < kGlyphRows && n + 1 < lines.size()) {
      const std::string& row = lines[n + 1];
      bool isRow = row.size() == kSourceColumns && row.find_first_not_of("#.") == std::string::npos;
      // A malformed line is reported but still taken as a row without ink, so the rows after it
      // keep their places. Only the next glyph's header ends a glyph early, and it is left for the
      // outer loop.
      if (!isRow) {
        if (glyphHeader(row) < 0)
          d.error(file, static_cast<int>(n) + 2,
                  "a glyph row is 8 characters of '#' (ink) and '.' (paper)");
        else
          break;
      }
      uint8_t bits = 0;
      // The leftmost character goes to bit 7: "..####.." gives 3Ch.
      for (int x = 0; isRow && x < kSourceColumns; ++x)
        if (row[x] == '#') bits |= static_cast<uint8_t>(0x80 >> x);
      font[code][rows++] = bits;
      ++n;
    }
    if (rows != kGlyphRows)
      d.error(file, lineNumber, "glyph " + hexCode(code) + " has " + std::to_string(rows) + " rows; a glyph has 16");
  }
  if (next == 0) d.error(file, 0, "has no glyphs; the font has 256, 00h to FFh");
  else if (next < kGlyphs) d.error(file, 0, "ends after glyph " + hexCode(next - 1) + "; the font has 256 glyphs, 00h to FFh");
  // Past this point all 256 glyphs have been read, so headerLine has a line for each code.
  if (d.errors.size() != errorsBefore) return false;
  for (int code = 0; code < kGlyphs; ++code) {
    bool ink = false;
    for (uint8_t bits : font[code]) ink |= bits != 0;
    if (blankByRule(code) && ink)
      d.error(file, headerLine[code], "glyph " + hexCode(code) + " must have no ink (the page draws nothing for it)");
    if (!blankByRule(code) && !ink)
      d.error(file, headerLine[code], "glyph " + hexCode(code) + " has no ink; every printable character needs a glyph");
  }
  return d.errors.size() == errorsBefore;
}

std::vector<uint8_t> pageFontBytes(const SourceFont& font) {
  std::vector<uint8_t> bytes(static_cast<size_t>(kGlyphs) * kGlyphRows * kCellColumns, kPaper);
  for (int code = 0; code < kGlyphs; ++code)
    for (int y = 0; y < kGlyphRows; ++y) {
      // A glyph takes 16 x 9 = 144 bytes, so row 2 of glyph 41h starts at 65 x 144 + 18 = 9378.
      uint8_t* row = &bytes[static_cast<size_t>(code) * 144 + static_cast<size_t>(y) * kCellColumns];
      uint8_t bits = font[code][y];
      for (int x = 0; x < kSourceColumns; ++x) row[x] = bits & (0x80 >> x) ? kInk : kPaper;
      // The VGA repeats the eighth column in the ninth for the line-graphics codes only.
      // Test: ContentPageFont.TheNinthColumnRepeatsTheEighthOnlyForLineGraphics
      row[8] = code >= 0xC0 && code <= 0xDF ? row[7] : kPaper;
    }
  return bytes;
}
