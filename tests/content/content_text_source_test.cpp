// The text sources' parser: pages and lines in the text store's fixed widths, code page 437, and a
// message naming file and line for every fault a writer can make.
#include <gtest/gtest.h>

#include <string>

#include "content/text/text_source.h"

namespace {
// Runs short source texts through parseTextSource, encodeTextPages, standInPages and
// checkListPage, then compares the stored bytes, line numbers and messages. A stored text is one
// flat string, so the tests reach a line by arithmetic: a Column page is 20 x 33 = 660 bytes, a
// Full page 20 x 68 = 1,360, and line n of a Column text starts at 33 * n. The helpers build that
// input and reduce a parse to its first error, each time with a fresh Diagnostics, because errors
// add up in the one they are given.
std::string column(const std::string& s) {
  std::string line = s;
  line.resize(33, ' ');
  return line;
}

// The first error of parsing `content` as a text of `pages` pages, or "" when there is none.
std::string firstError(const std::string& content, TextLayout layout, int pages) {
  Diagnostics d;
  StoreText text;
  parseTextSource("t.txt", content, layout, pages, text, d);
  return d.errors.empty() ? "" : d.errors.front();
}

// Each copy brings its own line end, so n copies are exactly n source lines and the line numbers
// expected in messages can be counted from n.
std::string repeatLines(int n, const std::string& line) {
  std::string s;
  for (int i = 0; i < n; ++i) s += line + "\n";
  return s;
}
}  // namespace

TEST(ContentTextSource, PagesArePaddedToTwentyLinesOfTheirWidth) {
  Diagnostics d;
  StoreText text;
  // The source lines are 1 "Hello", 2 blank, 3 "third", 4 the page marker and 5 "second page". The
  // marker takes a source line but no stored line.
  ASSERT_TRUE(parseTextSource("t.txt", "Hello   \n\nthird\n<<page>>\nsecond page\n", TextLayout::Column, 2, text, d));
  ASSERT_EQ(text.bytes.size(), 2u * 660);
  EXPECT_EQ(text.bytes.substr(0, 33), column("Hello"));
  EXPECT_EQ(text.bytes.substr(66, 33), column("third"));
  EXPECT_EQ(text.bytes.substr(99, 33), column("")) << "a short page is padded with blank lines";
  EXPECT_EQ(text.bytes.substr(660, 33), column("second page"));
  EXPECT_EQ(text.sourceLine[2], 3);
  EXPECT_EQ(text.sourceLine[3], 0) << "padding has no source line";
  EXPECT_EQ(text.sourceLine[20], 5);
  EXPECT_TRUE(d.warnings.empty());
}

TEST(ContentTextSource, CharactersBecomeCodePage437) {
  Diagnostics d;
  StoreText text;
  // é 82h, ═ CDh, ☺ 01h, ♪ 0Dh, █ DBh, ½ ABh; a CRLF ending and a byte order mark are dropped.
  ASSERT_TRUE(parseTextSource("t.txt", "\xEF\xBB\xBF" "é═☺♪█½\r\n", TextLayout::Full, 1, text, d)) << d.errors[0];
  // Six characters must become six bytes although each takes two or three in UTF-8; the seventh
  // byte is already padding. The 0Dh here is the note's glyph, not a line end.
  EXPECT_EQ(text.bytes.substr(0, 7), std::string("\x82\xCD\x01\x0D\xDB\xAB ", 7));
  EXPECT_EQ(text.bytes.size(), 1360u);
}

TEST(ContentTextSource, TrailingSpacesDoNotCountTowardsTheWidth) {
  std::string full(33, 'x');
  // 33 letters and 6 spaces make 39 characters, which pass because the width is measured after the
  // trailing spaces are dropped.
  EXPECT_EQ(firstError(full + "      \n", TextLayout::Column, 1), "");
  EXPECT_EQ(firstError(std::string(68, 'y') + "\n", TextLayout::Full, 1), "");
}

TEST(ContentTextSource, EachFaultIsNamedWithFileAndLine) {
  const struct {
    const char* what;
    std::string content;
    TextLayout layout;
    int pages;
    std::string message;
  } cases[] = {
      {"column line too long", "ok\n" + std::string(34, 'x') + "\n", TextLayout::Column, 1,
       "t.txt:2: line is 34 characters long; a column page allows 33"},
      {"full line too long", std::string(69, 'x') + "\n", TextLayout::Full, 1,
       "t.txt:1: line is 69 characters long; a full page allows 68"},
      {"curly quote", "ok\nsay \xE2\x80\x9Chi\xE2\x80\x9D\n", TextLayout::Column, 1,
       "t.txt:2: column 5: '\xE2\x80\x9C' (U+201C) has no code page 437 form; use ' \" - ... instead"},
      {"em dash", "a \xE2\x80\x94 b\n", TextLayout::Full, 1, "t.txt:1: column 3: '\xE2\x80\x94' (U+2014) has no code page 437 form; use ' \" - ... instead"},
      {"tab", "one\ttwo\n", TextLayout::Column, 1, "t.txt:1: column 4: a tab; use spaces"},
      {"control character", "bell\x07\n", TextLayout::Column, 1, "t.txt:1: column 5: control character U+0007"},
      {"broken UTF-8", "ab\xC3\n", TextLayout::Column, 1, "t.txt:1: column 3: not valid UTF-8"},
      {"too few pages", "one\n<<page>>\ntwo\n", TextLayout::Column, 3,
       "t.txt: has 2 pages; it must have exactly 3 (pages are separated by a line reading <<page>>)"},
      {"too many pages", "one\n<<page>>\ntwo\n", TextLayout::Full, 1,
       "t.txt:2: has 2 pages; it must have exactly 1 (pages are separated by a line reading <<page>>)"},
      {"page too long", "first\n<<page>>\n" + repeatLines(21, "line"), TextLayout::Column, 2,
       "t.txt:23: page 2 has more than 20 lines"},
  };
  for (const auto& c : cases) EXPECT_EQ(firstError(c.content, c.layout, c.pages), c.message) << c.what;
}

