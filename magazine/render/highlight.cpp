// drawItemDimmed, drawItemLit, showListBar and hideListBar. Each pass writes one pixel position of
// every byte under one Bit Mask, reading the source picture with a stride of 8; see-through pixels
// cost no video access at all. The marker save area is copied with write-mode-1 latch copies.
#include "magazine/render/highlight.h"

#include "magazine/load_image.h"
#include "magazine/render/screen.h"
#include "magazine/timing/frame_clock.h"

namespace {
/* One row of a label's pass: its bytes that are not see-through, each run of neighbours in one
   call of the extender's block service, in order; a see-through byte is not touched at all. */
void paintLabelRow(uint32_t address, const uint8_t* label, uint32_t width, uint32_t pass, bool dimmed) {
  uint8_t run[64];
  uint32_t n = 0, start = 0;
  auto flush = [&] {
    if (n) paintVideoRows(address + start, run, n, 1, kVideoRowBytes, n);
    n = 0;
  };
  for (uint32_t c = 0; c < width; ++c) {
    uint8_t v = label[8 * c + pass];
    if (v == kLabelSeeThrough) {
      flush();
      continue;
    }
    if (dimmed && v == kLabelFace) v = kDimmedFace;
    if (n == sizeof run) flush();
    if (n == 0) start = c;
    run[n++] = v;
  }
  flush();
}

void drawItem(bool dimmed) {
  const uint32_t w = viewState.barWidth;
  const uint32_t a = viewState.barOffset;
  const uint8_t* label = extender::flat(viewState.barImage, kLabelRows * 8 * w);
  viewState.barMask = 0x80;
  viewState.barPass = 0;
  for (int pass = 0; pass < 8; ++pass) {
    setBitMask(viewState.barMask);
    for (uint32_t r = 0; r < kLabelRows; ++r) {
      pollFrame();
      paintLabelRow(a + kVideoRowBytes * r, label + 8 * w * r, w, viewState.barPass, dimmed);
    }
    viewState.barMask = static_cast<uint8_t>(viewState.barMask >> 1);
    ++viewState.barPass;
  }
}

// Write mode 1: a read loads all four latches, a write stores them: one 8-pixel copy.
void copyMarkerBlock(uint32_t from, uint32_t to) {
  for (uint32_t r = 0; r < kMarkerRows; ++r) {
    for (uint32_t i = 0; i < kMarkerBytes; ++i) {
      readVideo(from + kVideoRowBytes * r + i);
      writeVideo(to + kVideoRowBytes * r + i, 0);
    }
  }
}
}  // namespace

void drawItemDimmed() { drawItem(true); }
void drawItemLit() { drawItem(false); }

void showListBar() {
  const uint32_t a = viewState.barOffset;
  setBitMask(0xFF);
  setWriteMode(kWriteMode1);
  copyMarkerBlock(a, kLeftSaveArea);
  pollFrame();
  copyMarkerBlock(a + kRightMarkerBytes, kRightSaveArea);
  pollFrame();
  setWriteMode(kWriteMode2);
  const uint8_t* marker =
      extender::flat(extender::programBase() + image::kListMarker, image::kListMarkerBytes);
  viewState.barMask = 0x80;
  viewState.barPass = 0;
  for (int pass = 0; pass < 8; ++pass) {
    setBitMask(viewState.barMask);
    for (uint32_t r = 0; r < kMarkerRows; ++r) {
      pollFrame();
      for (uint32_t c = 0; c < kMarkerBytes; ++c) {
        uint8_t v = marker[kMarkerRowPixels * r + 8 * c + viewState.barPass];
        if (v == kMarkerSeeThrough) continue;
        // The right marker is the left one moved 288 pixels, not mirrored.
        // Test: HighlightBars.ShowThenHideLeavesVideoMemoryAsItWas
        paintVideo(a + kVideoRowBytes * r + c, v);
        paintVideo(a + kRightMarkerBytes + kVideoRowBytes * r + c, v);
      }
    }
    viewState.barMask = static_cast<uint8_t>(viewState.barMask >> 1);
    ++viewState.barPass;
  }
}

void hideListBar() {
  const uint32_t a = viewState.barOffset;
  setBitMask(0xFF);
  setWriteMode(kWriteMode1);
  copyMarkerBlock(kLeftSaveArea, a);
  pollFrame();
  copyMarkerBlock(kRightSaveArea, a + kRightMarkerBytes);
  pollFrame();
  setWriteMode(kWriteMode2);
}
