// Timing in frames in the running magazine: the fades, the slides of the page turns and the
// repeat of a held key, read off the frames as the machine finishes them.
#include <gtest/gtest.h>

#include <memory>
#include <tuple>

#include "magazine/view_state.h"
#include "tests/support/page_model.h"

using namespace pagemodel;

namespace {
// What each finished frame showed: the offset of line 140 from line 139 (twice the split's
// value when the split is on line 139), the blue of the ink colour, and the record's fields.
struct FrameLog {
  struct Entry {
    uint64_t frame;
    uint8_t mode;
    uint32_t splitOffset;
    uint8_t inkBlue;
    uint16_t splitValue;
    uint16_t menuItem, chartsRow;
    uint8_t turnPos;
  };
  std::vector<Entry> frames;
  const Entry& at(uint64_t frame) const { return frames.at(frame); }
};

std::shared_ptr<FrameLog> logFrames(MagazineRun& run) {
  auto log = std::make_shared<FrameLog>();
  run.options.onFrame = [log](const FrameImage& f, TimePs) {
    log->frames.push_back({f.number, f.mode, f.lineStart[140] - f.lineStart[139], currentMachine().vga().dac(0x3F)[2],
                           viewState.splitValue, viewState.menuItem, viewState.chartsRow, viewState.turnPos});
  };
  return log;
}

// The first frame at or after `from` for which `pred` holds.
template <typename Pred>
uint64_t firstFrame(const FrameLog& log, uint64_t from, Pred pred) {
  for (uint64_t n = from; n < log.frames.size(); ++n)
    if (pred(log.at(n))) return n;
  ADD_FAILURE() << "no such frame after " << from;
  return log.frames.size();
}
}  // namespace

TEST(PagesTiming, TheFirstFadeInTakes32FramesAndTheMenuLoopFollowsIt) {
  Tour t;
  MagazineRun run;
  auto log = logFrames(run);
  t.script += " 250:Down";  // pressed during the first fade-in: read by the menu loop's first pass
  runTour(run, t, testImage());
  uint64_t first = firstFrame(*log, 0, [](const FrameLog::Entry& e) { return e.mode == 0x12 && e.inkBlue == 2; });
  for (int step = 1; step <= 32; ++step)
    EXPECT_EQ(log->at(first + step - 1).inkBlue, std::min(59, 2 * step)) << "step " << step;
  // The key waits for the fade: the loop's first pass comes right after the 32nd step (it may read
  // a code the opening picture left first, so the move comes then or one pass later).
  EXPECT_EQ(log->at(first + 31).menuItem, 1);
  EXPECT_EQ(log->at(first + 33).menuItem, 2);
}

TEST(PagesTiming, PageFadesTake13FramesEach) {
  Tour t;
  t.tap("Enter", kChangeFrames);
  t.tap("Enter", kChangeFrames);
  t.expect(entryScreen(1, 0, 0), "Charts entry 0");
  const uint64_t esc = t.frame;
  t.tap("Esc", 5);
  t.tap("Down", kChangeFrames);
  t.expect(listPageScreen(1, 1), "Charts list at row 1");
  MagazineRun run;
  auto log = logFrames(run);
  runTour(run, t, testImage());
  // fadeOut: 13 steps, one a frame; the list screen goes on (splitValue 60) right after the 13th.
  uint64_t out = firstFrame(*log, esc, [](const FrameLog::Entry& e) { return e.inkBlue < 59; });
  const int fadedOut[13] = {54, 49, 44, 39, 34, 29, 24, 19, 14, 9, 4, 1, 1};
  for (int step = 1; step <= 13; ++step) EXPECT_EQ(log->at(out + step - 1).inkBlue, fadedOut[step - 1]) << step;
  EXPECT_EQ(log->at(out + 11).splitValue, 0);
  EXPECT_EQ(log->at(out + 12).splitValue, 60);
  // fadeIn: 13 steps; the loop then reads Esc's break code, then Down.
  uint64_t in = firstFrame(*log, out + 12, [](const FrameLog::Entry& e) { return e.inkBlue > 1; });
  for (int step = 1; step <= 13; ++step) EXPECT_EQ(log->at(in + step - 1).inkBlue, std::min(59, 5 * step)) << step;
  EXPECT_EQ(log->at(in + 13).chartsRow, 0);
  EXPECT_EQ(log->at(in + 14).chartsRow, 1);
}

