// drawPageIndicator and the indicator's slide during a page turn.
#include "magazine/changes/indicator.h"

#include "magazine/render/screen.h"

namespace {
constexpr uint8_t kTrack = 0;
constexpr uint8_t kSegment = 15;

/* The open text has n pages on the indicator's scale: lastTurn + 1 full pages or lastTurn + 2
   column pages. One page stands for u = 640 div n pixels; at turnPos f the segment starts at byte
   (u f) div 8, the product formed in 16 bits, and is u div 8 bytes wide (2 u div 8 for the two
   column pages on screen). */
uint32_t pagesOnScale() {
  int n = viewState.pageLayout == 1 ? viewState.lastTurn + 1 : viewState.lastTurn + 2;
  return n < 1 ? 1 : static_cast<uint32_t>(n);  // a negative lastTurn would leave no page: clamped to one
}
uint32_t pixelsPerPage() { return 640 / pagesOnScale(); }
uint32_t segmentStart(uint32_t f) { return static_cast<uint16_t>(pixelsPerPage() * f) / 8; }
uint32_t segmentWidth() {
  uint32_t u = pixelsPerPage();
  return viewState.pageLayout == 1 ? u / 8 : (2 * u) / 8;
}

// Both rows of the bar: the byte and the one 120 bytes below it.
void paintBarByte(uint32_t offset, uint8_t colour) {
  paintVideo(offset, colour);
  paintVideo(offset + kVideoRowBytes, colour);
}
}  // namespace

void drawPageIndicator() {
  uint32_t start = segmentStart(viewState.turnPos);
  uint32_t width = segmentWidth();
  setBitMask(0xFF);
  for (uint32_t b = 0; b < kIndicatorBytes; ++b) paintBarByte(kIndicatorRow + b, kTrack);
  for (uint32_t k = 0; k < width; ++k) paintBarByte(kIndicatorRow + start + k, kSegment);
}

void prepareIndicatorForward() {
  uint32_t f = viewState.turnPos;
  viewState.indicatorTail = kIndicatorRow + segmentStart(f);
  viewState.indicatorHead = kIndicatorRow + segmentStart(f) + segmentWidth();
  viewState.indicatorMoves = segmentStart(f + 1) - segmentStart(f);
}

void prepareIndicatorBack() {
  uint32_t f = viewState.turnPos;
  viewState.indicatorTail = kIndicatorRow + segmentStart(f) - 1;
  viewState.indicatorHead = kIndicatorRow + segmentStart(f) + segmentWidth() - 1;
  viewState.indicatorMoves = segmentStart(f) - segmentStart(f - 1);
}

// Each move takes one byte off one end of the segment and adds one at the other.
void moveIndicatorForward() {
  if (viewState.indicatorMoves == 0) return;
  --viewState.indicatorMoves;
  setBitMask(0xFF);
  paintBarByte(viewState.indicatorTail, kTrack);
  paintBarByte(viewState.indicatorHead, kSegment);
  ++viewState.indicatorTail;
  ++viewState.indicatorHead;
}

void moveIndicatorBack() {
  if (viewState.indicatorMoves == 0) return;
  --viewState.indicatorMoves;
  setBitMask(0xFF);
  paintBarByte(viewState.indicatorHead, kTrack);
  paintBarByte(viewState.indicatorTail, kSegment);
  --viewState.indicatorTail;
  --viewState.indicatorHead;
}
