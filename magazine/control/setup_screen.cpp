/*
 * Puts the display in 80-column text mode and runs a chain of menus by polling the keyboard's data
 * port. Screen rows are ready-made character and attribute cells in the program image, copied to
 * video memory through one selector. Each menu returns the index of the chosen item, and
 * runSetupScreen turns these indices into soundOn, cardPort, cardIrq and quitRequested. Row 0 and
 * the status row stay in place while the menus replace what lies between.
 */
#include "magazine/control/setup_screen.h"

#include "magazine/view_state.h"
#include "magazine/load_image.h"
#include "machine/cpu.h"
#include "machine/extender.h"
#include "machine/ports.h"
#include "magazine/player/player.h"
#include "magazine/timing/frame_clock.h"

namespace {
constexpr uint32_t kTextScreen = 0xB8000;
constexpr int kRowBytes = 160;  // 80 character/attribute pairs
constexpr uint8_t kPlainAttribute = 0x09;   // light blue
constexpr uint8_t kCurrentAttribute = 0x0F; // bright white
constexpr int kStatusRow = 24;
constexpr int kPortDigitColumn = 48;
constexpr int kIrqDigitColumn = 60;

// In the order of kIrqMenu's items: item 4 gives IRQ 11.
const uint16_t irqChoices[7] = {2, 3, 5, 7, 11, 12, 15};

// The two arrays run in parallel and only their first count entries are used. Screen rows must be
// consecutive and within 2-22, because highlight also recolours the row above and the row below.
struct Menu {
  int count;
  uint8_t storedRows[7];
  uint8_t screenRows[7];
  int retraces;  // wait before the menu is shown
};
constexpr Menu kMainMenu = {4, {1, 2, 23, 3}, {10, 11, 12, 13}, 15};
constexpr Menu kSoundMenu = {2, {4, 5}, {11, 12}, 15};
constexpr Menu kPortMenu = {6, {6, 7, 8, 9, 10, 11}, {9, 10, 11, 12, 13, 14}, 15};
constexpr Menu kIrqMenu = {7, {12, 13, 14, 15, 16, 17, 18}, {9, 10, 11, 12, 13, 14, 15}, 15};
constexpr Menu kExitMenu = {2, {20, 19}, {11, 12}, 10};

uint16_t textScreen;

// Byte 0 of a cell is its character, byte 1 its attribute.
void putCell(int row, int column, int byte, uint8_t value) {
  extender::write8(textScreen, static_cast<uint32_t>(row * kRowBytes + column * 2 + byte), value);
}

void copyRow(uint32_t storedRowAddress, int screenRow) {
  const uint8_t* src = extender::flat(storedRowAddress, kRowBytes);
  for (int i = 0; i < kRowBytes; ++i) extender::write8(textScreen, static_cast<uint32_t>(screenRow * kRowBytes + i), src[i]);
}

void copySetupRow(int index, int screenRow) {
  copyRow(extender::programBase() + image::kSetupRows + static_cast<uint32_t>(index) * kRowBytes, screenRow);
}

void clearMenuRows() {
  for (uint32_t i = 1 * kRowBytes; i < 24 * kRowBytes; ++i) extender::write8(textScreen, i, 0);
}

void waitRetraces(int n) {
  for (int i = 0; i < n; ++i) waitRetraceStart();
}

void showMenu(const Menu& m) {
  clearMenuRows();
  // The port can return the same byte again, so this pause gives the Enter or Space that opened
  // the menu time to be released before it could choose item 0.
  waitRetraces(m.retraces);
  // All menus share menuItem, so a submenu overwrites its parent's position and the parent reopens
  // on its first item.
  viewState.menuItem = 0;
  for (int i = 0; i < m.count; ++i) copySetupRow(m.storedRows[i], m.screenRows[i]);
}

// The current item bright white; its neighbours, one of which the last move left, light blue.
void highlight(int row) {
  for (int column = 0; column < 80; ++column) {
    putCell(row - 1, column, 1, kPlainAttribute);
    putCell(row, column, 1, kCurrentAttribute);
    putCell(row + 1, column, 1, kPlainAttribute);
  }
}

// Runs the menu's passes until Enter or Space chooses an item; returns its index.
int chooseFrom(const Menu& m) {
  showMenu(m);
  while (true) {
    waitRetraces(2);
    highlight(m.screenRows[viewState.menuItem]);
    uint8_t key = cpu::in8(keyboard::kData);
    if (key == keyboard::kUp) {
      if (viewState.menuItem > 0) --viewState.menuItem;
    } else if (key == keyboard::kDown) {
      if (viewState.menuItem < m.count - 1) ++viewState.menuItem;
    } else if (key == keyboard::kEnter || key == keyboard::kSpace) {
      return viewState.menuItem;
    }
  }
}

void writePortDigit() {
  // The middle hex digit of the port: 0x220 gives (0x220 - 0x200) / 16 = 2.
  putCell(kStatusRow, kPortDigitColumn, 0, static_cast<uint8_t>('0' + (cardPort - 0x200) / 16));
}

// A one-digit IRQ leaves the second cell as it was, so stored row 21 is copied afresh before this
// is called.
void writeIrqDigits() {
  if (cardIrq < 10) {
    putCell(kStatusRow, kIrqDigitColumn, 0, static_cast<uint8_t>('0' + cardIrq));
  } else {
    putCell(kStatusRow, kIrqDigitColumn, 0, '1');
    putCell(kStatusRow, kIrqDigitColumn + 1, 0, static_cast<uint8_t>('0' + cardIrq - 10));
  }
}

void showInformationPage() {
  clearMenuRows();
  waitRetraces(15);
  viewState.menuItem = 0;
  for (int i = 0; i < 15; ++i)
    copyRow(extender::programBase() + image::kInfoRows + static_cast<uint32_t>(i) * kRowBytes, 5 + i);
  while (true) {
    uint8_t key = cpu::in8(keyboard::kData);
    if (key == keyboard::kEnter || key == keyboard::kSpace) return;
  }
}
}  // namespace

