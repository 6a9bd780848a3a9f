/*
 * Packs one-byte pixels into one byte per glyph row, leftmost pixel in bit 7; only the value 15
 * counts as ink.
 */
#include "machine/rom_font.h"

bool romFontFromPageFont(const unsigned char* pageFont, std::array<uint8_t, 4096>& out) {
  std::array<uint8_t, 4096> f{};
  bool any = false;
  for (int g = 0; g < 256; ++g)
    for (int row = 0; row < 16; ++row) {
      uint8_t bits = 0;
      // Glyph 1, row 2 starts at 144 + 18 = 162.
      for (int col = 0; col < 8; ++col)
        if (pageFont[g * 144 + row * 9 + col] == 15) bits |= static_cast<uint8_t>(0x80 >> col);
      f[g * 16 + row] = bits;
      any |= bits != 0;
    }
  if (!any) return false;
  out = f;
  return true;
}
