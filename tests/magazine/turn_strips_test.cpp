// The sliding page turn on a machine with the frame clock running: which video bytes a turn
// writes, one 16-pixel step per frame, the window's new place and the refusals at the ends.
#include <gtest/gtest.h>

#include <memory>

#include "magazine/changes/indicator.h"
#include "magazine/changes/turn.h"
#include "magazine/view_state.h"
#include "magazine/render/compose.h"
#include "magazine/render/present.h"
#include "tests/support/page_model.h"
#include "magazine/timing/frame_clock.h"

using namespace pagemodel;

namespace {
struct SplitLog {
  std::vector<uint32_t> offsets;  // per finished frame: line 140's start minus line 139's
};

struct TurnBench {
  TurnBench() : log(std::make_shared<SplitLog>()) {
    HeadlessOptions options;
    options.onFrame = [log = log](const FrameImage& f, TimePs) { log->offsets.push_back(f.lineStart[140] - f.lineStart[139]); };
    bench = std::make_unique<PageBench>(true, syntheticImage(), std::move(options));
  }
  // The viewer's state at rest on a text after `turns` turns, as opening and turning leave it.
  void openAt(uint32_t textOffset, int layout, int firstPage, int lastTurn, int turns) {
    viewState.textBase = textStoreAddress() + textOffset;
    viewState.pageLayout = static_cast<uint8_t>(layout);
    viewState.firstPage = firstPage;
    viewState.lastTurn = static_cast<int8_t>(lastTurn);
    viewState.turnPos = static_cast<uint8_t>(turns);
    viewState.splitValue = static_cast<uint16_t>(turns * (layout == 0 ? 20 : 40));
    waitFrame();
    viewState.videoX = static_cast<uint16_t>(2 * viewState.splitValue);
    log->offsets.clear();
  }
  std::shared_ptr<SplitLog> log;
  std::unique_ptr<PageBench> bench;
};

// Row r (-1 .. 335) of byte column c of the run, as a video address.
uint32_t runAddress(int r, uint32_t c) { return static_cast<uint32_t>(17'280 + 120 * r) + c; }

// What a turn must leave: `before`, with the strips of the run's columns [first, first + bytes)
// holding PageBuffer bytes from bufferX on, and (forward) row -1 above each strip black, written
// strip after strip in the turn's order. The indicator's rows are left out (checked on their own).
std::vector<uint8_t> afterTurn(PageBench& bench, const std::vector<uint8_t>& before, uint32_t first, uint32_t bytes,
                               bool forward) {
  std::vector<uint8_t> out = before;
  for (uint32_t step = 0; step < bytes / 2; ++step) {
    uint32_t c = forward ? first + 2 * step : first + bytes - 2 - 2 * step;
    uint32_t bufferX = 8 * (c - first);
    for (uint32_t byte = 0; byte < 2; ++byte) {
      if (forward)
        for (uint32_t px = 0; px < 8; ++px) out[8 * runAddress(-1, c + byte) + px] = 0;
      for (int r = 0; r < 336; ++r)
        for (uint32_t px = 0; px < 8; ++px)
          out[8 * runAddress(r, c + byte) + px] = bench.bufferByte(640 * r + stripByte(bufferX + 8 * byte + px));
    }
  }
  return out;
}

int differencesOutsideIndicator(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  int n = 0;
  for (uint32_t i = 0; i < a.size(); ++i) {
    uint32_t row = i / 8 / 120, column = i / 8 % 120;
    if ((row == 136 || row == 137) && column < 80) continue;
    n += a[i] != b[i];
  }
  return n;
}
}  // namespace

TEST(TurnStrips, ATurnWritesOnlyTheIncomingStripsOneStepPerFrame) {
  struct Case {
    const char* name;
    uint32_t textOffset;
    int layout, firstPage, lastTurn, from;
    bool forward;
  };
  const Case cases[] = {
      {"Editorial, Right from the first screen", 122'160, 0, 0, 2, 0, true},
      {"Editorial, Left back to the first screen", 122'160, 0, 0, 2, 1, false},
      {"a Messages entry, Right near its end", 69'360, 0, 14, 12, 11, true},
      {"Charts entry 1, Right into the wrap of the run", 128'880, 1, 1, 3, 1, true},
      {"an Advertisements entry, Left from its last page", 0, 1, 44, 6, 6, false},
  };
  TurnBench t;
  for (const Case& c : cases) {
    t.openAt(c.textOffset, c.layout, c.firstPage, c.lastTurn, c.from);
    t.bench->scribbleVideo(static_cast<uint32_t>(c.from));
    drawPageIndicator();
    std::vector<uint8_t> before = t.bench->videoColours();
    const uint32_t window = viewState.videoX, bytes = c.layout == 0 ? 40 : 80;
    waitFrame();  // takes the frame that began during the scribbling, late
    waitFrame();
    t.log->offsets.clear();
    uint64_t frames = t.bench->machine().framesShown();
    c.forward ? turnPageForward() : turnPageBack();
    const int steps = static_cast<int>(bytes / 2);
    EXPECT_EQ(t.bench->machine().framesShown() - frames, static_cast<uint64_t>(steps)) << c.name;
    waitFrame();  // the last step's frame ends

    // The incoming column or page, composed once, went just outside the window's edge.
    int to = c.forward ? c.from + 1 : c.from - 1;
    uint32_t first = c.forward ? window + 80 : window - bytes;
    std::vector<uint8_t> want = afterTurn(*t.bench, before, first, bytes, c.forward);
    EXPECT_EQ(differencesOutsideIndicator(t.bench->videoColours(), want), 0) << c.name;
    uint32_t page = static_cast<uint32_t>(c.firstPage + to + (c.forward && c.layout == 0 ? 1 : 0));
    EXPECT_EQ(t.bench->bufferByte(640 * 100 + stripByte(37)),
              composedPixel(t.bench->image.data(), c.layout == 0 ? PageKind::Column : PageKind::Full, c.textOffset, page, 37, 100))
        << c.name << ": the page composed";

    // The window moved 16 pixels in each of the turn's frames and rests at the new position: the
    // log holds the frame before the turn, then one frame per step.
    ASSERT_EQ(t.log->offsets.size(), static_cast<size_t>(steps + 1)) << c.name;
    for (int i = 0; i <= steps; ++i) {
      int value = c.from * steps + (c.forward ? i : -i);
      EXPECT_EQ(t.log->offsets[static_cast<size_t>(i)], 2u * static_cast<uint32_t>(value)) << c.name << " frame " << i;
    }
    EXPECT_EQ(viewState.turnPos, to) << c.name;
    EXPECT_EQ(viewState.splitValue, to * steps) << c.name;
    EXPECT_EQ(viewState.videoX, 2 * viewState.splitValue) << c.name;
    std::array<uint8_t, 80> bar = indicatorBytes(c.layout, c.lastTurn, to);
    for (uint32_t b = 0; b < 80; ++b)
      for (uint32_t row : {136u, 137u}) EXPECT_EQ(t.bench->videoPixel(row, 8 * b + 3), bar[b]) << c.name << " byte " << b;
  }
}

TEST(TurnStrips, RefusedTurnsDoNothing) {
  struct Case {
    const char* name;
    int layout, lastTurn, at;
    bool forward;
  };
  const Case cases[] = {{"Right at the last screen", 0, 2, 2, true},
                        {"Left at the first screen", 0, 2, 0, false},
                        {"Right in a one-page text", 1, 0, 0, true},
                        {"Left in a one-page text", 1, 0, 0, false}};
  TurnBench t;
  for (const Case& c : cases) {
    t.openAt(128'880, c.layout, 0, c.lastTurn, c.at);
    std::vector<uint8_t> before = t.bench->videoColours();
    uint64_t frames = t.bench->machine().framesShown();
    c.forward ? turnPageForward() : turnPageBack();
    EXPECT_EQ(t.bench->machine().framesShown(), frames) << c.name;
    EXPECT_TRUE(t.bench->videoColours() == before) << c.name;
    EXPECT_EQ(viewState.turnPos, c.at) << c.name;
  }
}
