// stepPageForward and stepPageBack.
#include "magazine/changes/stepping.h"

#include "magazine/changes/fades.h"
#include "magazine/changes/indicator.h"
#include "magazine/view_state.h"
#include "magazine/render/compose.h"
#include "magazine/render/present.h"

namespace {
// The list named by stepList, or none.
const ListScreen* steppedList() {
  if (viewState.stepList < 1 || viewState.stepList > 3) return nullptr;
  return &listScreens[viewState.stepList - 1];
}

// Moves to the neighbouring entry of the list behind the text: the page colours fade out, the
// list's row moves by delta, the entry's layout and pages are taken, its first screen is composed
// and shown with the turn and the split at rest, the indicator redrawn, and the colours fade in.
void stepTo(const ListScreen& list, int delta) {
  fadeOut();
  uint16_t& row = viewState.*list.row;
  row = static_cast<uint16_t>(row + delta);
  const ListEntry& e = list.entries[row];
  viewState.lastTurn = static_cast<int8_t>(e.lastTurn & 0xFF);
  viewState.pageLayout = static_cast<uint8_t>(e.layout & 0xFF);
  viewState.firstPage = static_cast<int32_t>(e.firstPage);
  viewState.composePage = 0;
  viewState.bufferX = 0;
  viewState.turnPos = 0;
  viewState.splitValue = 0;
  viewState.videoX = 0;
  presentFirstScreen();
  drawPageIndicator();
  fadeIn();
}
}  // namespace

void stepPageForward() {
  if (viewState.firstPage >= viewState.stepLimit) return;
  const ListScreen* list = steppedList();
  // A list whose data broke the guard's premise (a row past its last) is refused like its end.
  if (!list || viewState.*list->row >= list->lastRow) return;
  stepTo(*list, +1);
}

void stepPageBack() {
  if (viewState.firstPage == 0) return;
  const ListScreen* list = steppedList();
  if (!list || viewState.*list->row == 0) return;
  stepTo(*list, -1);
}
