// The three composers. The background is copied in whole 320-byte rows (it is already in strip
// order); the text goes through drawGlyph, which polls the frame clock per glyph column.
#include "magazine/render/compose.h"

#include <cstring>

#include "magazine/render/screen.h"
#include "magazine/render/text.h"
#include "magazine/timing/frame_clock.h"

namespace {
// The page that composition lays out: firstPage + composePage of the open text.
const uint8_t* composedPageText(uint32_t pageBytes) {
  uint32_t n = static_cast<uint32_t>(viewState.firstPage) + viewState.composePage;
  return extender::flat(viewState.textBase + n * pageBytes, pageBytes);
}

void drawTextPage(const uint8_t* text, uint32_t lineChars) {
  uint32_t rowOffset = kBufferRowBytes * kComposedFirstRow;  // 5,120
  for (uint32_t l = 0; l < kLinesPerPage; ++l) {
    for (uint32_t c = 0; c < lineChars; ++c) drawGlyph(*text++, rowOffset, kTextLeftX + kGlyphColumns * c);
    rowOffset += kBufferRowBytes * kGlyphRows;  // 10,240
  }
}
}  // namespace

void composeColumnPage() {
  const uint8_t* source = backgroundPicture() + kBackgroundRowBytes * (kComposedFirstRow + kBackgroundSkipRows);
  uint8_t* destination = pageBufferBytes() + kBufferRowBytes * kComposedFirstRow;
  for (int chunk = 0; chunk < 80; ++chunk) {
    for (int row = 0; row < 4; ++row) {
      std::memcpy(destination, source, kBackgroundRowBytes);
      source += kBackgroundRowBytes;
      destination += kBufferRowBytes;
    }
    pollFrame();
  }
  drawTextPage(composedPageText(kColumnPageBytes), kColumnLineChars);
}

void composeFullPage() {
  const uint8_t* source = backgroundPicture() + kBackgroundRowBytes * (kComposedFirstRow + kBackgroundSkipRows);
  uint8_t* destination = pageBufferBytes() + kBufferRowBytes * kComposedFirstRow;
  for (int chunk = 0; chunk < 160; ++chunk) {
    for (int row = 0; row < 2; ++row) {
      std::memcpy(destination, source, kBackgroundRowBytes);
      std::memcpy(destination + kBackgroundRowBytes, source, kBackgroundRowBytes);
      source += kBackgroundRowBytes;
      destination += kBufferRowBytes;
    }
    pollFrame();
  }
  drawTextPage(composedPageText(kFullPageBytes), kFullLineChars);
}

// The main menu calls this right after a frame wait: no poll is needed within it.
void composeEmptyPage() {
  const uint8_t* source = backgroundPicture() + kBackgroundRowBytes * (kComposedFirstRow + kBackgroundSkipRows);
  uint8_t* destination = pageBufferBytes() + kBufferRowBytes * kComposedFirstRow;
  for (uint32_t row = 0; row < kComposedRows; ++row) {
    std::memcpy(destination, source, kBackgroundRowBytes);
    std::memcpy(destination + kBackgroundRowBytes, source, kBackgroundRowBytes);
    source += kBackgroundRowBytes;
    destination += kBufferRowBytes;
  }
}
