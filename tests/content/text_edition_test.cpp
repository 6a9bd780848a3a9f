// The text edition: `quovel --export-text` and `--export-html` read back. What must be in them is
// taken from the load image through the magazine's own section tables (the list pages' entry
// lines, the entries' pages), not through the edition's code.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "content/cp437.h"
#include "content/edition/text_edition.h"
#include "magazine/view_state.h"
#include "magazine/load_image.h"
#include "tests/support/files.h"

namespace {
// Runs the built program once with both export options, keeps the two results in static members,
// and checks them against text decoded from the load image. `entriesOf` supplies the expected
// titles and page pointers, while `wordsOf` and `cellsOf` turn stored CP437 characters into the
// UTF-8 words to look for. Markdown is searched line by line through `findLine`, and a test proves
// order by passing one hit's index on as the next search's start. The last two tests stand outside
// the fixture: one provokes a write error, the other feeds small drawn pages straight to
// `analysePage` and compares the exact Markdown.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream ss(text);
  for (std::string l; std::getline(ss, l);) lines.push_back(l);
  return lines;
}

// A Markdown line as it reads: backslash escapes of punctuation removed.
std::string unescaped(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // Skipping the backslash and then appending the next character unconditionally makes a doubled
    // backslash come out as one. A backslash at the very end, or before a letter or digit, is
    // kept.
    if (s[i] == '\\' && i + 1 < s.size() && std::ispunct(static_cast<unsigned char>(s[i + 1]))) ++i;
    out += s[i];
  }
  return out;
}

std::string htmlEscaped(const std::string& s) {
  std::string out;
  // Working character by character means the ampersand of a replacement is never escaped again.
  // Quotation marks pass through unchanged.
  for (char c : s) out += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
  return out;
}

