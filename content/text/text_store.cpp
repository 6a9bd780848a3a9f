#include "content/text/text_store.h"

#include <cstring>
#include <filesystem>

#include "content/charts/charts.h"
#include "content/source_file.h"
#include "content/text/text_places.h"
#include "content/text/text_source.h"

namespace {
using namespace text_places;

// Checks no bounds: the text must already have the size of its place, or it would overwrite its
// neighbour or run past the store.
void place(std::vector<uint8_t>& store, uint32_t offset, const StoreText& text) {
  std::memcpy(store.data() + offset, text.bytes.data(), text.bytes.size());
}

// One source file: parsed, or stand-in pages when it is missing.
StoreText readText(const std::string& textsDir, const std::string& source, TextLayout layout, int pages,
                   Diagnostics& d) {
  std::string path = textsDir + "/" + source;
  std::string content;
  StoreText text;
  std::string why;
  if (SourceStatus s = readSource(path, SourceKind::Text, content, why); s != SourceStatus::Read) {
    if (s == SourceStatus::Missing) d.warning(path, 0, "missing; using stand-in pages");
    else d.error(path, 0, why);
    return standInPages("texts/" + source, layout, pages);
  }
  // The result can be ignored: errors are in d, and text has its full number of pages even then.
  parseTextSource(path, content, layout, pages, text, d);
  return text;
}

// The Charts entries counted from data/charts/; false when there is nothing to count there.
bool chartsCounted(const std::string& dataDir, std::vector<StoreText>& entries, Diagnostics& d) {
  std::string chartsDir = dataDir + "/charts";
  std::error_code ec;
  if (!std::filesystem::is_directory(chartsDir, ec)) return false;
  std::vector<std::vector<std::vector<std::string>>> pages;
  const size_t errorsBefore = d.errors.size();
  if (!buildCharts(chartsDir, pages, d)) {
    // Makes sure that a failed count leaves an error behind; without one buildTextStore could
    // return true with blank charts.
    if (d.errors.size() == errorsBefore) d.error(chartsDir, 0, "the charts could not be counted");
    entries.assign(kChartsEntries, StoreText{});
    return true;
  }
  if (pages.size() != kChartsEntries)
    d.error(chartsDir, 0, "the charts gave " + std::to_string(pages.size()) + " entries; the Charts list has 14");
  entries.clear();
  for (int e = 0; e < kChartsEntries; ++e) {
    StoreText text;
    const std::vector<std::vector<std::string>> none;
    encodeTextPages(chartsDir + ": charts entry " + std::to_string(e), e < static_cast<int>(pages.size()) ? pages[e] : none,
                    TextLayout::Full, kChartsPages[e], text, d);
    entries.push_back(text);
  }
  return true;
}
}  // namespace

bool buildTextStore(const std::string& dataDir, std::vector<uint8_t>& store, Diagnostics& d) {
  size_t errorsBefore = d.errors.size();
  std::string textsDir = dataDir + "/texts";
  store.assign(image::kTextStoreBytes, 0);
  for (const TextPlace& t : kTexts) {
    StoreText text;
    const ListLines* list = nullptr;
    // Compared by content, because equal literals in two tables need not share an address.
    for (const ListLines& l : kListLines)
      if (std::strcmp(l.source, t.source) == 0) list = &l;
    std::string path = textsDir + "/" + t.source;
    if (list && !sourceFileExists(path)) {
      d.warning(path, 0, "missing; using a stand-in list page");
      text = standInListPage(std::string("texts/") + t.source, list->firstLine, list->entries);
    } else {
      text = readText(textsDir, t.source, t.layout, t.pages, d);
      if (list) checkListPage(path, text, list->firstLine, list->entries, d);
    }
    text.bytes.resize(textBytes(t), ' ');
    place(store, t.offset, text);
  }
  // Test: ContentLoadImage.TheAdvertsGapIsZeroAndTheTextsAreText
  std::memset(store.data() + kAdvertsGapOffset, 0, kAdvertsGapBytes);

  std::vector<StoreText> charts;
  if (!chartsCounted(dataDir, charts, d)) {
    bool typed = false;
    for (int e = 0; e < kChartsEntries; ++e)
      typed |= sourceFileExists(textsDir + "/charts/entry" + std::to_string(e) + ".txt");
    if (!typed)
      d.warning(dataDir + "/charts", 0,
                "no counted charts (and no typed texts/charts/entry0-13.txt); using stand-in pages");
    for (int e = 0; e < kChartsEntries; ++e) {
      std::string source = "charts/entry" + std::to_string(e) + ".txt";
      if (typed) {
        charts.push_back(readText(textsDir, source, TextLayout::Full, kChartsPages[e], d));
      } else {
        charts.push_back(standInPages("charts entry " + std::to_string(e), TextLayout::Full, kChartsPages[e]));
      }
    }
  }
  for (int e = 0; e < kChartsEntries; ++e) {
    charts[e].bytes.resize(static_cast<size_t>(kChartsPages[e]) * pageBytes(TextLayout::Full), ' ');
    place(store, chartsEntryOffset(e), charts[e]);
  }
  return d.errors.size() == errorsBefore;
}
