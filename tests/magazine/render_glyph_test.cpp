// drawGlyph: one character cell into PageBuffer through the strip order, ink only.
#include <gtest/gtest.h>

#include <cstring>

#include "magazine/view_state.h"
#include "magazine/load_image.h"
#include "machine/extender.h"
#include "magazine/render/text.h"
#include "tests/support/page_model.h"

using namespace pagemodel;

namespace {
uint8_t* buffer() { return extender::flat(viewState.pageBuffer, 217'600); }
// Neighbouring bytes differ by 7 and bytes one row apart by 128 (640 * 7 modulo 256), so a pixel
// copied from beside or below its place shows up as a difference.
void fillBuffer() {
  uint8_t* b = buffer();
  for (uint32_t i = 0; i < 217'600; ++i) b[i] = static_cast<uint8_t>(i * 7 + 3);
}
}  // namespace

TEST(RenderGlyph, DrawsExactlyTheInkOfItsCellAndNothingElse) {
  // x and row count pixels from the buffer's top left corner; the cell covers x to x + 8 and row
  // to row + 15, so x 315 reaches pixel 323, past the middle at 320.
  struct Case {
    uint8_t code;
    uint32_t x, row;
  };
  // Blank codes (whose glyphs here do have ink), a picture character, ordinary codes, a cell
  // across the strip boundary, the last cell of a column and one that crosses into the right half.
  const Case cases[] = {{0x00, 12, 8}, {0x20, 12, 8},  {0xFF, 300, 312}, {0x09, 21, 24},
                        {0x41, 8, 0},  {0xDB, 300, 8}, {0x7E, 315, 100}, {0x01, 623, 312}};
  PageBench bench;
  const uint8_t* img = bench.image.data();
  for (const Case& c : cases) {
    // Refilled for each case, so ink left by the previous one cannot pass for this one's.
    fillBuffer();
    std::vector<uint8_t> expected(buffer(), buffer() + 217'600);
    for (uint32_t i = 0; i < 16; ++i)
      for (uint32_t j = 0; j < 9; ++j)
        if (glyphInk(img, c.code, i, j)) expected[640 * (c.row + i) + stripByte(c.x + j)] = 15;
    // The second argument is the byte offset of the cell's top row, not a row number: row 8 is
    // passed as 5120.
    drawGlyph(c.code, 640 * c.row, c.x);
    int wrong = 0;
    for (uint32_t i = 0; i < 217'600; ++i) wrong += buffer()[i] != expected[i];
    EXPECT_EQ(wrong, 0) << "code " << int(c.code) << " at x " << c.x;
  }
}

TEST(RenderGlyph, BlankCodesDrawNothingWhateverTheirGlyphs) {
  PageBench bench;
  uint8_t* font = extender::flat(extender::programBase() + image::kPageFont, 256 * 144);
  // A glyph is 16 rows of 9 bytes, 144 in all. Solid ink here means that only the character code
  // can keep the cell empty.
  for (uint8_t code : {0x00, 0x20, 0xFF}) std::memset(font + 144 * code, 15, 144);
  std::memset(font + 144 * 0x09, 15, 144);
  fillBuffer();
  std::vector<uint8_t> before(buffer(), buffer() + 217'600);
  for (uint8_t code : {0x00, 0x20, 0xFF}) drawGlyph(code, 640 * 40, 100);
  EXPECT_EQ(std::memcmp(before.data(), buffer(), 217'600), 0);
  drawGlyph(0x09, 640 * 40, 100);  // a picture character, not a tab
  EXPECT_EQ(buffer()[640 * 40 + stripByte(100)], 15);
}

TEST(RenderGlyph, ACellAtX8SpansTwoStrips) {
  PageBench bench;
  uint8_t* font = extender::flat(extender::programBase() + image::kPageFont, 256 * 144);
  std::memset(font + 144 * 0x41, 15, 144);
  std::memset(buffer(), 0, 217'600);
  drawGlyph(0x41, 0, 8);
  // Pixels 8 to 15 are the odd bytes of the first strip; the ninth, pixel 16, is byte 16, the
  // start of the next strip.
  const uint32_t bytes[] = {1, 3, 5, 7, 9, 11, 13, 15, 16};
  std::vector<uint8_t> want(640, 0);
  for (uint32_t b : bytes) want[b] = 15;
  for (uint32_t row = 0; row < 16; ++row)
    EXPECT_EQ(std::vector<uint8_t>(buffer() + 640 * row, buffer() + 640 * row + 640), want) << "row " << row;
  EXPECT_EQ(buffer()[640 * 16 + 1], 0) << "the cell is 16 rows high";
}

TEST(RenderGlyph, OnlyTheValue15IsInk) {
  PageBench bench;
  uint8_t* glyph = extender::flat(extender::programBase() + image::kPageFont + 144 * 0x42, 144);
  for (uint32_t i = 0; i < 144; ++i) glyph[i] = static_cast<uint8_t>(i % 16);  // 15 only at every 16th byte
  std::memset(buffer(), 1, 217'600);
  drawGlyph(0x42, 640 * 20, 40);
  // Glyph byte 15, for example, is i 1, j 6, so ink is expected at row 21, pixel 46; the zeros in
  // the glyph must leave the 1 beneath them.
  for (uint32_t i = 0; i < 16; ++i)
    for (uint32_t j = 0; j < 9; ++j)
      EXPECT_EQ(buffer()[640 * (20 + i) + stripByte(40 + j)], (9 * i + j) % 16 == 15 ? 15 : 1) << i << "," << j;
}