void runSetupScreen() {
  extender::RealRegs r;
  r.ax = 0x0003;
  extender::realModeInterrupt(0x10, r);
  r = {};
  // With the cursor below the last row, none is visible.
  r.ax = 0x0200;       // set cursor position: page 0, row 26, column 0 (below the 25 rows)
  r.dx = 26 << 8;
  extender::realModeInterrupt(0x10, r);
  textScreen = extender::allocSelector();
  extender::setSelectorBase(textScreen, kTextScreen);

  copySetupRow(0, 0);
  if (cardPresent == 1) {
    viewState.soundOn = 1;
    copySetupRow(21, kStatusRow);
    writePortDigit();
    writeIrqDigits();
  } else {
    viewState.soundOn = 0;
    copySetupRow(22, kStatusRow);
  }
  while (true) {  // the main menu
    switch (chooseFrom(kMainMenu)) {
      case 0:
        viewState.quitRequested = 0;
        return;
      case 1:
        if (chooseFrom(kSoundMenu) == 0) {
          viewState.soundOn = 1;
          copySetupRow(21, kStatusRow);
          // Item 0 is port 0x210 and item 5 is 0x260. The new digit is on screen before the IRQ
          // menu opens.
          cardPort = static_cast<uint16_t>(0x200 + 16 * (chooseFrom(kPortMenu) + 1));
          writePortDigit();
          cardIrq = irqChoices[chooseFrom(kIrqMenu)];
          writeIrqDigits();
        } else {
          copySetupRow(22, kStatusRow);
          viewState.soundOn = 0;
        }
        break;
      case 2:
        showInformationPage();
        break;
      default:
        // Item 0 confirms the exit; item 1 goes back to the main menu.
        if (chooseFrom(kExitMenu) == 0) {
          viewState.quitRequested = 1;
          return;
        }
        break;
    }
  }
}
