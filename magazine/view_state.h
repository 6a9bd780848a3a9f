// The magazine's shared view record and the fixed tables of its sections: the main menu's five
// items, the three lists with their entries, and where each text lies in the text store.
#pragma once
#include <cstdint>

#include "magazine/load_image.h"

struct ViewState {
  uint16_t chartsRow;      // cursor row in the Charts list, 0-13; kept between visits
  uint16_t advertsRow;     // cursor row in the Advertisements list, 0-7
  uint16_t messagesRow;    // cursor row in the Messages list, 0-4
  uint16_t menuItem;       // main-menu cursor 0-4 (the setup screen's menus use it too)
  uint8_t quitRequested;   // 1 = the setup screen's Quit was confirmed
  uint8_t stepList;        // list that Up/Down step through: 0 none, 1 Charts, 2 Advertisements, 3 Messages
  uint32_t textBase;       // address of page 0 of the open text in TextStore
  uint8_t returnTo;        // 0 main menu, 1 Charts list, 2 Advertisements list, 3 Messages list
  int32_t stepLimit;       // Down steps on only while firstPage < stepLimit
  int8_t lastTurn;         // page turns the open text allows; turnPos stays within 0..lastTurn
  uint32_t barOffset;      // video address of the highlight being drawn (label or left marker)
  uint32_t indicatorTail, indicatorHead, indicatorMoves;  // the indicator's slide during a turn
  uint8_t barMask, barPass;  // working fields of label and marker drawing
  uint32_t barWidth;       // width in bytes of the item label being drawn
  uint32_t barImage;       // address of the item label picture being drawn
  uint32_t pageBuffer;     // address of PageBuffer, set once at start-up
  uint16_t videoMemory;    // selector of the video memory window at A0000h, set once at start-up
  uint8_t pageLayout;      // 0 column pages, 1 full pages
  uint32_t composePage;    // page, counted from firstPage, that the next composition lays out
  int32_t firstPage;       // the open text's first page from textBase, in pages of its layout
  uint32_t bufferX;        // byte column in PageBuffer of the next strip to present
  uint8_t turnPos;         // page turns made to the right since the text was opened
  uint16_t splitValue;     // CRTC Offset for the split line: 60 menus and lists, 0 viewer at rest
  uint16_t videoX;         // video byte column at which presentation writes
  uint8_t soundOn;         // 1 = music on the sound card
};
extern ViewState viewState;

struct MenuItem {
  uint32_t screenOffset;  // video address of the label's top-left byte: 120 x row + byte column
  uint32_t image;         // offset of the label picture in the load image (add programBase())
  uint32_t widthBytes;    // label width in bytes of 8 pixels
  uint32_t reserved;
};
extern const MenuItem mainMenuItems[5];

struct ListEntry {
  uint32_t lastTurn;   // page turns the entry's text allows (low byte used)
  uint32_t layout;     // 0 column pages, 1 full pages (low byte used)
  uint32_t firstPage;  // the entry's first page in the list's text, in pages of its layout
  uint32_t reserved;
};
extern const ListEntry chartsList[14];
extern const ListEntry advertsList[8];
extern const ListEntry messagesList[5];

// Page turns of the two sections that are a single text (column pages: four and twelve).
constexpr int8_t editorialTurns = 2;
constexpr int8_t creditsTurns = 10;

// Offsets of the texts in TextStore.
constexpr uint32_t advertsTexts = 0;
constexpr uint32_t messagesTexts = 69'360;
constexpr uint32_t creditsText = 114'240;
constexpr uint32_t editorialText = 122'160;
constexpr uint32_t chartsListPage = 124'800;
constexpr uint32_t messagesListPage = 126'160;
constexpr uint32_t advertsListPage = 127'520;
constexpr uint32_t chartsTexts = 128'880;

// One row per list screen.
struct ListScreen {
  uint8_t value;             // stepList / returnTo value
  uint16_t ViewState::*row;  // cursor field
  uint16_t lastRow;
  uint32_t firstBar;         // video address of the marker for cursor row 0
  int32_t stepLimit;
  uint32_t listPage;         // offset of the list page in TextStore
  uint32_t entriesText;      // offset of the entries' text in TextStore
  const ListEntry* entries;
};
extern const ListScreen listScreens[3];  // Charts, Advertisements, Messages (index = value - 1)

// The text store's address in the running program.
uint32_t textStoreAddress();
