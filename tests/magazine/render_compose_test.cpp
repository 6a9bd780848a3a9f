// Page composition in PageBuffer: background rows 10-329 under buffer rows 8-327, the 20 lines of
// one text page over them, and rows 0-7 and 328-339 as start-up left them.
#include <gtest/gtest.h>

#include <cstring>

#include "magazine/view_state.h"
#include "magazine/load_image.h"
#include "machine/extender.h"
#include "magazine/render/compose.h"
#include "tests/support/page_model.h"

using namespace pagemodel;

namespace {
uint8_t* buffer() { return extender::flat(viewState.pageBuffer, 217'600); }

// Compares the buffer with the model: pixels 0 .. width - 1 of every row as `kind` composes them,
// every other byte as `rest` holds it.
int wrongPixels(const uint8_t* img, PageKind kind, uint32_t textOffset, uint32_t page, uint32_t width,
                const std::vector<uint8_t>& rest) {
  int wrong = 0;
  for (uint32_t r = 0; r < 340; ++r) {
    for (uint32_t x = 0; x < 640; ++x) {
      uint32_t at = 640 * r + stripByte(x);
      uint8_t want = x < width ? composedPixel(img, kind, textOffset, page, x, r) : rest[at];
      wrong += buffer()[at] != want;
    }
  }
  return wrong;
}

void openText(uint32_t textOffset, int firstPage, uint32_t composePage) {
  viewState.textBase = textStoreAddress() + textOffset;
  viewState.firstPage = firstPage;
  viewState.composePage = composePage;
}
}  // namespace

TEST(RenderCompose, ColumnPagesFillTheLeftHalfAndLeaveTheRightAlone) {
  struct Case {
    uint32_t textOffset;
    int firstPage;
    uint32_t composePage;
  };
  const Case cases[] = {{122'160, 0, 0}, {122'160, 0, 3}, {69'360, 56, 1}, {0, 42, 4}};
  PageBench bench;
  for (const Case& c : cases) {
    uint8_t* b = buffer();
    for (uint32_t r = 8; r < 328; ++r)  // something to be overwritten on the left, kept on the right
      for (uint32_t i = 0; i < 640; ++i) b[640 * r + i] = static_cast<uint8_t>(r + i);
    std::vector<uint8_t> before(b, b + 217'600);
    openText(c.textOffset, c.firstPage, c.composePage);
    composeColumnPage();
    // Rows 0-7 and 328-339 are not the composer's: the model gives the start-up background there.
    EXPECT_EQ(wrongPixels(bench.image.data(), PageKind::Column, c.textOffset, c.firstPage + c.composePage, 320, before), 0)
        << "text " << c.textOffset << " page " << c.firstPage + c.composePage;
  }
}

TEST(RenderCompose, FullPagesFillBothHalves) {
  PageBench bench;
  for (auto [offset, page] : {std::pair<uint32_t, uint32_t>{128'880, 0}, {128'880, 18}, {0, 50}, {124'800, 0}}) {
    std::memset(buffer() + 640 * 8, 9, 640 * 320);
    std::vector<uint8_t> before(buffer(), buffer() + 217'600);
    openText(offset, static_cast<int>(page), 0);
    composeFullPage();
    EXPECT_EQ(wrongPixels(bench.image.data(), PageKind::Full, offset, page, 640, before), 0) << offset << "/" << page;
  }
}

TEST(RenderCompose, TheEmptyPageRemovesEveryCharacter) {
  PageBench bench;
  openText(128'880, 3, 0);
  composeFullPage();
  std::vector<uint8_t> before(buffer(), buffer() + 217'600);
  composeEmptyPage();
  EXPECT_EQ(wrongPixels(bench.image.data(), PageKind::Empty, 0, 0, 640, before), 0);
}

TEST(RenderCompose, APageReadsExactlyItsOwnBytes) {
  PageBench bench;
  uint8_t* font = extender::flat(extender::programBase() + image::kPageFont, 256 * 144);
  std::memset(font + 144 * 'A', 15, 144);
  uint8_t* store = extender::flat(textStoreAddress(), image::kTextStoreBytes);
  for (auto [pageBytes, full] : {std::pair<uint32_t, bool>{660, false}, {1'360, true}}) {
    const uint32_t page = 5, at = 114'240 + page * pageBytes;
    std::memset(store + at - pageBytes, 'A', 3 * pageBytes);  // the neighbours are solid ink
    std::memset(store + at, ' ', pageBytes);
    openText(114'240, 2, 3);
    full ? composeFullPage() : composeColumnPage();
    int ink = 0;
    for (uint32_t r = 8; r < 328; ++r)
      for (uint32_t x = 0; x < (full ? 640u : 320u); ++x) ink += buffer()[640 * r + stripByte(x)] == 15;
    EXPECT_EQ(ink, 0) << (full ? "full" : "column") << " page";
  }
}