// Stored characters as words: line and block characters (B0h-DFh, FEh) become spaces, spaces
// collapse.
std::string wordsOf(const unsigned char* cells, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    uint8_t c = cells[i];
    bool blank = c == ' ' || c == 0 || c == 0xFF || (c >= 0xB0 && c <= 0xDF) || c == 0xFE;
    if (blank) {
      // A space is added only after a word, so leading blanks vanish and a run of blanks gives one
      // space. The loop after this removes a trailing one; a line of nothing but blanks gives an
      // empty string.
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += utf8Of(cp437ToUnicode(c));
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The cells of a stored line split at its single and double vertical lines (B3h, BAh).
std::vector<std::string> cellsOf(const unsigned char* line, int count) {
  std::vector<std::string> cells;
  // Minus one means no vertical line has been met yet: text before the first one belongs to no
  // cell, and a line without any gives an empty result.
  int from = -1;
  for (int i = 0; i <= count; ++i) {
    // The end of the line closes the last cell as a vertical line would. When a vertical line
    // stands in the last column, `from` equals `count` by then and no empty extra cell is added.
    if (i == count || line[i] == 0xB3 || line[i] == 0xBA) {
      if (from >= 0 && from < count) cells.push_back(wordsOf(line + from, i - from));
      from = i + 1;
    }
  }
  return cells;
}

// The pointer leads into the load image itself, so nothing is to be freed; the caller must keep
// the offset within the text store.
const unsigned char* storeAt(uint32_t offset) { return kLoadImage + image::kTextStore + offset; }

struct Entry {
  std::string title;
  // The pointers are borrowed from the load image. An entry without a layout has pages of 660
  // bytes instead, so only chart pages may be read as 20 lines of 68.
  std::vector<const unsigned char*> pages;  // full pages of 20 x 68 characters for the charts
};

// Each list's entries: the title on the list page's line under the marker, and the pages the
// viewer shows for it.
std::vector<Entry> entriesOf(const ListScreen& list) {
  std::vector<Entry> out;
  int firstLine = static_cast<int>(list.firstBar / 120 - 152) / 16;
  // `lastRow` is itself a valid row, so a list has `lastRow` + 1 entries.
  for (int row = 0; row <= list.lastRow; ++row) {
    const ListEntry& e = list.entries[row];
    Entry entry;
    entry.title = wordsOf(storeAt(list.listPage + static_cast<uint32_t>(firstLine + row) * 68), 68);
    uint32_t pageBytes = e.layout ? 1360 : 660;
    // The page count depends on the layout as well as the page size. With `firstPage` 3 and
    // `lastTurn` 1, an entry with a layout has two pages, at 4080 and 5440; one without has three,
    // at 1980, 2640 and 3300.
    uint32_t pages = e.lastTurn + (e.layout ? 1 : 2);
    for (uint32_t p = 0; p < pages; ++p) entry.pages.push_back(storeAt(list.entriesText + (e.firstPage + p) * pageBytes));
    out.push_back(entry);
  }
  return out;
}

// The export runs once for the whole suite; the tests only read the shared results, so their order
// does not matter.
class TextEdition : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id keeps test processes that run at the same time out of each other's folder.
    dir_ = (std::filesystem::temp_directory_path() / ("quovel_edition_" + std::to_string(getpid()))).string();
    // Anything left under the same name goes first, so an old export cannot be mistaken for the
    // output of this run.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    std::string command = std::string("'") + QUOVEL_BINARY_DIR + "/quovel' --export-text '" + dir_ +
                          "/issue.md' --export-html '" + dir_ + "/html'";
    status_ = std::system(command.c_str());
    markdown_ = readText(dir_ + "/issue.md");
    html_ = readText(dir_ + "/html/index.html");
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(dir_); }
  void SetUp() override {
    // A fatal failure in `SetUp` keeps the test body from running, so the tests below can rely on
    // a successful export and some Markdown.
    ASSERT_EQ(status_, 0);
    ASSERT_FALSE(markdown_.empty());
  }

  // Finds `line` at or after `from` among the Markdown lines (unescaped); returns its index.
  static size_t findLine(const std::vector<std::string>& lines, size_t from, const std::string& line) {
    // The line at `from` counts too, and the whole line must match. `line` has to be given without
    // escapes, since only the document's side is unescaped. Starting from npos finds nothing and
    // returns npos.
    for (size_t i = from; i < lines.size(); ++i)
      if (unescaped(lines[i]) == line) return i;
    return std::string::npos;
  }

  static std::string dir_, markdown_, html_;
  static int status_;
};
std::string TextEdition::dir_, TextEdition::markdown_, TextEdition::html_;
// Stays at -1 until the command has run, which `SetUp` treats as a failure.
int TextEdition::status_ = -1;

TEST_F(TextEdition, IsValidUtf8WithoutLineArt) {
  for (const std::string* text : {&markdown_, &html_}) {
    // The loop has no step of its own: `decodeUtf8` moves `i` past the character it reads, so `at`
    // keeps the start for the messages.
    for (size_t i = 0; i < text->size();) {
      size_t at = i;
      int64_t c = decodeUtf8(*text, i);
      ASSERT_GE(c, 0) << "malformed UTF-8 at byte " << at;
      // The range takes in box drawing, the block elements and the black square U+25A0, which is
      // what CP437 FEh stands for.
      EXPECT_FALSE(c >= 0x2500 && c <= 0x25A0) << "line art U+" << std::hex << c << " at byte " << std::dec << at;
    }
  }
}

