// The magazine's navigation: the main menu with its five sections, the three list screens and the
// page viewer, each a loop that waits for one frame per pass and reads one scan code from the
// keyboard controller's data port. Only the make codes of Up, Down, Left, Right, Enter, Space and
// Esc act; break codes, the E0h prefix and every other byte are ignored. Every change of screen is
// hidden behind a fade of the page colours.
//
// A screen that is left hands over to the one it returns to. Here the hand-over is a return to the
// loop that is waiting below it (a list screen below its viewer, the main menu's loop below
// everything), which then carries on exactly as a fresh entry into that screen would: the call
// stack stays as deep as the screens are nested, however long the reader moves about.
#include "magazine/control/navigation.h"

#include <cstring>

#include "magazine/changes/fades.h"
#include "magazine/changes/indicator.h"
#include "magazine/changes/stepping.h"
#include "magazine/changes/turn.h"
#include "magazine/view_state.h"
#include "machine/cpu.h"
#include "machine/extender.h"
#include "machine/ports.h"
#include "magazine/render/compose.h"
#include "magazine/render/highlight.h"
#include "magazine/render/present.h"
#include "magazine/timing/frame_clock.h"

namespace {

constexpr uint16_t kNoSplitMove = 60;  // splitValue of the main menu and the list screens
constexpr uint16_t kLastMenuItem = 4;

// One pass of a screen's loop: the next frame, then one byte from the keyboard's data port.
uint8_t nextKey() {
  waitFrame();
  return cpu::in8(keyboard::kData);
}

void loadMenuItem(uint16_t item) {
  const MenuItem& m = mainMenuItems[item];
  viewState.barOffset = m.screenOffset;
  viewState.barImage = extender::programBase() + m.image;
  viewState.barWidth = m.widthBytes;
}

// A list number outside 1-3 (never passed by the menus) is taken as Charts rather than read past the table.
const ListScreen& listOf(int list) { return listScreens[(list >= 1 && list <= 3 ? list : 1) - 1]; }

void loadListBar(const ListScreen& l) { viewState.barOffset = l.firstBar + kBarRowStep * (viewState.*l.row); }

// Opens a list screen: the page colours fade out, the list's page is composed and shown with no
// split move and no turn, the indicator and the bar on the list's current row are drawn, and the
// colours fade in.
void showList(const ListScreen& l) {
  viewState.returnTo = 0;
  fadeOut();
  viewState.splitValue = kNoSplitMove;
  viewState.pageLayout = 1;
  viewState.turnPos = 0;
  viewState.firstPage = 0;
  viewState.lastTurn = 0;
  viewState.textBase = textStoreAddress() + l.listPage;
  viewState.stepLimit = l.stepLimit;
  viewState.composePage = 0;
  composeFullPage();
  presentPage(0);
  drawPageIndicator();
  frameClock.frameFlag = 0;  // a frame that began during the drawing is not taken
  loadListBar(l);
  showListBar();
  fadeIn();
}
}  // namespace

void drawMainMenu() {
  viewState.splitValue = kNoSplitMove;
  viewState.pageLayout = 1;
  viewState.turnPos = 0;
  viewState.lastTurn = 0;
  waitFrame();
  viewState.composePage = 0;
  composeEmptyPage();
  presentPage(0);
  drawPageIndicator();  // one segment across the whole width
  for (uint16_t i = 0; i <= kLastMenuItem; ++i) {
    waitFrame();
    loadMenuItem(i);
    if (i == viewState.menuItem) drawItemLit();
    else drawItemDimmed();
  }
}

void mainMenuLoop() {
  while (true) {
    switch (nextKey()) {
      case keyboard::kUp: moveMenuUp(); break;
      case keyboard::kDown: moveMenuDown(); break;
      case keyboard::kEnter:
      case keyboard::kSpace: openSection(); break;
      case keyboard::kEsc: return;
      default: break;
    }
  }
}

