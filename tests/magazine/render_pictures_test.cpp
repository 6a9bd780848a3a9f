// The two start-up steps of the screen model: the background put into strip order (in PageBuffer,
// both halves, and in the picture itself) and the header picture written into video memory.
#include <gtest/gtest.h>

#include "magazine/view_state.h"
#include "magazine/load_image.h"
#include "machine/extender.h"
#include "magazine/render/screen.h"
#include "tests/support/page_model.h"

using namespace pagemodel;

TEST(RenderPictures, PageBufferHoldsTheBackgroundInStripOrderInBothHalves) {
  PageBench bench;
  const uint8_t* img = bench.image.data();
  int wrong = 0;
  for (uint32_t r = 0; r < 340; ++r)
    for (uint32_t x = 0; x < 640; ++x)
      if (bench.bufferByte(640 * r + stripByte(x)) != backgroundPixel(img, x % 320, r)) ++wrong;
  EXPECT_EQ(wrong, 0);
}

TEST(RenderPictures, TheBackgroundPictureIsLeftInStripOrder) {
  PageBench bench;
  const uint8_t* converted = extender::flat(extender::programBase() + image::kBackgroundPicture, 108'800);
  int wrong = 0;
  for (uint32_t r = 0; r < 340; ++r)
    for (uint32_t x = 0; x < 320; ++x)
      if (converted[320 * r + stripByte(x)] != backgroundPixel(bench.image.data(), x, r)) ++wrong;
  EXPECT_EQ(wrong, 0);
}

TEST(RenderPictures, StripOrderPlacesEachPixelOfAStrip) {
  // Pixel x of a row -> byte of the row, independently of the model's own formula.
  const std::pair<uint32_t, uint32_t> cases[] = {{0, 0}, {7, 14}, {8, 1}, {15, 15}, {16, 16}, {639, 639}};
  PageBench bench;
  for (auto [x, byte] : cases)
    EXPECT_EQ(bench.bufferByte(byte), backgroundPixel(bench.image.data(), x % 320, 0)) << "pixel " << x;
}

TEST(RenderPictures, HeaderAreaShowsTheHeaderPictureAndNothingRightOfIt) {
  PageBench bench;
  int wrong = 0, offScreen = 0;
  for (uint32_t y = 0; y < 130; ++y) {
    for (uint32_t x = 0; x < 960; ++x) {
      uint8_t v = bench.videoPixel(y, x);
      if (x < 640 && v != headerPixel(bench.image.data(), x, y)) ++wrong;
      if (x >= 640 && v != 0) ++offScreen;
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(offScreen, 0);
  // The gap and the page area are still as the mode set left them.
  for (uint32_t y = 130; y < 480; y += 7)
    for (uint32_t x = 0; x < 960; x += 5) ASSERT_EQ(bench.videoPixel(y, x), 0) << x << "," << y;
}

// The header picture goes to video memory a pass at a time through the extender's block service:
// with the frame clock running, with spans and byte by byte must leave the same video memory,
// latches, frames (pixels included) and virtual time.
TEST(RenderPictures, TheHeaderWithSpansIsTheHeaderByteByByte) {
  expectSameDrawing(drawnOnPageBench(true, 5, drawHeaderPicture), drawnOnPageBench(false, 5, drawHeaderPicture), 2);
}