TEST_F(TextEdition, SectionsAndEveryEntryTitleStandAsHeadingsInReadingOrder) {
  std::vector<std::string> lines = linesOf(markdown_);
  size_t at = findLine(lines, 0, "# Quovel #1");
  ASSERT_NE(at, std::string::npos);
  const char* sections[] = {"Information page", "Editorial", "Charts", "Advertisements", "Messages",
                            "Credits and greetings"};
  std::vector<size_t> sectionAt;
  for (const char* s : sections) {
    // The search resumes from the previous section's heading, so a section out of order is not
    // found.
    at = findLine(lines, at, std::string("## ") + s);
    ASSERT_NE(at, std::string::npos) << s;
    sectionAt.push_back(at);
  }
  for (int l = 0; l < 3; ++l) {
    // The three lists are the sections at index 2 to 4. List 0 must lie between `sectionAt[2]` and
    // `sectionAt[3]`, and list 2 is bounded by the credits at index 5, so the order of `sections`
    // and of `listScreens` must stay in step.
    size_t from = sectionAt[static_cast<size_t>(l) + 2];
    for (const Entry& e : entriesOf(listScreens[l])) {
      ASSERT_FALSE(e.title.empty());
      from = findLine(lines, from, "### " + e.title);
      ASSERT_NE(from, std::string::npos) << "no heading for \"" << e.title << "\" in its place";
      ASSERT_LT(from, sectionAt[static_cast<size_t>(l) + 3]) << e.title;
      // In the HTML only the presence of the heading is checked, not its position.
      EXPECT_NE(html_.find("<h3>" + htmlEscaped(e.title) + "</h3>"), std::string::npos) << e.title;
    }
  }
}

TEST_F(TextEdition, EveryChartRowIsATableRowAndEveryVoterAListItem) {
  std::vector<std::string> lines = linesOf(markdown_);
  std::vector<Entry> charts = entriesOf(listScreens[0]);
  for (const Entry& e : charts) {
    size_t from = findLine(lines, 0, "### " + e.title);
    ASSERT_NE(from, std::string::npos);
    int rows = 0, voters = 0;
    for (const unsigned char* page : e.pages) {
      for (int k = 0; k < 20; ++k) {
        const unsigned char* line = page + 68 * k;
        std::vector<std::string> cells = cellsOf(line, 68);
        // A ranked row starts with a double line, splits into seven cells and has a first cell
        // such as "1."; the header row, whose first cell lacks the full stop, is passed over. The
        // emptiness test must come before `back()`.
        if (line[0] == 0xBA && cells.size() == 7 && !cells[0].empty() && cells[0].back() == '.') {
          // A bar of blocks reads as nothing; the edition leaves such a column out.
          std::erase(cells, std::string());
          std::string row = "|";
          for (const std::string& c : cells) row += " " + c + " |";
          size_t found = findLine(lines, from, row);
          ASSERT_NE(found, std::string::npos) << e.title << ": no row " << row;
          // The indexes count the cells left after the empty ones were erased, so at least four
          // must remain.
          EXPECT_NE(html_.find("<td>" + htmlEscaped(cells[2]) + "</td><td>" + htmlEscaped(cells[3]) + "</td>"),
                    std::string::npos)
              << row;
          // Moving the start to the row just found makes the next row match there or further down,
          // which checks the ranking order.
          from = found;
          ++rows;
        } else if (line[0] == 0xB3) {
          for (const std::string& voter : cells) {
            if (voter.empty()) continue;
            // `from` is not moved here: stored lines run across the columns, while the edition
            // lists names down each column, so neighbours on one stored line are far apart in the
            // list.
            ASSERT_NE(findLine(lines, from, "- " + voter), std::string::npos) << "voter " << voter;
            ++voters;
          }
        }
      }
    }
    // Every chart shows rows; the voters' list shows voters; the rules page is neither.
    if (&e != &charts.front() && &e != &charts.back()) {
      EXPECT_GT(rows, 0) << e.title;
    }
    if (&e == &charts.back()) {
      EXPECT_GT(voters, 100);
    }
  }
}

