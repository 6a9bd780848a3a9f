// Page presentation: PageBuffer into the planar page area, strip by strip, whatever video memory
// held before, and nothing outside the presented columns.
#include <gtest/gtest.h>

#include "magazine/view_state.h"
#include "magazine/render/compose.h"
#include "magazine/render/present.h"
#include "tests/support/page_model.h"

using namespace pagemodel;

namespace {
// Pixels of video bytes [left, left + bytes) of rows 144-479 must equal PageBuffer rows 0-335;
// every other pixel of the 64 KB must be as before.
int wrongPixels(PageBench& bench, const std::vector<uint8_t>& before, uint32_t left, uint32_t bytes) {
  std::vector<uint8_t> after = bench.videoColours();
  int wrong = 0;
  for (uint32_t a = 0; a < 65'536; ++a) {
    uint32_t row = a / 120, column = a % 120;
    bool presented = row >= 144 && row < 480 && column >= left && column < left + bytes;
    for (uint32_t px = 0; px < 8; ++px) {
      uint8_t want = presented ? bench.bufferByte(640 * (row - 144) + stripByte(8 * (column - left) + px))
                               : before[8 * a + px];
      wrong += after[8 * a + px] != want;
    }
  }
  return wrong;
}

void composeSomething(int layout) {
  viewState.textBase = textStoreAddress() + (layout == 0 ? 122'160u : 128'880u);
  viewState.firstPage = 1;
  viewState.composePage = 0;
  viewState.pageLayout = static_cast<uint8_t>(layout);
  layout == 0 ? composeColumnPage() : composeFullPage();
}
}  // namespace

TEST(RenderPresent, PagesLandInTheirColumnsOverAnyPreviousContents) {
  struct Case {
    int layout;
    uint32_t left, bytes;
  };
  const Case cases[] = {{0, 0, 40}, {0, 40, 40}, {1, 0, 80}};
  PageBench bench;
  for (const Case& c : cases) {
    composeSomething(c.layout);
    bench.scribbleVideo(c.left + 17 * c.layout);
    std::vector<uint8_t> before = bench.videoColours();
    viewState.videoX = 99;
    viewState.bufferX = 99;
    presentPage(c.left);
    EXPECT_EQ(wrongPixels(bench, before, c.left, c.bytes), 0) << "layout " << c.layout << " left " << c.left;
    EXPECT_EQ(viewState.videoX, 0);
    EXPECT_EQ(viewState.bufferX, 0u);
    EXPECT_EQ(bench.machine().vga().graphics(0x08), 0x01) << "the last pass's Bit Mask";
    EXPECT_EQ(bench.machine().vga().graphics(0x05) & 3, 2) << "write mode 2";
  }
}

TEST(RenderPresent, PresentingTwiceEndsAsPresentingOnce) {
  PageBench bench;
  composeSomething(1);
  bench.scribbleVideo(5);
  presentPage(0);
  std::vector<uint8_t> once = bench.videoColours();
  presentPage(0);
  EXPECT_TRUE(bench.videoColours() == once);
}

TEST(RenderPresent, AStripPastTheRowsEndContinuesInTheNextRow) {
  PageBench bench;
  composeSomething(1);
  bench.scribbleVideo(9);
  std::vector<uint8_t> before = bench.videoColours();
  presentStrip(624, 17'280 + 130);  // byte column 130: row 145, bytes 10-11
  std::vector<uint8_t> after = bench.videoColours();
  int wrong = 0;
  for (uint32_t a = 0; a < 65'536; ++a) {
    uint32_t k = (a - 17'400) / 120, column = (a - 17'400) % 120;
    bool inStrip = a >= 17'400 && k < 336 && (column == 10 || column == 11);
    for (uint32_t px = 0; px < 8; ++px) {
      uint8_t want = inStrip ? bench.bufferByte(640 * k + stripByte(624 + 8 * (column - 10) + px)) : before[8 * a + px];
      wrong += after[8 * a + px] != want;
    }
  }
  EXPECT_EQ(wrong, 0);
}

// The extender's block service: the VGA takes the bytes between events in one span. With the frame
// clock running, timer and retrace events fall inside the strips; presenting with spans and byte
// by byte must leave the same video memory, latches, frames and virtual time.
TEST(RenderPresent, SpansGiveWhatByteByByteGives) {
  struct Outcome {
    std::vector<uint8_t> colours;
    uint8_t latches[4];
    TimePs now;
    uint64_t frames;
  };
  auto present = [](bool spans, int layout) {
    PageBench bench(true);
    bench.machine().setVideoSpans(spans);
    composeSomething(layout);
    bench.scribbleVideo(3);
    presentPage(layout == 0 ? 40 : 0);
    presentPage(0);
    Outcome o{bench.videoColours(), {}, bench.machine().now(), bench.machine().vga().frames()};
    for (int p = 0; p < 4; ++p) o.latches[p] = bench.machine().vga().latch(p);
    return o;
  };
  for (int layout : {0, 1}) {
    Outcome bytes = present(false, layout), spans = present(true, layout);
    EXPECT_TRUE(spans.colours == bytes.colours) << "layout " << layout;
    for (int p = 0; p < 4; ++p) EXPECT_EQ(spans.latches[p], bytes.latches[p]) << "plane " << p;
    EXPECT_EQ(spans.now, bytes.now) << "layout " << layout;
    EXPECT_EQ(spans.frames, bytes.frames) << "layout " << layout;
    EXPECT_GT(bytes.frames, 0u) << "frames end while presenting: the spans are split";
  }
}
