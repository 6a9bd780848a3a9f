// The video BIOS's 8x16 font for text mode and teletype output, taken from the magazine's own
// 9x16 page font (its first eight columns; the ninth is the VGA's line-graphics rule).
#pragma once
#include <array>
#include <cstdint>

// Returns false (and leaves out untouched) when the page font has no ink at all.
bool romFontFromPageFont(const unsigned char* pageFont, std::array<uint8_t, 4096>& out);