TEST_F(TextEdition, HtmlIsOneWellFormedPageWithCaptionedTablesAndNoScripts) {
  // Searching backwards from position 0 can only match at the very start, so this tests for a
  // prefix.
  EXPECT_EQ(html_.rfind("<!DOCTYPE html>\n<html lang=\"en\">", 0), 0u);
  EXPECT_EQ(html_.find("<script"), std::string::npos);
  // Every element closed in order (the void elements apart), every table with caption and header.
  std::vector<std::string> open;
  int tables = 0;
  // Each "<" is taken as the start of a tag, which holds as long as the text's own ones are
  // written as entities.
  for (size_t i = html_.find('<'); i != std::string::npos; i = html_.find('<', i + 1)) {
    size_t end = html_.find('>', i);
    ASSERT_NE(end, std::string::npos);
    std::string tag = html_.substr(i + 1, end - i - 1);
    if (tag[0] == '!') continue;
    bool closing = tag[0] == '/';
    // `closing` serves as 0 or 1 to step over the slash. For `/h3` no delimiter is found and the
    // rest of the tag is taken, giving `h3`; for `th scope="col"` the space ends the name at `th`.
    std::string name = tag.substr(closing, tag.find_first_of(" >", closing) - closing);
    // These have no closing tag, so pushing them would upset the match of every element around
    // them.
    if (name == "meta" || name == "br" || name == "hr") continue;
    if (!closing) {
      open.push_back(name);
      if (name == "table") {
        ++tables;
        // Ten is the length of the compared text: a line break and the nine characters of the
        // caption tag, which must follow the table tag directly.
        EXPECT_EQ(html_.compare(end + 1, 10, "\n<caption>"), 0) << "a table without a caption at byte " << i;
        size_t close = html_.find("</table>", end);
        // A missing header gives npos, the largest value, which fails the comparison; a header
        // found only in a later table fails it as well.
        EXPECT_LT(html_.find("<th scope=\"col\">", end), close) << "a table without a header at byte " << i;
      }
    } else {
      ASSERT_FALSE(open.empty()) << "</" << name << "> closes nothing";
      ASSERT_EQ(open.back(), name) << "at byte " << i;
      open.pop_back();
    }
  }
  // Whatever is still on the stack was opened and never closed.
  EXPECT_TRUE(open.empty());
  EXPECT_GT(tables, 12);
}

TEST(TextEditionErrors, AFileThatCannotBeWrittenIsNamed) {
  std::string out = (std::filesystem::temp_directory_path() / ("quovel_edition_err_" + std::to_string(getpid()))).string();
  // Standard error is sent to a file so that the message can be read after the command ends.
  std::string command = std::string("'") + QUOVEL_BINARY_DIR + "/quovel' --export-text /nonexistent-folder/x.md 2> '" + out + "'";
  int status = std::system(command.c_str());
  std::string message = readText(out);
  // Removed before the checks, so a failing expectation leaves no file behind.
  std::filesystem::remove(out);
  // `std::system` returns a wait status, not the exit code, so the code has to be extracted from
  // it.
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(message.find("cannot write /nonexistent-folder/x.md"), std::string::npos) << message;
}

// How line art on a page turns into structure.
struct PageCase {
  const char* name;
  // The page's width in characters, not bytes; the drawn lines may be shorter.
  int width;
  std::vector<std::string> lines;
  // The complete expected output, compared exactly, blank lines and final line break included.
  const char* markdown;
};

