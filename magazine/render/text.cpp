// drawGlyph: one character cell into PageBuffer, column by column through PixelOffsetTable, so that
// the font stays in plain pixel order while the buffer is in strip order.
#include "magazine/render/text.h"

#include "magazine/load_image.h"
#include "magazine/render/screen.h"
#include "magazine/timing/frame_clock.h"

void drawGlyph(uint8_t code, uint32_t rowOffset, uint32_t x) {
  pollFrame();
  if (code == 0xFF || code == 0x00 || code == 0x20) return;
  // A cell that would reach past the buffer's right edge or its last row draws nothing: the
  // composers never place one there, and a stray one must not write outside PageBuffer.
  if (x > kBufferRowBytes - kGlyphColumns ||
      rowOffset > kPageBufferBytes - kBufferRowBytes * kGlyphRows)
    return;
  const uint8_t* glyph = extender::flat(extender::programBase() + image::kPageFont + kGlyphBytes * code, kGlyphBytes);
  uint8_t* buffer = pageBufferBytes();
  for (uint32_t j = 0; j < kGlyphColumns; ++j) {
    uint32_t o = PixelOffsetTable[x + j];
    for (uint32_t i = 0; i < kGlyphRows; ++i)
      if (glyph[kGlyphColumns * i + j] == kInk) buffer[rowOffset + kBufferRowBytes * i + o] = kInk;
    pollFrame();
  }
}
