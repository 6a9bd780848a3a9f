// The incoming edge of a page turn, frame by frame in the running magazine: the 16 pixels a turn's
// step brings into view must already show the finished strip in the frame that shows them. A turn
// that moved the window before it copied the strip would let the beam overtake the copy and show
// a half-drawn strip at the edge; the pictures at rest before and after the turn cannot see that.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "tests/support/page_model.h"

using namespace pagemodel;

namespace {
constexpr int kFirstPageLine = 144, kLastLine = 479, kEdgePixels = 16;

// What a frame showed: its line starts, and its pixels (all of them at rest; during a turn only
// the 16 at each side of every line, left side first).
struct Shown {
  std::vector<uint32_t> lineStart;
  std::vector<uint32_t> rgb;
  uint32_t pixel(int y, int x) const {
    if (rgb.size() == 640u * 480u) return rgb[640 * y + x];
    return rgb[2 * kEdgePixels * y + (x < kEdgePixels ? x : x - (640 - 2 * kEdgePixels))];
  }
};

struct Turn {
  const char* name;
  bool forward;
  int steps;            // 16-pixel moves of the window
  uint64_t from, rest;  // the key's frame; the frame at rest after the turn
};
}  // namespace

TEST(PageTurnEdge, EveryFrameOfATurnShowsItsIncomingStripWhole) {
  Tour t;
  std::vector<Turn> turns;
  auto turn = [&](const char* name, bool forward, int steps, uint64_t frames) {
    uint64_t from = t.frame;
    t.tap(forward ? "Right" : "Left", frames);
    turns.push_back({name, forward, steps, from, t.frame - 1});
  };
  t.tap("Up", kMoveFrames);
  t.tap("Enter", kChangeFrames);  // the Editorial: column pages
  turn("Editorial, a column forward", true, 20, kColumnTurnFrames);
  turn("Editorial, a column back", false, 20, kColumnTurnFrames);
  t.tap("Esc", kMenuFrames);
  t.tap("Down", kMoveFrames);
  t.tap("Enter", kChangeFrames);
  t.tap("Down", kMoveFrames);
  t.tap("Enter", kChangeFrames);  // Charts entry 1: full pages
  turn("Charts entry 1, a page forward", true, 40, kFullTurnFrames);
  turn("Charts entry 1, a page back", false, 40, kFullTurnFrames);

  auto shown = std::make_shared<std::map<uint64_t, Shown>>();
  auto during = [turns](uint64_t n) {
    for (const Turn& tr : turns)
      if (n >= tr.from && n <= tr.rest) return true;
    return false;
  };
  MagazineRun run;
  run.config = makeRunConfig(true);
  run.options.frames = t.frame + 2;
  run.options.keys = keys(t.script);
  run.options.wantPixels = during;
  auto atRest = [turns](uint64_t n) {
    for (const Turn& tr : turns)
      if (n == tr.rest) return true;
    return false;
  };
  run.options.onFrame = [shown, during, atRest](const FrameImage& f, TimePs) {
    if (!during(f.number) || !f.hasPixels || f.rgb.size() != 640u * 480u) return;
    Shown s{f.lineStart, {}};
    if (atRest(f.number)) {
      s.rgb = f.rgb;
    } else {
      for (int y = 0; y < 480; ++y)
        for (int x : {0, 640 - kEdgePixels})
          s.rgb.insert(s.rgb.end(), f.rgb.begin() + 640 * y + x, f.rgb.begin() + 640 * y + x + kEdgePixels);
    }
    (*shown)[f.number] = std::move(s);
  };
  runWithImage(run, testImage());
  ASSERT_EQ(run.outcome.how, RunOutcome::How::Ended) << run.outcome.message;

  for (const Turn& tr : turns) {
    ASSERT_TRUE(shown->count(tr.rest)) << tr.name << ": the frame at rest was not kept";
    const Shown& rest = shown->at(tr.rest);
    const int edge = tr.forward ? 640 - kEdgePixels : 0;
    int moves = 0, wrong = 0;
    uint64_t firstWrongFrame = 0;
    int firstWrongLine = 0, firstWrongX = 0;
    for (uint64_t n = tr.from; n < tr.rest; ++n) {
      ASSERT_TRUE(shown->count(n)) << tr.name << ": frame " << n << " not kept";
      const Shown& s = shown->at(n);
      const Shown* before = shown->count(n - 1) ? &shown->at(n - 1) : nullptr;
      if (before && before->lineStart[kFirstPageLine] != s.lineStart[kFirstPageLine]) ++moves;
      // Each pixel at the edge shows the video byte that the same line shows at x' at rest: the
      // strips the turn writes are not written again, so rest holds what the edge must show.
      for (int y = kFirstPageLine; y <= kLastLine; ++y) {
        int shift = 8 * (static_cast<int>(s.lineStart[y]) - static_cast<int>(rest.lineStart[y]));
        for (int x = edge; x < edge + kEdgePixels; ++x) {
          int atRest = x + shift;
          if (atRest < 0 || atRest >= 640) continue;
          if (s.pixel(y, x) == rest.pixel(y, atRest)) continue;
          if (wrong++ == 0) firstWrongFrame = n, firstWrongLine = y, firstWrongX = x;
        }
      }
    }
    EXPECT_EQ(moves, tr.steps) << tr.name << ": the window's moves";
    EXPECT_EQ(wrong, 0) << tr.name << ": " << wrong << " pixels of the incoming edge differ from the finished strip, the first in frame "
                        << firstWrongFrame << " (" << firstWrongFrame - tr.from << " after the key) at line " << firstWrongLine
                        << ", x " << firstWrongX;
  }
}
