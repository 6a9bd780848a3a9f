// Walks through every section of the running magazine with key scripts: at every rest state the
// screen must equal an independent rendering of what should be there, the lines must start as
// the split puts them, and the view record must keep its invariants (runTour checks all three).
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "tests/support/page_model.h"

using namespace pagemodel;

namespace {
// The index is both the list's number and its item in the main menu, so the walks below can use
// one number for the menu cursor, the list page and its entries.
const char* kListNames[4] = {"", "Charts", "Advertisements", "Messages"};
// Rows in each list, by the same index. The last row is the count less one: 14 Charts rows end at
// row 13, where a further Down must be refused.
const int kListRows[4] = {0, 14, 8, 5};

std::string entryName(int list, int row, int turnPos) {
  return std::string(kListNames[list]) + " entry " + std::to_string(row) + " at " + std::to_string(turnPos);
}

// From the list page at `row`: the entry opened, turned to each of its screens and back, and left.
void readEntry(Tour& t, int list, int row) {
  // Enter opens whichever row is marked, so the marker must already be on `row`. It is still there
  // on return, and the caller moves it on. With lastTurn 2 the walk shows positions 0, 1, 2, a
  // refused Right, then 1, 0 and a refused Left.
  RestScreen first = entryScreen(list, row, 0);
  // The wait has to outlast the slide, or the next expectation would meet a moving window: layout
  // 0 turns by a column, the others by a full page, which slides twice as far.
  uint64_t turn = first.layout == 0 ? kColumnTurnFrames : kFullTurnFrames;
  t.tap("Enter", kChangeFrames);
  t.expect(first, entryName(list, row, 0));
  for (int f = 1; f <= first.lastTurn; ++f) {
    t.tap("Right", turn);
    t.expect(entryScreen(list, row, f), entryName(list, row, f));
  }
  t.tap("Right", kMoveFrames);  // past the last screen: nothing
  t.expect(entryScreen(list, row, first.lastTurn), entryName(list, row, first.lastTurn) + ", Right refused");
  for (int f = first.lastTurn - 1; f >= 0; --f) {
    t.tap("Left", turn);
    t.expect(entryScreen(list, row, f), entryName(list, row, f) + " again");
  }
  // At position 0 there is nothing to the left, so the wait is that of a plain key and the first
  // screen must still stand.
  t.tap("Left", kMoveFrames);
  t.expect(first, entryName(list, row, 0) + ", Left refused");
  t.tap("Esc", kChangeFrames);
  t.expect(listPageScreen(list, row), std::string(kListNames[list]) + " list back at row " + std::to_string(row));
}

// The main menu moved to `item`, the list opened, every entry read in turn, and back to the menu.
void everyEntryOf(int list) {
  // The tour only collects keys and expected screens, each tap moving its frame count on by the
  // given wait; the program runs once, in runTour at the end.
  Tour t;
  t.expect(mainMenuScreen(1), "main menu");
  // The menu opens on item 1, so list 1 needs no Down and list 3 needs two.
  for (int i = 1; i < list; ++i) t.tap("Down", kMoveFrames);
  t.expect(mainMenuScreen(list), "main menu at " + std::string(kListNames[list]));
  t.tap("Enter", kChangeFrames);
  t.expect(listPageScreen(list, 0), std::string(kListNames[list]) + " list");
  t.tap("Up", kMoveFrames);
  t.expect(listPageScreen(list, 0), "Up on the first row refused");
  // The Down after each entry marks the next one for readEntry. After the last entry it has
  // nowhere to go, which the expectation behind the loop checks.
  for (int row = 0; row < kListRows[list]; ++row) {
    readEntry(t, list, row);
    t.tap("Down", kMoveFrames);
  }
  t.expect(listPageScreen(list, kListRows[list] - 1), "Down on the last row refused");
  t.tap("Esc", kMenuFrames);
  t.expect(mainMenuScreen(list), "main menu with the section still lit");
  t.tap("Enter", kChangeFrames);
  t.expect(listPageScreen(list, kListRows[list] - 1), "the list again, its marker where it was left");
  MagazineRun run;
  runTour(run, t, testImage());
}
}  // namespace

TEST(PagesSections, TheMainMenuOpensWithChartsLitAndItsCursorStopsAtBothEnds) {
  Tour t;
  t.expect(mainMenuScreen(1), "main menu with CHARTS lit");
  t.tap("Up", kMoveFrames);
  t.expect(mainMenuScreen(0), "Up to EDITORIAL");
  t.tap("Up", kMoveFrames);
  t.expect(mainMenuScreen(0), "Up at the first item refused");
  // The cursor stands on item 0 here, so the four Downs light items 1 to 4 in turn.
  for (int item = 1; item <= 4; ++item) {
    t.tap("Down", kMoveFrames);
    t.expect(mainMenuScreen(item), "Down to item " + std::to_string(item));
  }
  t.tap("Down", kMoveFrames);
  t.expect(mainMenuScreen(4), "Down at the last item refused");
  MagazineRun run;
  runTour(run, t, testImage());
}

TEST(PagesSections, EveryChartsEntryOpensOnItsFirstScreenAndTurnsToEachOfItsScreens) { everyEntryOf(1); }
TEST(PagesSections, EveryAdvertisementsEntryOpensOnItsFirstScreenAndTurnsToEachOfItsScreens) { everyEntryOf(2); }
TEST(PagesSections, EveryMessagesEntryOpensOnItsFirstScreenAndTurnsToEachOfItsScreens) { everyEntryOf(3); }

