// Page presentation: PageBuffer (one byte per pixel, strip order) into the planar page area, in
// 16-pixel strips from left to right, each in eight passes of one pixel position of its two video
// bytes, each pass down the 336 presented rows in chunks of 20 rows (16 for the last) with a
// frame-clock poll after every 20-row chunk. Buffer row r goes to video row 144 + r.
#pragma once
#include <cstdint>

constexpr uint8_t kRightColumnLeft = 40;  // video byte column of a right column page (pixel 320)

// Presents rows 0-335 of PageBuffer, bytes 0-319 (column pages) or 0-639 (full pages), from video
// byte column `left` (0 or 40) of row 144 on. Leaves videoX and bufferX at 0.
void presentPage(uint32_t left);
// The open text's first screen, composed and presented with the page area faded out: its first
// full page, or its first two column pages side by side.
void presentFirstScreen();
// One strip: buffer bytes bufferColumn.. +15 of rows 0-335 to video bytes videoOffset, +1 and the
// same 120 bytes further on for every row (a column past 119 continues in the next row).
void presentStrip(uint32_t bufferColumn, uint32_t videoOffset);
// One pass of one strip over `rows` rows under the Bit Mask in force; the first pass of a strip
// uses word accesses (its stray pixels are set by the seven passes after it).
void presentChunk(uint32_t bufferOffset, uint32_t videoOffset, uint32_t rows, bool firstPass);