void moveMenuUp() {
  if (viewState.menuItem == 0) return;
  loadMenuItem(viewState.menuItem);
  drawItemDimmed();
  --viewState.menuItem;
  loadMenuItem(viewState.menuItem);
  drawItemLit();
}

void moveMenuDown() {
  if (viewState.menuItem >= kLastMenuItem) return;
  loadMenuItem(viewState.menuItem);
  drawItemDimmed();
  ++viewState.menuItem;
  loadMenuItem(viewState.menuItem);
  drawItemLit();
}

// Returns when the section has been left to the main menu (which is then drawn and lit).
void openSection() {
  switch (viewState.menuItem) {
    case 0:
    case 4: {
      bool editorial = viewState.menuItem == 0;
      viewState.splitValue = kNoSplitMove;
      viewState.pageLayout = 0;
      viewState.turnPos = 0;
      viewState.firstPage = 0;
      viewState.lastTurn = editorial ? editorialTurns : creditsTurns;
      viewState.returnTo = 0;
      viewState.stepList = 0;
      viewState.stepLimit = 0;
      viewState.textBase = textStoreAddress() + (editorial ? editorialText : creditsText);
      pageViewer();
      break;
    }
    case 1:
    case 2:
    case 3:
      viewState.stepList = static_cast<uint8_t>(viewState.menuItem);
      listScreen(viewState.menuItem);
      break;
    default:
      break;
  }
}

// Returns when the list has been left to the main menu. Leaving an entry's viewer comes back here,
// and the list is shown afresh (it fades out itself), as leaveViewer's hand-over to it.
void listScreen(int list) {
  const ListScreen& l = listOf(list);
  uint16_t& row = viewState.*l.row;
  while (true) {
    showList(l);
    bool reshow = false;
    while (!reshow) {
      switch (nextKey()) {
        case keyboard::kUp:
          if (row > 0) {
            loadListBar(l);
            hideListBar();
            --row;
            loadListBar(l);
            showListBar();
          }
          break;
        case keyboard::kDown:
          if (row < l.lastRow) {
            loadListBar(l);
            hideListBar();
            ++row;
            loadListBar(l);
            showListBar();
          }
          break;
        case keyboard::kEnter:
        case keyboard::kSpace:
          viewState.returnTo = l.value;
          openEntry(list);
          reshow = true;
          break;
        case keyboard::kEsc:
          viewState.returnTo = 0;
          leaveViewer();
          return;
        default:
          break;
      }
    }
  }
}

void openEntry(int list) {
  const ListScreen& l = listOf(list);
  const ListEntry& e = l.entries[viewState.*l.row];
  viewState.lastTurn = static_cast<int8_t>(e.lastTurn & 0xFF);
  viewState.pageLayout = static_cast<uint8_t>(e.layout & 0xFF);
  viewState.firstPage = static_cast<int32_t>(e.firstPage);
  viewState.turnPos = 0;
  viewState.textBase = textStoreAddress() + l.entriesText;
  viewState.stepLimit = l.stepLimit;
  pageViewer();
}

// Returns once leaveViewer has handed over: to the main menu, or to the list below it.
void pageViewer() {
  fadeOut();
  viewState.splitValue = 0;
  presentFirstScreen();
  drawPageIndicator();
  frameClock.frameFlag = 0;
  fadeIn();
  while (true) {
    switch (nextKey()) {
      case keyboard::kRight: turnPageForward(); break;
      case keyboard::kLeft: turnPageBack(); break;
      case keyboard::kUp: stepPageBack(); break;
      case keyboard::kDown: stepPageForward(); break;
      case keyboard::kEsc:
      case keyboard::kSpace:
      case keyboard::kEnter:
        leaveViewer();
        return;
      default:
        break;
    }
  }
}

// With returnTo 0 the main menu is drawn and faded in here and its loop carries on; with 1, 2 or 3
// the list screen waiting below the viewer shows itself again (it fades out itself).
void leaveViewer() {
  if (viewState.returnTo != 0) return;
  fadeOut();
  drawMainMenu();
  fadeIn();
}

void reloadPageData() { std::memset(workPalette, 0, sizeof workPalette); }
