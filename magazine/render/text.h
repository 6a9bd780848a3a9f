// The text store's pages and lines, the 9 x 16 page font, and the drawing of one character cell
// into PageBuffer.
//
// A text is a run of pages of one layout: 20 lines of 33 characters (column pages, 660 bytes) or of
// 68 characters (full pages, 1,360 bytes), code page 437, no terminators. Codes 00h, 20h and FFh
// draw nothing; every other code draws its glyph's ink (15) and leaves its paper (4) unwritten.
#pragma once
#include <array>
#include <cstdint>

constexpr uint32_t kLinesPerPage = 20;
constexpr uint32_t kColumnLineChars = 33;
constexpr uint32_t kFullLineChars = 68;
constexpr uint32_t kColumnPageBytes = kLinesPerPage * kColumnLineChars;  // 660
constexpr uint32_t kFullPageBytes = kLinesPerPage * kFullLineChars;      // 1,360

constexpr uint32_t kGlyphColumns = 9;
constexpr uint32_t kGlyphRows = 16;
constexpr uint32_t kGlyphBytes = kGlyphColumns * kGlyphRows;  // 144
constexpr uint8_t kInk = 15;

// Entry x: the byte of pixel x in a strip-order row of PageBuffer (both halves).
constexpr std::array<uint16_t, 640> makePixelOffsetTable() {
  std::array<uint16_t, 640> t{};
  for (uint32_t x = 0; x < 640; ++x) t[x] = static_cast<uint16_t>(16 * (x / 16) + 2 * (x % 8) + (x % 16) / 8);
  return t;
}
inline constexpr std::array<uint16_t, 640> PixelOffsetTable = makePixelOffsetTable();

// Draws the glyph of `code` with its top-left pixel at buffer byte rowOffset (640 x buffer row)
// and pixel column x (0-631).
void drawGlyph(uint8_t code, uint32_t rowOffset, uint32_t x);