TEST(PagesSections, EditorialAndCreditsTurnThroughTheirColumnsAndLeaveToTheMainMenu) {
  Tour t;
  t.tap("Up", kMoveFrames);
  t.expect(mainMenuScreen(0), "main menu at EDITORIAL");
  // Each pass ends on the main menu with item 0 lit, which the next pass needs for its Enter to
  // open the same section again.
  for (const char* leave : {"Esc", "Enter", "Space"}) {
    t.tap("Enter", kChangeFrames);
    t.expect(sectionTextScreen(0, 0), "Editorial");
    t.tap("Down", kMoveFrames);
    t.tap("Up", kMoveFrames);
    t.expect(sectionTextScreen(0, 0), "Editorial after Down and Up: no step");
    for (int f = 1; f <= 2; ++f) {
      t.tap("Right", kColumnTurnFrames);
      t.expect(sectionTextScreen(0, f), "Editorial at " + std::to_string(f));
    }
    t.tap("Right", kMoveFrames);
    t.expect(sectionTextScreen(0, 2), "Editorial: a third turn refused");
    t.tap(leave, kMenuFrames);
    t.expect(mainMenuScreen(0), std::string("back to the main menu by ") + leave);
  }
  // From item 0, four Downs reach item 4, the last; Space then opens it just as Enter opened the
  // Editorial.
  for (int i = 0; i < 4; ++i) t.tap("Down", kMoveFrames);
  t.tap("Space", kChangeFrames);
  t.expect(sectionTextScreen(4, 0), "Credits and greetings");
  for (int f = 1; f <= 10; ++f) {
    t.tap("Right", kColumnTurnFrames);
    t.expect(sectionTextScreen(4, f), "Credits at " + std::to_string(f));
  }
  for (int f = 9; f >= 0; --f) {
    t.tap("Left", kColumnTurnFrames);
    t.expect(sectionTextScreen(4, f), "Credits back at " + std::to_string(f));
  }
  t.tap("Esc", kMenuFrames);
  t.expect(mainMenuScreen(4), "back to the main menu at CREDITS+GREETS");
  MagazineRun run;
  runTour(run, t, testImage());
}

TEST(PagesSections, UpAndDownInTheViewerStepThroughAListAndStopAtItsEndsWithoutAFade) {
  // Each list gets its own tour and run, so each starts from the freshly opened menu with item 1
  // lit.
  for (int list = 1; list <= 3; ++list) {
    Tour t;
    std::vector<uint64_t> refused;  // the frames of the keys that must change nothing
    for (int i = 1; i < list; ++i) t.tap("Down", kMoveFrames);
    t.tap("Enter", kChangeFrames);
    t.tap("Enter", kChangeFrames);
    t.expect(entryScreen(list, 0, 0), entryName(list, 0, 0));
    t.tap("Right", kFullTurnFrames);  // a turn first: the step opens the next entry at its first screen
    for (int row = 1; row < kListRows[list]; ++row) {
      t.tap("Down", kChangeFrames);
      t.expect(entryScreen(list, row, 0), entryName(list, row, 0) + " by Down");
    }
    // Taken before the tap, this is the frame at which the refused key goes down.
    refused.push_back(t.frame);
    t.tap("Down", kMoveFrames);
    t.expect(entryScreen(list, kListRows[list] - 1, 0), "Down at the last entry refused");
    t.tap("Esc", kChangeFrames);
    t.expect(listPageScreen(list, kListRows[list] - 1), "the list with its marker on the entry last shown");
    t.tap("Enter", kChangeFrames);
    // Esc and Enter have reopened the last entry, so the first Up leads to the one before it: for
    // the 5 Messages, rows 3, 2, 1, 0.
    for (int row = kListRows[list] - 2; row >= 0; --row) {
      t.tap("Up", kChangeFrames);
      t.expect(entryScreen(list, row, 0), entryName(list, row, 0) + " by Up");
    }
    refused.push_back(t.frame);
    t.tap("Up", kMoveFrames);
    t.expect(entryScreen(list, 0, 0), "Up at the first entry refused");
    MagazineRun run;
    // Shared, because the callback fills it during the run and the loop at the end reads it
    // afterwards.
    auto dimmed = std::make_shared<std::vector<uint64_t>>();  // frames with the ink below its colour
    std::vector<uint8_t> image = testImage();
    // Three bytes for each of 16 colours, so bytes 45 to 47 are colour 15, the ink, which the
    // callback compares with DAC register 3Fh.
    std::array<uint8_t, 48> colours = palette(image.data());
    run.options.onFrame = [dimmed, colours](const FrameImage& f, TimePs) {
      auto ink = currentMachine().vga().dac(0x3F);
      // Frames in other video modes are passed over, as their DAC contents say nothing about a
      // fade of the pages.
      if (f.mode == 0x12 && ink != std::array<uint8_t, 3>{colours[45], colours[46], colours[47]}) dimmed->push_back(f.number);
    };
    runTour(run, t, image);
    // The steps between entries fade rightly and are in the list too, so only frames from the
    // refused key up to, but not including, the end of its wait count. That end frame is already
    // the next key's: after the refused Down it is Esc, which may fade.
    for (uint64_t at : refused)
      for (uint64_t n : *dimmed) EXPECT_FALSE(n >= at && n < at + kMoveFrames) << "a fade at frame " << n << " after the refused key at " << at;
  }
}
