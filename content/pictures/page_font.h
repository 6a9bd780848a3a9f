// The page font's source (data/font/page_font.txt): 256 glyphs of 8 x 16 pixels in code page 437
// order, each a line "glyph XXh" (anything after it is a remark) followed by exactly 16 rows of 8
// characters, '#' ink and '.' paper. Between glyphs, blank lines and lines starting with '#' are
// comments.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "content/diagnostics.h"

constexpr int kGlyphs = 256;
constexpr int kGlyphRows = 16;
constexpr int kSourceColumns = 8;  // the ninth column of a cell is the VGA's, added by the build
constexpr int kCellColumns = 9;
constexpr uint8_t kInk = 15;
constexpr uint8_t kPaper = 4;

// The 8 x 16 glyphs as bits (bit 7 the leftmost column), one byte per row.
using SourceFont = std::array<std::array<uint8_t, kGlyphRows>, kGlyphs>;

bool parsePageFontSource(const std::string& file, const std::string& content, SourceFont& font, Diagnostics& d);

// The 9 x 16 page font, 144 bytes a glyph, ink 15 and paper 4. The ninth column follows the VGA's
// line-graphics rule: glyphs C0h-DFh repeat their eighth column there, all others leave it blank.
std::vector<uint8_t> pageFontBytes(const SourceFont& font);
