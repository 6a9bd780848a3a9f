// Where each text lies in the text store: the source files of data/texts/ in the order and at the
// offsets the magazine's section tables expect (154,720 bytes in all). Shared by the content build
// and --dump-content.
#pragma once
#include <cstdint>

#include "magazine/load_image.h"

// The two page layouts: 20 lines of 33 characters (shown two side by side) or of 68.
enum class TextLayout : uint8_t { Column = 0, Full = 1 };
constexpr int kPageLines = 20;
constexpr int lineChars(TextLayout layout) { return layout == TextLayout::Column ? 33 : 68; }
constexpr uint32_t pageBytes(TextLayout layout) { return kPageLines * static_cast<uint32_t>(lineChars(layout)); }

namespace text_places {

struct TextPlace {
  const char* source;  // path below data/texts/
  uint32_t offset;     // byte offset in the text store
  TextLayout layout;
  int pages;
};

// The Advertisements leave 260 zero bytes after their column pages, so that their full pages
// start on a 1,360-byte page boundary (page 23).
constexpr uint32_t kAdvertsGapOffset = 47 * 660;
constexpr uint32_t kAdvertsGapBytes = 260;

constexpr TextPlace kTexts[] = {
    {"adverts/entry0.txt", 0, TextLayout::Column, 14},
    {"adverts/entry1.txt", 14 * 660, TextLayout::Column, 14},
    {"adverts/entry2.txt", 28 * 660, TextLayout::Column, 14},
    {"adverts/entry3.txt", 42 * 660, TextLayout::Column, 5},
    {"adverts/entry4.txt", 23 * 1360, TextLayout::Full, 7},
    {"adverts/entry5.txt", 30 * 1360, TextLayout::Full, 7},
    {"adverts/entry6.txt", 37 * 1360, TextLayout::Full, 7},
    {"adverts/entry7.txt", 44 * 1360, TextLayout::Full, 7},
    {"messages/entry0.txt", 69'360, TextLayout::Column, 14},
    {"messages/entry1.txt", 69'360 + 14 * 660, TextLayout::Column, 14},
    {"messages/entry2.txt", 69'360 + 28 * 660, TextLayout::Column, 14},
    {"messages/entry3.txt", 69'360 + 42 * 660, TextLayout::Column, 14},
    {"messages/entry4.txt", 69'360 + 56 * 660, TextLayout::Column, 12},
    {"credits.txt", 114'240, TextLayout::Column, 12},
    {"editorial.txt", 122'160, TextLayout::Column, 4},
    {"lists/charts.txt", 124'800, TextLayout::Full, 1},
    {"lists/messages.txt", 126'160, TextLayout::Full, 1},
    {"lists/adverts.txt", 127'520, TextLayout::Full, 1},
};

// The Charts entries follow, counted from data/charts/ (or typed in texts/charts/entryN.txt).
constexpr uint32_t kChartsOffset = 128'880;
constexpr int kChartsEntries = 14;
constexpr int kChartsPages[kChartsEntries] = {1, 4, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 3};
constexpr uint32_t chartsEntryOffset(int entry) {
  uint32_t pages = 0;
  for (int e = 0; e < entry; ++e) pages += static_cast<uint32_t>(kChartsPages[e]);
  return kChartsOffset + pages * 1360;
}

// The list pages' entry lines: the first line that names an entry, and how many there are.
struct ListLines {
  const char* source;
  int firstLine;
  int entries;
};
constexpr ListLines kListLines[] = {
    {"lists/charts.txt", 3, 14},
    {"lists/adverts.txt", 6, 8},
    {"lists/messages.txt", 8, 5},
};

constexpr uint32_t textBytes(const TextPlace& t) { return static_cast<uint32_t>(t.pages) * pageBytes(t.layout); }

static_assert(kAdvertsGapOffset + kAdvertsGapBytes == 23 * 1360);
static_assert(chartsEntryOffset(kChartsEntries) == image::kTextStoreBytes);

}  // namespace text_places
