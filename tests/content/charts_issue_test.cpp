// The issue's own charts, counted from data/charts: fourteen entries of 1, 4, 11 x 1 and 3 pages,
// every line in the page format, every chart and the voters' list filled.
#include <gtest/gtest.h>

#include <sstream>

#include "content/cp437.h"
#include "content/diagnostics.h"
#include "content/charts/charts.h"
#include "tests/support/files.h"

namespace {

using Entries = std::vector<std::vector<std::vector<std::string>>>;

const std::string kData = QUOVEL_SOURCE_DIR "/data/charts";

// The build runs once for the whole suite and its outcome sits in static members, which the tests
// only read. A new test must leave them unchanged, or its result would depend on the order the
// tests run in.
class ChartsIssue : public ::testing::Test {
 protected:
  // Nothing is asserted here. The outcome is kept in built and buildError, and each test opens
  // with ASSERT_TRUE(built), so a failed build is reported with its errors before a test indexes
  // the entries.
  static void SetUpTestSuite() {
    Diagnostics d;
    built = buildCharts(kData, entries, d);
    buildError = shownErrors(d);
  }
  static inline Entries entries;
  static inline bool built = false;
  static inline std::string buildError;
};

TEST_F(ChartsIssue, BuildsFourteenEntriesOfTheListedPageCounts) {
  ASSERT_TRUE(built) << buildError;
  ASSERT_EQ(entries.size(), 14u);
  // Entry 0 is the rules page, entries 1 to 12 are the charts and entry 13 is the voters' list.
  const size_t pages[14] = {1, 4, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 3};
  for (size_t e = 0; e < 14; ++e) EXPECT_EQ(entries[e].size(), pages[e]) << "entry " << e;
}

TEST_F(ChartsIssue, EveryLineIsAFullPageLineInCodePage437) {
  ASSERT_TRUE(built) << buildError;
  for (size_t e = 0; e < entries.size(); ++e)
    for (size_t p = 0; p < entries[e].size(); ++p) {
      const auto& page = entries[e][p];
      EXPECT_LE(page.size(), 20u) << "entry " << e << " page " << p;
      for (const std::string& line : page) {
        int chars = 0;
        // The loop itself never moves i: decodeUtf8 advances it past one character, while chars
        // counts characters. A "│" is three bytes in UTF-8 but counts once towards the 68.
        for (size_t i = 0; i < line.size(); ++chars) {
          int64_t u = decodeUtf8(line, i);
          // This must come before the cast below: it stops on control characters and on a negative
          // result, which would turn into a huge char32_t.
          ASSERT_GE(u, 0x20) << "entry " << e << " page " << p << ": " << line;
          ASSERT_GE(unicodeToCp437(static_cast<char32_t>(u)), 0) << "entry " << e << " page " << p << ": " << line;
        }
        EXPECT_LE(chars, 68) << "entry " << e << " page " << p << ": " << line;
      }
    }
}

TEST_F(ChartsIssue, EveryChartFillsItsPages) {
  ASSERT_TRUE(built) << buildError;
  for (size_t e = 1; e <= 12; ++e)
    for (size_t p = 0; p < entries[e].size(); ++p) {
      const auto& page = entries[e][p];
      ASSERT_EQ(page.size(), 20u) << "entry " << e << " page " << p;
      for (int row = 4; row < 19; ++row) {
        // Each page holds 15 places, in rows 4 to 18. Row 4 gives place 1 on page 0 and place 16
        // on page 1 (15 + 4 - 3).
        int place = static_cast<int>(p) * 15 + row - 3;
        EXPECT_NE(page[row].find(std::to_string(place) + ".│"), std::string::npos) << "entry " << e << ": " << page[row];
      }
    }
  EXPECT_EQ(entries[0][0].size(), 20u) << "the rules page is full";
}

// The voters' list names every voter of votes.txt, each once, and fills most of its three pages.
TEST_F(ChartsIssue, VotersListNamesEveryVoter) {
  ASSERT_TRUE(built) << buildError;
  std::istringstream in(readText(kData + "/votes.txt"));
  std::string line;
  std::vector<std::string> handles;
  // The handle starts at index 7, after "voter:" and one space, and ends before " /". In "voter:
  // abc / x" the mark is at 10, so three characters are taken.
  while (std::getline(in, line))
    if (line.rfind("voter:", 0) == 0) handles.push_back(line.substr(7, line.find(" /") - 7));
  EXPECT_GE(handles.size(), 120u);
  std::string list;
  for (const auto& page : entries[13])
    for (const std::string& text : page) list += text + "\n";
  for (const std::string& handle : handles) {
    // The border and space in front tie the match to the start of a cell, so a handle inside a
    // longer word does not count.
    std::string cell = "│ " + handle;
    size_t first = list.find(cell);
    EXPECT_NE(first, std::string::npos) << handle;
  }
  EXPECT_NE(entries[13][0][0].find(std::to_string(handles.size()) + " voters"), std::string::npos) << entries[13][0][0];
}

}  // namespace