TEST(TextEditionPages, LineArtBecomesStructure) {
  // Each case draws a page as UTF-8 lines. In the two-column case, for instance, "strip with 4
  // sockets." shares a line with "line, then the party bus: it" but must join the bullet above it
  // in its own column, and the left column must be finished before "BRING" begins.
  const PageCase cases[] = {
      {"a grid with a header row is a table", 40,
       {"╔═══╤══════════╤═════╗", "║Pos│ Name     │ Pts ║", "╟───┼──────────┼─────╢", "║ 1.│ Tidepool │  95 ║",
        "║ 2.│ Spark    │  33 ║", "╚═══╧══════════╧═════╝"},
       "*T*\n\n| Pos | Name | Pts |\n| --- | --- | --- |\n| 1. | Tidepool | 95 |\n| 2. | Spark | 33 |\n"},
      {"a grid without one is a list read down each column", 40,
       {"┌────────┬────────┐", "│ Auk    │ Kelp   │", "│ Bosun  │ Knot   │", "│ Clove  │        │",
        "└────────┴────────┘"},
       "- Auk\n- Bosun\n- Clove\n- Kelp\n- Knot\n"},
      {"a frame's inside reads as text; a note in its bottom edge follows", 40,
       {"╔══════════════════════════╗", "║ The fuses blew twice and ║", "║ the hot water ran out.   ║",
        "╚══╡ see you there ╞══════╝"},
       "The fuses blew twice and the hot water ran out.\n\nsee you there\n"},
      {"a line between rules is a heading", 33,
       {"═════════════════════════════════", "     CREDITS  &  GREETINGS", "═════════════════════════════════",
        "Quovel #1 was made by six"},
       "#### CREDITS & GREETINGS\n\nQuovel #1 was made by six\n"},
      {"block letters are left out; shades around words make a heading", 68,
       {"  █▀▀█ ▄▀▀▄ █    ▄▀▀▄", "  █▄▄█ █  █ █    █▄▄█", "▓▒░ TOP 15 INTROS ░▒▓      26 named by 131 voters"},
       "#### TOP 15 INTROS\n\n26 named by 131 voters\n"},
      {"letter spacing closes up and dot leaders become a colon", 40,
       {"▄▀▄▀  T H E   C H A R T S  ▀▄▀▄", "", " QUILL ......... editor-in-chief"},
       "#### THE CHARTS\n\nQUILL: editor-in-chief\n"},
      {"wrapped lines join, an address keeps its lines, bullets make a list", 33,
       {"Elite swapper with 31 contacts in", "11 countries looks for a few", "more.", "  Stampede", "  Box 311", "",
        " ■ the rules are printed, with", "   the points for every place;", " ■ every voter is named."},
       "Elite swapper with 31 contacts in 11 countries looks for a few more.\\\nStampede\\\nBox 311\n\n"
       "- the rules are printed, with the points for every place;\n- every voter is named.\n"},
      {"two columns side by side are read one after the other", 68,
       {"■ BY TRAIN                         ■ BRING", "Night train to the end of the      · Computer, monitor and a power",
        "line, then the party bus: it         strip with 4 sockets.", "waits at the station.              · Headphones. The hall is loud,",
        "                                     your neighbour is louder."},
       "#### BY TRAIN\n\nNight train to the end of the line, then the party bus: it waits at the station.\n\n#### BRING\n\n"
       "- Computer, monitor and a power strip with 4 sockets.\n- Headphones. The hall is loud, your neighbour is louder.\n"},
      {"block letters in a frame of blocks read as the words they draw", 68,
       {"▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄", "█ █    ▄▀▀▄ █   █    ▀█▀ ▀█▀ █▀▀▄ █▀▀▀ █",
        "█ █    █  █ █ ▄ █     █   █  █  █ █▄▄  █", "█ █    █  █ █▄▀▄█     █   █  █  █ █    █",
        "█ ▀▀▀▀  ▀▀  ▀   ▀     ▀  ▀▀▀ ▀▀▀  ▀▀▀▀ █", "█ the tide is low                      █",
        "▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀"},
       "#### LOW TIDE\n\nthe tide is low\n"},
      {"block letters outside the alphabet are left out", 68,
       {"█    ▄▀▀▄ █▀█▀█", "█    █  █ █ █ █", "█    █  █ █ █ █", "▀▀▀▀  ▀▀  ▀▀▀▀▀", "the tide is low"},
       "the tide is low\n"},
  };
  for (const PageCase& c : cases) {
    // A fresh document for each case keeps one page's blocks out of the next one's output.
    EditionDocument doc;
    // The 4 and "T" show in the results: the expected headings carry four marks, and the table is
    // captioned with T.
    analysePage(c.lines, c.width, 4, "T", doc);
    EXPECT_EQ(editionMarkdown(doc), c.markdown) << c.name;
  }
}
}  // namespace