TEST(PagesTiming, ATurnSlides16PixelsEveryFrame20ForAColumnAnd40ForAPage) {
  struct Slide {
    uint64_t key;
    uint32_t from, to;  // split offsets in bytes
  };
  std::vector<Slide> slides;
  Tour t;
  t.tap("Up", kMoveFrames);
  t.tap("Enter", kChangeFrames);  // Editorial: column pages
  for (auto [key, from, to] : {std::tuple{"Right", 0u, 40u}, {"Right", 40u, 80u}, {"Left", 80u, 40u}}) {
    slides.push_back({t.frame, from, to});
    t.tap(key, kColumnTurnFrames);
  }
  t.tap("Esc", kMenuFrames);
  t.tap("Down", kMoveFrames);
  t.tap("Enter", kChangeFrames);
  t.tap("Down", kMoveFrames);
  t.tap("Enter", kChangeFrames);  // Charts entry 1: full pages
  for (auto [key, from, to] : {std::tuple{"Right", 0u, 80u}, {"Right", 80u, 160u}, {"Left", 160u, 80u}}) {
    slides.push_back({t.frame, from, to});
    t.tap(key, kFullTurnFrames);
  }
  t.expect(entryScreen(1, 1, 1), "Charts entry 1 at 1");
  MagazineRun run;
  auto log = logFrames(run);
  runTour(run, t, testImage());
  for (const Slide& s : slides) {
    uint64_t start = firstFrame(*log, s.key, [&](const FrameLog::Entry& e) { return e.splitOffset != s.from; });
    uint32_t steps = (s.to > s.from ? s.to - s.from : s.from - s.to) / 2;
    for (uint32_t i = 0; i < steps + 5; ++i) {
      uint32_t moved = 2 * std::min(i + 1, steps);
      EXPECT_EQ(log->at(start + i).splitOffset, s.to > s.from ? s.from + moved : s.from - moved)
          << "slide from " << s.from << ", frame " << i;
    }
  }
}

TEST(PagesTiming, AHeldKeyActsOncePerPass) {
  Tour t;
  const uint64_t menuHeld = t.frame;
  t.hold("Down", 20, kMoveFrames);  // the main menu's cursor walks to the last item and stays
  t.expect(mainMenuScreen(4), "CREDITS+GREETS after holding Down");
  t.tap("Up", kMoveFrames);
  t.tap("Up", kMoveFrames);
  t.tap("Up", kMoveFrames);
  t.tap("Enter", kChangeFrames);
  t.tap("Enter", kChangeFrames);
  t.expect(entryScreen(1, 0, 0), "Charts entry 0");
  const uint64_t viewerHeld = t.frame;
  t.hold("Down", 14 * 45, kChangeFrames);  // the viewer steps to the last entry and stops there
  t.expect(entryScreen(1, 13, 0), "Charts entry 13 after holding Down");
  MagazineRun run;
  auto log = logFrames(run);
  runTour(run, t, testImage());
  uint64_t first = firstFrame(*log, menuHeld, [](const FrameLog::Entry& e) { return e.menuItem == 2; });
  EXPECT_EQ(log->at(first + 1).menuItem, 3);
  EXPECT_EQ(log->at(first + 2).menuItem, 4);
  int fades = 0;
  for (uint64_t n = viewerHeld; n + 1 < log->frames.size(); ++n)
    fades += log->at(n).inkBlue == 59 && log->at(n + 1).inkBlue < 59;
  EXPECT_EQ(fades, 13) << "one step per entry, and none at the last";
}
