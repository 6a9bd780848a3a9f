// presentPage, presentStrip and presentChunk.
#include "magazine/render/present.h"

#include "magazine/render/compose.h"
#include "magazine/render/screen.h"
#include "magazine/view_state.h"
#include "magazine/timing/frame_clock.h"

namespace {
constexpr uint32_t kChunkRows = 20;
constexpr uint32_t kChunksPerPass = 16;  // 320 rows, then one chunk of 16 for rows 320-335
constexpr uint32_t kLastChunkRows = kPresentedRows - kChunkRows * kChunksPerPass;
constexpr uint32_t kStripBufferBytes = 16;
constexpr uint32_t kStripVideoBytes = 2;
}  // namespace

void presentPage(uint32_t left) {
  viewState.videoX = static_cast<uint16_t>(left);
  viewState.bufferX = 0;
  int n = viewState.pageLayout == 0 ? 20 : 40;
  for (int i = 0; i < n; ++i) {
    presentStrip(viewState.bufferX, kPageAreaStart + viewState.videoX);
    viewState.bufferX += kStripBufferBytes;
    viewState.videoX = static_cast<uint16_t>(viewState.videoX + kStripVideoBytes);
  }
  viewState.videoX = 0;
  viewState.bufferX = 0;
}

void presentFirstScreen() {
  if (viewState.pageLayout == 1) {
    viewState.composePage = 0;
    composeFullPage();
    presentPage(0);
  } else {
    viewState.composePage = 0;
    composeColumnPage();
    presentPage(0);
    viewState.composePage = 1;
    composeColumnPage();
    presentPage(kRightColumnLeft);
  }
}

void presentStrip(uint32_t bufferColumn, uint32_t videoOffset) {
  for (uint32_t p = 0; p < 8; ++p) {
    setBitMask(static_cast<uint8_t>(0x80 >> p));
    uint32_t b = bufferColumn + 2 * p;
    uint32_t v = videoOffset;
    for (uint32_t chunk = 0; chunk < kChunksPerPass; ++chunk) {
      presentChunk(b, v, kChunkRows, p == 0);
      pollFrame();
      b += kBufferRowBytes * kChunkRows;  // 12,800
      v += kVideoRowBytes * kChunkRows;   // 2,400
    }
    presentChunk(b, v, kLastChunkRows, p == 0);
  }
}

/* A 16-bit access to planar memory is two byte accesses, lower address first: the word read leaves
   the latches holding the higher byte's planes, and the word write uses them for both bytes.
   Here: the first pass writes its pixel correctly in both bytes and leaves pixels 1-7 of the lower
   byte as the higher byte had them; the later passes read and write byte by byte and set them. */
void presentChunk(uint32_t bufferOffset, uint32_t videoOffset, uint32_t rows, bool firstPass) {
  const uint8_t* buffer = extender::flat(viewState.pageBuffer + bufferOffset, kBufferRowBytes * rows);
  if (firstPass) paintVideoRows16(videoOffset, buffer, 2, rows, kVideoRowBytes, kBufferRowBytes);
  else paintVideoRows(videoOffset, buffer, 2, rows, kVideoRowBytes, kBufferRowBytes);
}
