// turnPageForward and turnPageBack.
#include "magazine/changes/turn.h"

#include "magazine/changes/indicator.h"
#include "magazine/render/compose.h"
#include "magazine/render/present.h"
#include "magazine/render/screen.h"
#include "magazine/timing/frame_clock.h"

namespace {
constexpr uint32_t kRightOfWindow = kPageAreaStart + kShownRowBytes;  // 17,360: run column 80
constexpr uint32_t kColumnLastStrip = 304;
constexpr uint32_t kFullLastStrip = 624;

int stepsPerTurn() { return viewState.pageLayout == 0 ? 20 : 40; }
void composeIncoming() {
  if (viewState.pageLayout == 0) composeColumnPage();
  else composeFullPage();
}
}  // namespace

/* Each step copies its strip completely before it takes the step's frame, and the window moves at
   that frame's split, so the 16 pixels it exposes are finished when they come into view. Frames
   that pass while a strip is copied get their split from the polls inside presentStrip, with the
   old splitValue: the window never moves twice in one step. */
// Test: PageTurnEdge.EveryFrameOfATurnShowsItsIncomingStripWhole
void turnPageForward() {
  if (static_cast<int8_t>(viewState.turnPos) >= viewState.lastTurn) return;
  prepareIndicatorForward();
  viewState.bufferX = 0;
  ++viewState.turnPos;
  int n = stepsPerTurn();
  frameClock.splitPending = 0;
  viewState.composePage = viewState.pageLayout == 0 ? viewState.turnPos + 1u : viewState.turnPos;
  composeIncoming();
  for (int step = 0; step < n; ++step) {
    uint32_t v = kRightOfWindow + viewState.videoX;
    // The 16 pixels above each strip of a forward turn are blacked.
    // Test: TurnStrips.ATurnWritesOnlyTheIncomingStripsOneStepPerFrame
    setBitMask(0xFF);
    readVideo16(v - kVideoRowBytes);
    writeVideo16(v - kVideoRowBytes, 0);
    presentStrip(viewState.bufferX, v);
    viewState.bufferX += 16;
    takeFrame();
    viewState.videoX = static_cast<uint16_t>(viewState.videoX + 2);
    ++viewState.splitValue;
    // The video selector is taken from viewState at every access: nothing to reload after the
    // music's real-mode call.
    finishSplit();
    moveIndicatorForward();
  }
}

void turnPageBack() {
  if (viewState.turnPos == 0) return;
  prepareIndicatorBack();
  --viewState.turnPos;
  int n = stepsPerTurn();
  frameClock.splitPending = 0;
  viewState.composePage = viewState.turnPos;
  viewState.bufferX = viewState.pageLayout == 0 ? kColumnLastStrip : kFullLastStrip;
  composeIncoming();
  for (int step = 0; step < n; ++step) {
    // A backward turn writes nothing outside its strips.
    // Test: TurnStrips.ATurnWritesOnlyTheIncomingStripsOneStepPerFrame
    uint32_t v = kPageAreaStart + viewState.videoX - 2;
    presentStrip(viewState.bufferX, v);
    viewState.bufferX -= 16;
    takeFrame();
    viewState.videoX = static_cast<uint16_t>(viewState.videoX - 2);
    --viewState.splitValue;
    finishSplit();
    moveIndicatorBack();
  }
}