TEST(ContentTextSource, EveryFaultOfAFileIsReported) {
  Diagnostics d;
  StoreText text;
  std::string content = std::string(40, 'a') + "\nfine\n" + std::string(35, 'b') + "\n\xE2\x82\xAC\n";
  EXPECT_FALSE(parseTextSource("t.txt", content, TextLayout::Column, 1, text, d));
  ASSERT_EQ(d.errors.size(), 3u);
  EXPECT_EQ(d.errors[0].substr(0, 8), "t.txt:1:");
  EXPECT_EQ(d.errors[1].substr(0, 8), "t.txt:3:");
  EXPECT_EQ(d.errors[2].substr(0, 8), "t.txt:4:");
  EXPECT_EQ(text.bytes.size(), 660u) << "a faulty text still has its size";
}

TEST(ContentTextSource, CountedPagesAreCheckedLikeFiles) {
  Diagnostics d;
  StoreText text;
  std::vector<std::vector<std::string>> pages = {{"TOP DEMOS", std::string(69, '=')}, {"page two"}};
  // The first argument is the label that messages start with, in place of a file name. Two pages
  // are given where three are asked for, and that fault comes before those of single lines.
  EXPECT_FALSE(encodeTextPages("charts entry 1", pages, TextLayout::Full, 3, text, d));
  ASSERT_EQ(d.errors.size(), 2u);
  EXPECT_EQ(d.errors[0], "charts entry 1: has 2 pages; it must have exactly 3");
  EXPECT_EQ(d.errors[1], "charts entry 1 page 1 line 2: line is 69 characters long; a full page allows 68");
  EXPECT_EQ(text.bytes.size(), 3u * 1360);
  // Page two keeps its own offset, 1,360, although page one holds a line that is too long and page
  // three was not given.
  EXPECT_EQ(text.bytes.substr(1360, 8), "page two");
}

TEST(ContentTextSource, StandInPagesHaveTheLayoutAndSayWhatIsMissing) {
  StoreText text = standInPages("texts/editorial.txt", TextLayout::Column, 4);
  ASSERT_EQ(text.bytes.size(), 4u * 660);
  EXPECT_NE(text.bytes.find("STAND-IN"), std::string::npos);
  // The search runs over the padded bytes, so a match also shows that the path stands unbroken
  // within one line.
  EXPECT_NE(text.bytes.find("texts/editorial.txt"), std::string::npos);
  EXPECT_NE(text.bytes.find("page 4 of 4"), std::string::npos);
}

TEST(ContentTextSource, ListPagesKeepTheMarkersColumnsFree) {
  auto listPage = [](const std::string& entryLine) {
    return repeatLines(6, "") + std::string(21, ' ') + "Swappers & Traders\n" + entryLine + "\n";
  };
  auto errorsOf = [](const std::string& content) {
    Diagnostics d;
    StoreText page;
    parseTextSource("list.txt", content, TextLayout::Full, 1, page, d);
    // Parser and list check write to the same Diagnostics, so the counts of one below also prove
    // that the page itself parsed without a fault.
    checkListPage("list.txt", page, 6, 2, d);
    return d.errors;
  };
  EXPECT_TRUE(errorsOf(listPage(std::string(21, ' ') + "Groups Seeking Members")).empty());
  // The word stands in columns 4-8 and the sides in 0 and 54, outside the name's columns 21-47, so
  // the line counts as having no name.
  EXPECT_TRUE(errorsOf(listPage("║   frame   " + std::string(42, ' ') + "║")).size() == 1) << "an empty entry line";
  auto underLeft = errorsOf(listPage(std::string(18, ' ') + "Boards & Nodes"));
  ASSERT_EQ(underLeft.size(), 1u);
  EXPECT_EQ(underLeft[0], "list.txt:8: list line 7 (entry 1): column 18 lies under the list marker; keep the entry name "
                          "within columns 21-47");
  // The name fills columns 21-52. Column 48 is the blank before "long", so the first character
  // past the limit is the "l" in column 49.
  auto underRight = errorsOf(listPage(std::string(21, ' ') + "A name that runs on far too long"));
  ASSERT_EQ(underRight.size(), 1u);
  EXPECT_NE(underRight[0].find("column 49 lies under"), std::string::npos) << underRight[0];
}
