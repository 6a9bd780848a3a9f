/*
 * Fixed tables turn a menu or list choice into video addresses and text pages; listScreens reaches
 * its cursors in the shared viewState through member pointers.
 */
#include "magazine/view_state.h"

#include "machine/extender.h"

ViewState viewState;

const MenuItem mainMenuItems[5] = {
    {0x682D, image::kLabel0, 23, 0},  // Editorial: row 222, byte 29
    {0x7988, image::kLabel1, 17, 0},  // Charts: row 259, byte 32
    {0x8AD4, image::kLabel2, 40, 0},  // Advertisements: row 296, byte 20
    {0x9C34, image::kLabel3, 24, 0},  // Messages: row 333, byte 28
    {0xAD85, image::kLabel4, 39, 0},  // Credits and greetings: row 370, byte 21
};

// Full-page entries span lastTurn + 1 pages: 3 turns from page 1 cover 1-4, so the next starts at
// 5.
const ListEntry chartsList[14] = {
    {0, 1, 0, 0},  {3, 1, 1, 0},  {0, 1, 5, 0},  {0, 1, 6, 0},  {0, 1, 7, 0},  {0, 1, 8, 0},  {0, 1, 9, 0},
    {0, 1, 10, 0}, {0, 1, 11, 0}, {0, 1, 12, 0}, {0, 1, 13, 0}, {0, 1, 14, 0}, {0, 1, 15, 0}, {2, 1, 16, 0},
};
// firstPage counts in each entry's own layout: column page 46 ends at byte 31,020, before full
// page 23 at 31,280.
const ListEntry advertsList[8] = {
    {12, 0, 0, 0}, {12, 0, 14, 0}, {12, 0, 28, 0}, {3, 0, 42, 0},
    {6, 1, 23, 0}, {6, 1, 30, 0},  {6, 1, 37, 0},  {6, 1, 44, 0},
};
const ListEntry messagesList[5] = {
    {12, 0, 0, 0}, {12, 0, 14, 0}, {12, 0, 28, 0}, {12, 0, 42, 0}, {10, 0, 56, 0},
};

// Each stepLimit lies above every firstPage but the last entry's, which stops Down there: in
// Messages 42 < 48 <= 56.
const ListScreen listScreens[3] = {
    {1, &ViewState::chartsRow, 13, 0x5DD4, 16, chartsListPage, chartsTexts, chartsList},
    {2, &ViewState::advertsRow, 7, 0x7454, 44, advertsListPage, advertsTexts, advertsList},
    {3, &ViewState::messagesRow, 4, 0x8354, 48, messagesListPage, messagesTexts, messagesList},
};

uint32_t textStoreAddress() { return extender::programBase() + image::kTextStore; }
