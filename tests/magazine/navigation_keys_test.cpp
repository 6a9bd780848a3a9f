// The navigation's key handling in the running magazine: only the make codes of the seven keys
// act, the separate cursor block's E0h prefix is ignored, every leaving key leaves the viewer to
// the same place, a held Enter keeps reopening a section, and a second run in the same process
// shows the same frames as the first.
#include <gtest/gtest.h>

#include <memory>

#include "magazine/view_state.h"
#include "tests/support/page_model.h"

using namespace pagemodel;

TEST(NavigationKeys, OtherKeysDoNothingAndTheCursorBlockActsLikeTheKeypad) {
  Tour t;
  for (const char* key : {"A", "Z", "Tab", "Backspace", "F1", "LeftShift"}) t.tap(key, kMoveFrames);
  t.expect(mainMenuScreen(1), "main menu after keys that do not act");
  t.tap("CursorDown", kMoveFrames);
  t.expect(mainMenuScreen(2), "the separate Down moves the cursor");
  t.tap("KeypadEnter", kChangeFrames);
  t.expect(listPageScreen(2, 0), "the keypad's Enter opens the list");
  t.tap("CursorDown", kMoveFrames);
  for (const char* key : {"A", "Tab", "F1"}) t.tap(key, kMoveFrames);
  t.expect(listPageScreen(2, 1), "the list after the separate Down and keys that do not act");
  t.tap("Enter", kChangeFrames);
  for (const char* key : {"Z", "Backspace", "LeftShift"}) t.tap(key, kMoveFrames);
  t.tap("CursorRight", kColumnTurnFrames);
  t.expect(entryScreen(2, 1, 1), "the separate Right turns");
  t.tap("CursorLeft", kColumnTurnFrames);
  t.expect(entryScreen(2, 1, 0), "the separate Left turns back");
  MagazineRun run;
  runTour(run, t, testImage());
}

TEST(NavigationKeys, EscEnterAndSpaceLeaveTheViewerToItsList) {
  Tour t;
  t.tap("Down", kMoveFrames);
  t.tap("Down", kMoveFrames);
  t.tap("Enter", kChangeFrames);
  for (const char* leave : {"Esc", "Enter", "Space"}) {
    t.tap("Down", kMoveFrames);
    t.tap("Space", kChangeFrames);
    t.tap(leave, kChangeFrames);
  }
  t.expect(listPageScreen(3, 3), std::string("the Messages list after leaving by each key"));
  t.tap("Esc", kMenuFrames);
  t.expect(mainMenuScreen(3), "Esc on the list: the main menu with MESSAGES lit");
  MagazineRun run;
  runTour(run, t, testImage());
}

TEST(NavigationKeys, AHeldEnterKeepsReopeningTheSection) {
  Tour t;
  t.tap("Up", kMoveFrames);
  const uint64_t held = t.frame;
  t.hold("Enter", 400, 0);  // the keyboard's repeats queue up meanwhile: no rest is awaited after
  MagazineRun run;
  auto opened = std::make_shared<int>(0);
  auto previous = std::make_shared<uint16_t>(60);
  run.options.onFrame = [=](const FrameImage& f, TimePs) {
    if (f.number >= held && f.number < held + 400 && *previous == 60 && viewState.splitValue == 0) ++*opened;
    *previous = viewState.splitValue;
  };
  runTour(run, t, testImage());
  // A cycle is two fades to open, two to leave and the drawing, about 65 frames.
  EXPECT_GE(*opened, 5);
}

TEST(NavigationKeys, ASecondRunInTheSameProcessShowsTheSameFrames) {
  Tour t;
  t.tap("Enter", kChangeFrames);
  t.tap("Down", kMoveFrames);
  t.tap("Enter", kChangeFrames);
  t.tap("Right", kFullTurnFrames);
  t.tap("Down", kChangeFrames);
  t.expect(entryScreen(1, 2, 0), "Charts entry 2");
  std::vector<std::vector<uint32_t>> runs;
  for (int i = 0; i < 2; ++i) {
    auto log = std::make_shared<std::vector<uint32_t>>();
    MagazineRun run;
    run.options.onFrame = [log](const FrameImage& f, TimePs) {
      uint32_t h = 2166136261u;
      for (uint32_t s : f.lineStart) h = (h ^ s) * 16777619u;
      for (int c = 0; c < 64; ++c)
        for (uint8_t v : currentMachine().vga().dac(static_cast<uint8_t>(c))) h = (h ^ v) * 16777619u;
      log->push_back(h);
    };
    runTour(run, t, testImage());
    runs.push_back(*log);
  }
  EXPECT_EQ(runs[0], runs[1]);
}
