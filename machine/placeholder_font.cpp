/*
 * Builds a table of 256 glyphs, 16 bytes each, once during static initialisation, and hands out a
 * pointer that stays valid until exit.
 */
#include "machine/placeholder_font.h"

#include <array>

namespace {
// 3 x 5 digits 0-F, one row per byte, bit 2 the leftmost column.
constexpr uint8_t kHexDigits[16][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1}, {7, 4, 7, 1, 7},
    {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}, {7, 5, 7, 5, 5}, {6, 5, 6, 5, 6},
    {7, 4, 4, 4, 7}, {6, 5, 5, 5, 6}, {7, 4, 6, 4, 7}, {7, 4, 6, 4, 4}};

std::array<uint8_t, 4096> build() {
  std::array<uint8_t, 4096> f{};
  for (int g = 0; g < 256; ++g) {
    uint8_t* r = &f[g * 16];
    r[1] = 0x7E;
    r[14] = 0x7E;
    for (int y = 2; y < 14; ++y) r[y] = 0x42;
    for (int y = 0; y < 5; ++y) {
      // High digit in rows 4-8, low digit in rows 9-13; the shift moves digit bits 2-0 to bits
      // 4-2, clear of the frame's bits 6 and 1.
      r[4 + y] |= static_cast<uint8_t>(kHexDigits[g >> 4][y] << 2);
      r[9 + y] |= static_cast<uint8_t>(kHexDigits[g & 15][y] << 2);
    }
  }
  return f;
}
const std::array<uint8_t, 4096> kFont = build();
}  // namespace

const uint8_t* placeholderFont8x16() { return kFont.data(); }
