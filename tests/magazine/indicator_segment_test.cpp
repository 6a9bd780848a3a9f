// The page-position indicator: the segment drawn for each text of the magazine at every position,
// and its slide during a turn, one byte per step, ending where a fresh drawing would put it.
#include <gtest/gtest.h>

#include "magazine/changes/indicator.h"
#include "magazine/view_state.h"
#include "tests/support/page_model.h"

using namespace pagemodel;

namespace {
// One text of the magazine with the bar it must give. Width and starts count video bytes of eight
// pixels, and starts needs lastTurn + 1 entries because the tests index it by every position.
struct Text {
  const char* name;
  int layout, lastTurn, width;
  std::vector<int> starts;  // the segment's first byte at turnPos 0, 1, ...
};
// The shares are rounded down, so gaps differ by a byte (0, 5, 11, 16, 22) and the last segment
// can end short of byte 80: 67 + 11 = 78. With layout 0 neighbouring positions overlap, as
// Editorial's 0-39 and 20-59 do.
const Text kTexts[] = {
    {"main menu and list pages", 1, 0, 80, {0}},
    {"Editorial", 0, 2, 40, {0, 20, 40}},
    {"Credits and greetings", 0, 10, 13, {0, 6, 13, 19, 26, 33, 39, 46, 53, 59, 66}},
    {"Advertisements 0-2", 0, 12, 11, {0, 5, 11, 16, 22, 28, 33, 39, 45, 50, 56, 61, 67}},
    {"Advertisements 3", 0, 3, 32, {0, 16, 32, 48}},
    {"Advertisements 4-7", 1, 6, 11, {0, 11, 22, 34, 45, 56, 68}},
    {"Charts 1", 1, 3, 20, {0, 20, 40, 60}},
    {"Charts 13", 1, 2, 26, {0, 26, 53}},
};

void openText(const Text& t, int turnPos) {
  viewState.pageLayout = static_cast<uint8_t>(t.layout);
  viewState.lastTurn = static_cast<int8_t>(t.lastTurn);
  viewState.turnPos = static_cast<uint8_t>(turnPos);
}

// The bar as the indicator's two rows show it, checked to be the same on both; byte b's colour.
std::vector<int> bar(PageBench& bench) {
  // The first pixel of row 136 stands for its byte, and the other fifteen are held against it. A
  // mismatch is recorded without stopping, so the caller still gets 80 values to compare.
  std::vector<int> out(80);
  for (uint32_t b = 0; b < 80; ++b) {
    out[b] = bench.videoPixel(136, 8 * b);
    for (uint32_t row : {136u, 137u})
      for (uint32_t px = 0; px < 8; ++px)
        if (bench.videoPixel(row, 8 * b + px) != out[b]) ADD_FAILURE() << "byte " << b << " is not one colour";
  }
  return out;
}
// The caller keeps start + width within 80, since nothing here checks the index.
std::vector<int> segment(int start, int width) {
  std::vector<int> out(80, 0);
  for (int b = start; b < start + width; ++b) out[static_cast<size_t>(b)] = 15;
  return out;
}
}  // namespace

TEST(IndicatorSegment, StandsAtEachTextsShareForEveryPosition) {
  PageBench bench;
  for (const Text& t : kTexts) {
    for (int f = 0; f <= t.lastTurn; ++f) {
      bench.scribbleVideo(static_cast<uint32_t>(f));
      std::vector<uint8_t> before = bench.videoColours();
      openText(t, f);
      drawPageIndicator();
      EXPECT_EQ(bar(bench), segment(t.starts[static_cast<size_t>(f)], t.width)) << t.name << " at " << f;
      // Nothing but bytes 0-79 of rows 136 and 137 is written.
      std::vector<uint8_t> after = bench.videoColours();
      // One entry is one pixel: index 130,560 is byte 16,320, which is row 136, byte 0.
      int elsewhere = 0;
      for (uint32_t i = 0; i < after.size(); ++i) {
        uint32_t a = i / 8;
        bool bar = (a / 120 == 136 || a / 120 == 137) && a % 120 < 80;
        elsewhere += !bar && after[i] != before[i];
      }
      EXPECT_EQ(elsewhere, 0) << t.name;
    }
  }
}

TEST(IndicatorSegment, SlidesOneBytePerStepAndEndsWhereItWouldBeDrawn) {
  PageBench bench;
  for (const Text& t : kTexts) {
    // The 20 steps of layout 0 just cover Editorial's move of 20 bytes; Charts 13 moves 27 from 26
    // to 53 and needs the longer turn.
    const int steps = t.layout == 0 ? 20 : 40;
    for (int f = 0; f < t.lastTurn; ++f) {
      for (bool forward : {true, false}) {
        int from = forward ? f : f + 1, to = forward ? f + 1 : f;
        // The slide is prepared with turnPos still at the page being left.
        openText(t, from);
        drawPageIndicator();
        forward ? prepareIndicatorForward() : prepareIndicatorBack();
        int moves = std::abs(t.starts[static_cast<size_t>(to)] - t.starts[static_cast<size_t>(from)]);
        ASSERT_LE(moves, steps) << t.name;
        std::vector<int> shown = bar(bench);
        for (int step = 1; step <= steps; ++step) {
          forward ? moveIndicatorForward() : moveIndicatorBack();
          std::vector<int> now = bar(bench);
          // The bar must change on each of the first steps and then rest. Credits going from 13 to
          // 19 moves for six steps and stands still for the other fourteen.
          EXPECT_EQ(now != shown, step <= moves) << t.name << " step " << step << (forward ? " forward" : " back");
          // Capping at moves makes the last start equal the table's entry for the new position:
          // back from 19, step 4 gives 15 and steps 6 to 20 give 13.
          int start = t.starts[static_cast<size_t>(from)] + (forward ? 1 : -1) * std::min(step, moves);
          EXPECT_EQ(now, segment(start, t.width)) << t.name << " step " << step;
          shown = now;
        }
      }
    }
  }
}
