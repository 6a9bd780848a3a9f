// The highlight bars: item labels lit and dimmed, and the two list markers with the pixels under
// them saved off screen and put back.
#include <gtest/gtest.h>

#include "magazine/view_state.h"
#include "magazine/load_image.h"
#include "machine/extender.h"
#include "magazine/render/highlight.h"
#include "tests/support/page_model.h"

using namespace pagemodel;

namespace {
constexpr uint32_t kLabelAt[5] = {0x682D, 0x7988, 0x8AD4, 0x9C34, 0xAD85};
constexpr uint32_t kLabelBytes[5] = {23, 17, 40, 24, 39};

void loadItem(int item) {
  viewState.barOffset = kLabelAt[item];
  viewState.barImage = extender::programBase() + image::kLabel[item];
  viewState.barWidth = kLabelBytes[item];
}

// What drawing a label over `before` must leave.
std::vector<uint8_t> withLabel(const std::vector<uint8_t>& before, const uint8_t* img, int item, bool dimmed) {
  std::vector<uint8_t> out = before;
  uint32_t row0 = kLabelAt[item] / 120, x0 = 8 * (kLabelAt[item] % 120);
  for (uint32_t y = 0; y < 24; ++y)
    for (uint32_t x = 0; x < 8 * kLabelBytes[item]; ++x) {
      uint8_t v = labelPixel(img, item, x, y);
      if (v == 2) continue;
      out[8 * (120 * (row0 + y)) + x0 + x] = dimmed && v == 15 ? 14 : v;
    }
  return out;
}

// What showing the markers at `at` over `before` must leave outside the save area.
std::vector<uint8_t> withMarkers(const std::vector<uint8_t>& before, const uint8_t* img, uint32_t at) {
  std::vector<uint8_t> out = before;
  uint32_t row0 = at / 120, x0 = 8 * (at % 120);
  for (uint32_t y = 0; y < 15; ++y)
    for (uint32_t x = 0; x < 32; ++x) {
      uint8_t v = markerPixel(img, x, y);
      if (v == 4) continue;
      out[8 * 120 * (row0 + y) + x0 + x] = v;
      out[8 * 120 * (row0 + y) + x0 + 288 + x] = v;  // moved, not mirrored
    }
  return out;
}

bool inSaveArea(uint32_t pixelIndex) {
  uint32_t a = pixelIndex / 8;
  return a / 120 < 15 && a % 120 >= 80 && a % 120 < 88;
}
int differences(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, bool skipSaveArea) {
  int n = 0;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i] && !(skipSaveArea && inSaveArea(static_cast<uint32_t>(i)))) ++n;
  return n;
}
}  // namespace

TEST(HighlightBars, LabelsDrawTheirPixelsInBothLooksAndLetSeeThroughShowBelow) {
  PageBench bench;
  for (int item = 0; item < 5; ++item) {
    for (bool dimmed : {false, true}) {
      bench.scribbleVideo(static_cast<uint32_t>(item * 2 + dimmed));
      std::vector<uint8_t> before = bench.videoColours();
      loadItem(item);
      dimmed ? drawItemDimmed() : drawItemLit();
      EXPECT_EQ(differences(bench.videoColours(), withLabel(before, bench.image.data(), item, dimmed), false), 0)
          << "item " << item << (dimmed ? " dimmed" : " lit");
      EXPECT_EQ(bench.machine().vga().graphics(0x08), 0x01);
      EXPECT_EQ(bench.machine().vga().graphics(0x05) & 3, 2);
    }
  }
}

TEST(HighlightBars, DimmedThenLitIsTheLitLookAndDrawingTwiceChangesNothing) {
  PageBench bench;
  bench.scribbleVideo(3);
  loadItem(2);
  drawItemLit();
  std::vector<uint8_t> lit = bench.videoColours();
  drawItemLit();
  EXPECT_EQ(differences(bench.videoColours(), lit, false), 0);
  drawItemDimmed();
  EXPECT_GT(differences(bench.videoColours(), lit, false), 0);
  drawItemLit();
  EXPECT_EQ(differences(bench.videoColours(), lit, false), 0);
}

TEST(HighlightBars, ShowThenHideLeavesVideoMemoryAsItWas) {
  PageBench bench;
  for (uint32_t at : {0x5DD4u, 0x7454u + 7 * 1'920u, 0x8354u + 4 * 1'920u}) {
    bench.scribbleVideo(at);
    std::vector<uint8_t> before = bench.videoColours();
    viewState.barOffset = at;
    showListBar();
    EXPECT_EQ(differences(bench.videoColours(), withMarkers(before, bench.image.data(), at), true), 0) << at;
    EXPECT_EQ(bench.machine().vga().graphics(0x08), 0x01);
    hideListBar();
    EXPECT_EQ(differences(bench.videoColours(), before, true), 0) << at;
    EXPECT_EQ(bench.machine().vga().graphics(0x08), 0xFF);
    EXPECT_EQ(bench.machine().vga().graphics(0x05) & 3, 2);
  }
}

TEST(HighlightBars, ASecondShowSavesTheMarkersThemselves) {
  PageBench bench;
  bench.scribbleVideo(11);
  viewState.barOffset = 0x5DD4 + 1'920;
  showListBar();
  std::vector<uint8_t> shown = bench.videoColours();
  showListBar();
  hideListBar();
  EXPECT_EQ(differences(bench.videoColours(), shown, true), 0);
}

// The labels go to video memory through the extender's block service, a run of neighbouring bytes
// at a time. With the frame clock running, drawing with spans and byte by byte must leave the same
// video memory, latches, frames (pixels included) and virtual time.
TEST(HighlightBars, SpansGiveWhatByteByByteGives) {
  auto draw = [] {
    for (int round = 0; round < 2; ++round)
      for (int item = 0; item < 5; ++item) {
        loadItem(item);
        (item + round) % 2 ? drawItemDimmed() : drawItemLit();
      }
  };
  expectSameDrawing(drawnOnPageBench(true, 7, draw), drawnOnPageBench(false, 7, draw), 3);
}
