// Page stepping on a machine with the frame clock running: Up and Down open the neighbouring entry
// of the list at its first screen, move the list's cursor row with them, and refuse silently at
// the list's ends and in the texts that belong to no list.
#include <gtest/gtest.h>

#include "magazine/changes/fades.h"
#include "magazine/changes/stepping.h"
#include "magazine/view_state.h"
#include "machine/cpu.h"
#include "tests/support/page_model.h"
#include "magazine/timing/frame_clock.h"

using namespace pagemodel;

namespace {
// The viewer on entry `row` of list `list`, as openEntry leaves the record.
void openEntryAt(int list, int row, int turns) {
  const ListScreen& l = listScreens[list - 1];
  viewState.*l.row = static_cast<uint16_t>(row);
  const ListEntry& e = l.entries[row];
  viewState.stepList = static_cast<uint8_t>(list);
  viewState.returnTo = static_cast<uint8_t>(list);
  viewState.lastTurn = static_cast<int8_t>(e.lastTurn);
  viewState.pageLayout = static_cast<uint8_t>(e.layout);
  viewState.firstPage = static_cast<int32_t>(e.firstPage);
  viewState.textBase = textStoreAddress() + l.entriesText;
  viewState.stepLimit = l.stepLimit;
  viewState.turnPos = static_cast<uint8_t>(turns);
  viewState.splitValue = static_cast<uint16_t>(turns * (e.layout == 0 ? 20 : 40));
  viewState.videoX = static_cast<uint16_t>(2 * viewState.splitValue);
}

// The page area at the window's resting place (run columns 0-79) and the indicator, against the
// independent rendering of the screen.
int wrongPixels(PageBench& bench, const RestScreen& s) {
  std::vector<uint8_t> want = expectedIndices(bench.image.data(), s);
  int wrong = 0;
  for (uint32_t r = 0; r < 335; ++r)
    for (uint32_t x = 0; x < 640; ++x) wrong += bench.videoPixel(144 + r, x) != want[640 * (145 + r) + x];
  for (uint32_t row : {136u, 137u})
    for (uint32_t x = 0; x < 640; ++x) wrong += bench.videoPixel(row, x) != want[640 * row + x];
  return wrong;
}

ViewState snapshot() { return viewState; }
// Every field a step may change.
bool same(const ViewState& a, const ViewState& b) {
  return a.chartsRow == b.chartsRow && a.advertsRow == b.advertsRow && a.messagesRow == b.messagesRow &&
         a.firstPage == b.firstPage && a.lastTurn == b.lastTurn && a.pageLayout == b.pageLayout &&
         a.composePage == b.composePage && a.bufferX == b.bufferX && a.turnPos == b.turnPos &&
         a.splitValue == b.splitValue && a.videoX == b.videoX && a.textBase == b.textBase &&
         a.stepLimit == b.stepLimit && a.stepList == b.stepList;
}
}  // namespace

TEST(SteppingGuards, StepsOpenTheNeighbourAtItsFirstScreen) {
  struct Case {
    const char* name;
    int list, row, turns;
    bool down;
  };
  const Case cases[] = {
      {"Advertisements row 3 to 4: column pages to full pages", 2, 3, 1, true},
      {"Advertisements row 4 back to 3", 2, 4, 0, false},
      {"Charts row 0 to 1 after no turns", 1, 0, 0, true},
      {"Charts row 2 up to 1 (its four pages)", 1, 2, 0, false},
      {"Messages row 3 after three turns to row 4", 3, 3, 3, true},
  };
  PageBench bench(true);
  for (const Case& c : cases) {
    openEntryAt(c.list, c.row, c.turns);
    uint64_t frames = bench.machine().framesShown();
    c.down ? stepPageForward() : stepPageBack();
    int row = c.row + (c.down ? 1 : -1);
    const ListScreen& l = listScreens[c.list - 1];
    const ListEntry& e = l.entries[row];
    EXPECT_EQ(viewState.*l.row, row) << c.name;
    EXPECT_EQ(viewState.firstPage, static_cast<int32_t>(e.firstPage)) << c.name;
    EXPECT_EQ(viewState.pageLayout, e.layout) << c.name;
    EXPECT_EQ(viewState.lastTurn, static_cast<int8_t>(e.lastTurn)) << c.name;
    EXPECT_EQ(viewState.turnPos, 0) << c.name;
    EXPECT_EQ(viewState.splitValue, 0) << c.name;
    EXPECT_EQ(viewState.videoX, 0) << c.name;
    EXPECT_EQ(viewState.stepList, c.list) << c.name;
    EXPECT_EQ(viewState.returnTo, c.list) << c.name;
    EXPECT_GE(bench.machine().framesShown() - frames, 26u) << c.name << ": two fades";
    EXPECT_EQ(wrongPixels(bench, entryScreen(c.list, row, 0)), 0) << c.name;
    EXPECT_EQ(bench.machine().vga().dac(0x3F), (std::array<uint8_t, 3>{56, 55, 59})) << c.name << ": faded in";
  }
}

TEST(SteppingGuards, TheEndsOfAListAndTheSingleTextsRefuseWithoutAFade) {
  struct Case {
    const char* name;
    int list, row;
    bool down;
  };
  const Case cases[] = {{"Down on Charts row 13", 1, 13, true},
                        {"Down on Advertisements row 7", 2, 7, true},
                        {"Down on Messages row 4", 3, 4, true},
                        {"Up on Charts row 0", 1, 0, false},
                        {"Up on Advertisements row 0", 2, 0, false},
                        {"Up on Messages row 0", 3, 0, false}};
  PageBench bench(true);
  for (const Case& c : cases) {
    openEntryAt(c.list, c.row, 0);
    ViewState before = snapshot();
    uint64_t frames = bench.machine().framesShown();
    c.down ? stepPageForward() : stepPageBack();
    EXPECT_EQ(bench.machine().framesShown(), frames) << c.name;
    EXPECT_TRUE(same(before, viewState)) << c.name;
  }
  // Editorial and Credits and greetings: firstPage and stepLimit 0, no list.
  viewState.stepList = 0;
  viewState.firstPage = 0;
  viewState.stepLimit = 0;
  ViewState before = snapshot();
  uint64_t frames = bench.machine().framesShown();
  stepPageForward();
  stepPageBack();
  EXPECT_EQ(bench.machine().framesShown(), frames);
  EXPECT_TRUE(same(before, viewState));
}
