// The text edition's reading order, held against every page of the issue: `quovel --export-text`
// read back, and each page's text taken from the load image through the magazine's own section
// tables. A page's pieces (its stretches of words between box sides and wide gaps) are followed
// down their columns: each must appear in the entry's part of the document once, after the piece
// above it in the same column, and a sentence that goes on from one line to the next must go on in
// the same line of the document. Nothing else may be there but headings and captions.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sys/wait.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "content/cp437.h"
#include "content/edition/text_edition.h"
#include "magazine/load_image.h"
#include "magazine/view_state.h"
#include "tests/support/files.h"

namespace {
// Letters and digits (ASCII lower-cased, accented Latin and Greek letters kept); everything else
// ends a word.
std::vector<std::string> tokensOf(const std::string& s) {
  std::vector<std::string> out;
  std::string t;
  for (size_t i = 0; i < s.size();) {
    size_t at = i;
    int64_t c = decodeUtf8(s, i);
    if (c < 0) i = at + 1;
    bool letter = (c < 0x80 && c >= 0 && std::isalnum(static_cast<int>(c))) ||
                  (c >= 0xC0 && c < 0x250 && c != 0xD7 && c != 0xF7) || (c >= 0x370 && c < 0x400);
    if (letter) {
      t += c < 0x80 ? std::string(1, static_cast<char>(std::tolower(static_cast<int>(c)))) : s.substr(at, i - at);
    } else if (!t.empty()) {
      out.push_back(t), t.clear();
    }
  }
  if (!t.empty()) out.push_back(t);
  return out;
}

// A stored character as UTF-8, line and block characters (B0h-DFh, FEh) and the blanks as spaces.
std::string charOf(uint8_t c) {
  if (c == 0 || c == 0xFF || (c >= 0xB0 && c <= 0xDF) || c == 0xFE) return " ";
  return utf8Of(cp437ToUnicode(c));
}

bool isSide(uint8_t c) { return c == 0xB3 || c == 0xBA || c == 0xDB || c == 0xDD || c == 0xDE; }

// A piece of a page: the words of one stretch of a line, where it stands, and the column it
// continues.
struct Piece {
  int row, from, to;
  std::string text;
  std::vector<std::string> tokens;
  int above = -1;  // the piece on the line before whose columns overlap this one's
};

// A piece's words as tokens; a stretch between two spaces in a row that is letter-spaced
// ("D I S C O") as the word it spells.
std::vector<std::string> tokensOfPiece(const std::string& text) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < text.size()) {
    size_t end = text.find("  ", i);
    if (end == std::string::npos) end = text.size();
    std::string stretch = text.substr(i, end - i);
    std::stringstream in(stretch);
    std::vector<std::string> words;
    bool spaced = true;
    for (std::string w; in >> w;) words.push_back(w), spaced = spaced && w.size() == 1 && tokensOf(w).size() == 1;
    spaced = spaced && words.size() >= 3;
    if (spaced) {
      std::string word;
      for (const std::string& w : words) word += tokensOf(w)[0];
      out.push_back(word);
    } else {
      for (const std::string& t : tokensOf(stretch)) out.push_back(t);
    }
    i = end + 1;
  }
  return out;
}

std::vector<Piece> piecesOf(const unsigned char* page, int width) {
  std::vector<Piece> pieces;
  for (int row = 0; row < 20; ++row) {
    const unsigned char* line = page + row * width;
    int c = 0;
    while (c < width) {
      // A piece runs to a side of a box or to two spaces in a row.
      while (c < width && (line[c] == ' ' || line[c] == 0 || line[c] == 0xFF || isSide(line[c]))) ++c;
      int from = c, spaces = 0;
      std::string text;
      while (c < width && !isSide(line[c]) && spaces < 2) {
        bool blank = line[c] == ' ' || line[c] == 0 || line[c] == 0xFF;
        spaces = blank ? spaces + 1 : 0;
        text += charOf(line[c]);
        ++c;
      }
      while (!text.empty() && text.back() == ' ') text.pop_back();
      Piece p{row, from, c - spaces, text, {}, -1};
      p.tokens = tokensOfPiece(text);
      if (!p.tokens.empty()) pieces.push_back(p);
    }
  }
  for (size_t i = 0; i < pieces.size(); ++i)
    for (size_t k = 0; k < i; ++k)
      if (pieces[k].row == pieces[i].row - 1 && pieces[k].from < pieces[i].to && pieces[i].from < pieces[k].to) {
        pieces[i].above = static_cast<int>(k);
        break;
      }
  return pieces;
}

// The document's words, each with the line of the document it is on and whether that line is a
// heading or a caption (text the edition adds or reads out of pictures).
struct Word {
  std::string token;
  size_t line;
  bool heading;
  bool table = false;
  bool starts = true;  // in a table, whether the word starts its cell
  bool used = false;
};

std::vector<Word> wordsOfDocument(const std::vector<std::string>& lines, size_t from, size_t to) {
  std::vector<Word> out;
  for (size_t i = from; i < to; ++i) {
    const std::string& l = lines[i];
    // A table's rule and its caption are the edition's own.
    if (l.rfind("| ---", 0) == 0 || (l.size() > 1 && l[0] == '*' && l.back() == '*')) continue;
    bool heading = l.rfind("#", 0) == 0;
    if (l.rfind("| ", 0) == 0) {
      // A table row: a piece of a page is a whole cell.
      std::stringstream row(l.substr(1));
      for (std::string cell; std::getline(row, cell, '|');) {
        std::vector<std::string> tokens = tokensOf(cell);
        for (size_t k = 0; k < tokens.size(); ++k) out.push_back({tokens[k], i, false, true, k == 0});
      }
      continue;
    }
    std::string text = l.rfind("- ", 0) == 0 ? l.substr(2) : l;
    for (const std::string& t : tokensOf(text)) out.push_back({t, i, heading});
  }
  return out;
}

// The first unused occurrence of the tokens at or after `from`, in a table at the start of a cell
// or at `follows` (where the piece before it on its line ended); npos when there is none.
size_t findTokens(const std::vector<Word>& words, const std::vector<std::string>& tokens, size_t from, size_t follows) {
  for (size_t i = from; i + tokens.size() <= words.size(); ++i) {
    bool same = words[i].starts || i == follows;
    for (size_t k = 0; k < tokens.size() && same; ++k) same = !words[i + k].used && words[i + k].token == tokens[k];
    if (same) return i;
  }
  return std::string::npos;
}

struct Text {
  std::string heading;  // the Markdown heading the text stands under
  std::vector<const unsigned char*> pages;
  int width;
};

std::string titleOf(const unsigned char* line) {
  std::string out;
  for (int i = 0; i < 68; ++i) out += charOf(line[i]);
  std::stringstream in(out);
  std::string title;
  for (std::string w; in >> w;) title += (title.empty() ? "" : " ") + w;
  return title;
}

std::vector<Text> textsOfIssue() {
  const unsigned char* store = kLoadImage + image::kTextStore;
  std::vector<Text> texts;
  auto single = [&](const char* heading, uint32_t offset, int pages) {
    Text t{heading, {}, 33};
    for (int p = 0; p < pages; ++p) t.pages.push_back(store + offset + static_cast<uint32_t>(p) * 660);
    texts.push_back(t);
  };
  single("## Editorial", editorialText, editorialTurns + 2);
  for (const ListScreen& list : listScreens) {
    int firstLine = static_cast<int>(list.firstBar / 120 - 152) / 16;
    for (int row = 0; row <= list.lastRow; ++row) {
      const ListEntry& e = list.entries[row];
      Text t{"### " + titleOf(store + list.listPage + static_cast<uint32_t>(firstLine + row) * 68), {}, e.layout ? 68 : 33};
      uint32_t pageBytes = e.layout ? 1360 : 660;
      for (uint32_t p = 0; p < e.lastTurn + (e.layout ? 1 : 2); ++p)
        t.pages.push_back(store + list.entriesText + (e.firstPage + p) * pageBytes);
      texts.push_back(t);
    }
  }
  single("## Credits and greetings", creditsText, creditsTurns + 2);
  return texts;
}

class TextEditionReading : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string dir = (std::filesystem::temp_directory_path() / ("quovel_reading_" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(dir);
    std::string command = std::string("'") + QUOVEL_BINARY_DIR + "/quovel' --export-text '" + dir + "/issue.md'";
    status_ = std::system(command.c_str());
    std::stringstream in(readText(dir + "/issue.md"));
    for (std::string l; std::getline(in, l);) {
      // Backslash escapes of punctuation out; a hard break's backslash too.
      std::string plain;
      for (size_t i = 0; i < l.size(); ++i) {
        if (l[i] == '\\' && (i + 1 == l.size() || std::ispunct(static_cast<unsigned char>(l[i + 1])))) continue;
        plain += l[i];
      }
      lines_.push_back(plain);
    }
    std::filesystem::remove_all(dir);
  }
  static int status_;
  static std::vector<std::string> lines_;
};
int TextEditionReading::status_ = -1;
std::vector<std::string> TextEditionReading::lines_;

TEST_F(TextEditionReading, EveryLineOfEveryPageOnceInReadingOrder) {
  ASSERT_EQ(status_, 0);
  size_t at = 0;
  int checked = 0;
  for (const Text& text : textsOfIssue()) {
    // The text's part of the document: from its heading to the next heading of its level or above.
    size_t from = at;
    while (from < lines_.size() && lines_[from] != text.heading) ++from;
    ASSERT_LT(from, lines_.size()) << "no heading " << text.heading;
    std::string level = text.heading.substr(0, text.heading.find(' ') + 1);
    size_t to = from + 1;
    while (to < lines_.size() && !(lines_[to].rfind("#", 0) == 0 && lines_[to].find(' ') <= level.size() - 1)) ++to;
    at = to;
    std::vector<Word> words = wordsOfDocument(lines_, from + 1, to);
    size_t pageStart = 0;  // a page reads after the one before
    for (size_t p = 0; p < text.pages.size(); ++p) {
      std::vector<Piece> pieces = piecesOf(text.pages[p], text.width);
      std::vector<size_t> found(pieces.size(), 0);
      size_t pageEnd = pageStart;
      // Column by column: each column's pieces down the page, the columns in the order their
      // first pieces stand (by line, then from the left).
      std::vector<std::vector<size_t>> columns;
      std::vector<size_t> columnOf(pieces.size());
      std::vector<bool> continued(pieces.size(), false);
      for (size_t i = 0; i < pieces.size(); ++i) {
        int a = pieces[i].above;
        if (a >= 0 && !continued[static_cast<size_t>(a)]) {
          continued[static_cast<size_t>(a)] = true;
          columnOf[i] = columnOf[static_cast<size_t>(a)];
          columns[columnOf[i]].push_back(i);
        } else {
          columnOf[i] = columns.size();
          columns.push_back({i});
        }
      }
      std::vector<bool> done(pieces.size(), false);
      std::vector<size_t> order;
      for (const auto& column : columns) order.insert(order.end(), column.begin(), column.end());
      for (size_t i : order) {
        const Piece& piece = pieces[i];
        // After the piece above in the same column and after the piece before it on its line,
        // where that one has been found (a column beside it reads first, a table's row before);
        // a column's first piece after the page before.
        size_t start = pageStart;
        if (piece.above >= 0) {
          start = found[static_cast<size_t>(piece.above)];
          // Under a table's cell: in a row further down.
          if (words[start].table)
            while (start < words.size() && words[start].line == words[found[static_cast<size_t>(piece.above)]].line) ++start;
        }
        bool afterLeft = i > 0 && pieces[i - 1].row == piece.row && done[i - 1];
        if (afterLeft) start = std::max(start, found[i - 1]);
        size_t w = findTokens(words, piece.tokens, start, afterLeft ? found[i - 1] + 1 : std::string::npos);
        ASSERT_NE(w, std::string::npos) << text.heading << ", page " << p + 1 << ", line " << piece.row << ": \""
                                        << piece.text << "\" missing or out of order";
        for (size_t k = 0; k < piece.tokens.size(); ++k) words[w + k].used = true;
        found[i] = w + piece.tokens.size() - 1;
        done[i] = true;
        pageEnd = std::max(pageEnd, found[i]);
        ++checked;
        if (piece.above < 0) continue;
        // A long line reaching across its column whose sentence goes on below in small letters:
        // one line of the document.
        const Piece& above = pieces[static_cast<size_t>(piece.above)];
        char last = above.text.back(), first = piece.text[0];
        bool lowerAbove = std::any_of(above.text.begin(), above.text.end(), [](char c) { return std::islower(static_cast<unsigned char>(c)); });
        int left = above.from, right = 0;  // the measure: as far as the page's lines from that left edge reach
        for (const Piece& q : pieces)
          if (std::abs(q.from - left) <= 2) right = std::max(right, q.to);
        bool far = above.to - left >= 20 && (above.to - left) * 4 >= (right - left) * 3;
        if (far && lowerAbove && std::islower(static_cast<unsigned char>(first)) && !std::strchr(".!?:)", last)) {
          size_t aboveEnd = found[static_cast<size_t>(piece.above)];
          EXPECT_TRUE(w == aboveEnd + 1 && words[w].line == words[aboveEnd].line)
              << text.heading << ", page " << p + 1 << ": \"" << above.text << "\" does not go on with \"" << piece.text
              << "\"";
        }
      }
      pageStart = pageEnd;
    }
    for (const Word& w : words)
      EXPECT_TRUE(w.used || w.heading) << text.heading << ": \"" << w.token << "\" in \"" << lines_[w.line]
                                       << "\" is on none of its pages, or there twice";
  }
  EXPECT_GT(checked, 4500);
}
}  // namespace

namespace {
// A fixture page: its width on the first line, then its lines; beside it the Markdown it reads as.
struct Fixture {
  const char* name;
  const char* what;
};

TEST(TextEditionLayouts, EachLayoutReadsAsItsFixtureSays) {
  const Fixture fixtures[] = {
      {"columns", "two columns read one after the other, each under its own heading"},
      {"boxes", "boxes stacked beside a taller one and boxes side by side, each whole: a heading, a paragraph"},
      {"table", "columns that line up under their names (between rules, or the first line) are a table"},
      {"lists", "a wrapped sentence is one, dot leaders a list, two-column key help pairs, a value goes on"},
      {"art", "line art inside a sentence stays; frames, rules and shades go"},
  };
  for (const Fixture& f : fixtures) {
    std::string dir = QUOVEL_SOURCE_DIR "/tests/fixtures/edition/";
    std::stringstream in(readText(dir + f.name + ".txt"));
    std::string line;
    std::getline(in, line);
    int width = std::stoi(line);
    std::vector<std::string> lines;
    while (std::getline(in, line)) lines.push_back(line);
    EditionDocument doc;
    analysePage(lines, width, 4, "T", doc);
    EXPECT_EQ(editionMarkdown(doc), readText(dir + f.name + ".md")) << f.name << ": " << f.what;
  }
}

// Runs quovel with `args`; its exit status.
int quovel(const std::string& args) {
  // What it says goes to a file of the test's own.
  const std::string said = ::testing::TempDir() + "quovel_text_edition_said.txt";
  std::string command = std::string("'") + QUOVEL_BINARY_DIR + "/quovel' " + args + " > '" + said + "' 2>&1";
  return WEXITSTATUS(std::system(command.c_str()));
}

class TextEditionFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = (std::filesystem::temp_directory_path() / ("quovel_edition_folder_" + std::to_string(getpid()))).string();
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string dir_;
};

TEST_F(TextEditionFolder, AnIssueFromAFolderIsTitledByItsInformationPage) {
  ASSERT_EQ(quovel("--new-issue '" + dir_ + "/issue'"), 0);
  std::string info = readText(dir_ + "/issue/setup/info_page.txt");
  size_t at = info.find("QUOVEL #1 - ");
  ASSERT_NE(at, std::string::npos);
  info.replace(at, 12, "DUSK POST - ");  // as long as what it replaces: the rows are full
  std::ofstream(dir_ + "/issue/setup/info_page.txt", std::ios::binary) << info;
  ASSERT_EQ(quovel("--issue '" + dir_ + "/issue' --export-text '" + dir_ + "/issue.md' --export-html '" + dir_ + "/html'"), 0);
  EXPECT_EQ(readText(dir_ + "/issue.md").rfind("# Dusk Post\n", 0), 0u);
  std::string html = readText(dir_ + "/html/index.html");
  EXPECT_NE(html.find("<title>Dusk Post</title>"), std::string::npos);
  EXPECT_NE(html.find("<h1>Dusk Post</h1>"), std::string::npos);
}

// The links of an HTML page: the targets of its href attributes.
std::vector<std::string> linksOf(const std::string& html) {
  std::vector<std::string> out;
  for (size_t at = html.find("href=\""); at != std::string::npos; at = html.find("href=\"", at + 1)) {
    size_t end = html.find('"', at + 6);
    out.push_back(html.substr(at + 6, end - at - 6));
  }
  return out;
}

TEST_F(TextEditionFolder, TheContentsLinkEverySectionAndEntryAndInTheSiteTheMagazineToo) {
  // On its own: the contents, no links out of the page.
  ASSERT_EQ(quovel("--export-html '" + dir_ + "/alone'"), 0);
  std::string alone = readText(dir_ + "/alone/index.html");
  for (const std::string& link : linksOf(alone)) {
    ASSERT_EQ(link[0], '#') << link;
    EXPECT_NE(alone.find("id=\"" + link.substr(1) + "\""), std::string::npos) << "nothing has the id of " << link;
  }
  // Every section and entry in the contents, in order.
  std::vector<std::string> expected = {"#information", "#editorial", "#charts"};
  for (int e = 1; e <= 14; ++e) expected.push_back("#charts-" + std::to_string(e));
  expected.push_back("#adverts");
  for (int e = 1; e <= 8; ++e) expected.push_back("#adverts-" + std::to_string(e));
  expected.push_back("#messages");
  for (int e = 1; e <= 5; ++e) expected.push_back("#messages-" + std::to_string(e));
  expected.push_back("#credits");
  EXPECT_EQ(linksOf(alone), expected);

  // Beside the magazine's page in the web site: each of them also links to its place there.
  std::filesystem::create_directories(dir_ + "/site");
  std::ofstream(dir_ + "/site/index.html") << "<!DOCTYPE html>";
  std::ofstream(dir_ + "/site/quovel.js") << "";
  ASSERT_EQ(quovel("--export-html '" + dir_ + "/site/text'"), 0);
  std::vector<std::string> magazine;
  for (const std::string& link : linksOf(readText(dir_ + "/site/text/index.html")))
    if (link[0] != '#') magazine.push_back(link);
  std::vector<std::string> places;
  for (size_t k = 1; k < expected.size(); ++k) {  // the information page has no address
    std::string place = expected[k].substr(1);
    size_t dash = place.find('-');
    if (dash != std::string::npos) place[dash] = '/';
    places.push_back("../index.html#" + place);
  }
  EXPECT_EQ(magazine, places);
}

TEST(TextEditionScreens, EachScreenIsNamedAndReadsAsTheEditionsPagesDo) {
  std::vector<EditionSection> sections = editionContents(kLoadImage, kLoadImageSize);
  ASSERT_EQ(sections.size(), 5u);
  EXPECT_EQ(sections[1].name, "Charts");
  ASSERT_EQ(sections[1].entries.size(), 14u);
  EXPECT_EQ(sections[1].entries[1].name, "Top 60 Demos");
  EXPECT_EQ(sections[1].entries[1].screens, 4);
  EXPECT_EQ(sections[0].screens, editorialTurns + 1);
  EXPECT_EQ(sections[4].screens, creditsTurns + 1);

  EditionDocument edition;
  std::string error;
  ASSERT_TRUE(buildTextEdition(kLoadImage, kLoadImageSize, edition, error));
  std::string whole = editionPlainText(edition);
  int screens = 0;
  for (int s = 0; s < 5; ++s) {
    const EditionSection& section = sections[static_cast<size_t>(s)];
    std::vector<EditionEntry> texts = section.isList ? section.entries : std::vector<EditionEntry>{{section.name, section.screens}};
    size_t from = whole.find(section.name + "\n");
    for (size_t e = 0; e < texts.size(); ++e) {
      std::string previous;
      for (int turn = 0; turn < texts[e].screens; ++turn) {
        ScreenText screen;
        ASSERT_TRUE(screenText(kLoadImage, kLoadImageSize, {EditionScreen::Kind::Text, s, static_cast<int>(e), turn}, screen, error))
            << error;
        std::vector<std::string> names = {section.name};
        if (section.isList) names.push_back(texts[e].name);
        if (texts[e].screens > 1) names.push_back("page " + std::to_string(turn + 1));
        EXPECT_EQ(screen.names, names);
        // The screen's text stands in the edition as it is, after the screen before it.
        std::string text = editionPlainText(screen.document);
        ASSERT_FALSE(text.empty()) << screenName(screen);
        size_t at = whole.find(text, from);
        if (at == std::string::npos && !previous.empty()) {
          // Column pages overlap from one screen to the next: the second page of one is the
          // first of the next.
          at = whole.find(text, from - std::min(from, previous.size()));
        }
        ASSERT_NE(at, std::string::npos) << screenName(screen) << " reads otherwise than the edition:\n" << text;
        from = at + 1;
        previous = text;
        ++screens;
      }
    }
  }
  EXPECT_EQ(screens, 167);

  ScreenText screen;
  EXPECT_TRUE(screenText(kLoadImage, kLoadImageSize, {EditionScreen::Kind::Text, 1, 1, 1}, screen, error));
  EXPECT_EQ(screenName(screen), "Charts \u203A Top 60 Demos \u203A page 2");
  EXPECT_TRUE(screenText(kLoadImage, kLoadImageSize, {EditionScreen::Kind::List, 3, 0, 0}, screen, error));
  EXPECT_NE(editionPlainText(screen.document).find("- Hearts & Farewells\n"), std::string::npos);
  EXPECT_TRUE(screenText(kLoadImage, kLoadImageSize, {EditionScreen::Kind::Information, 0, 0, 0}, screen, error));
  EXPECT_NE(editionPlainText(screen.document).find("- Left/Right: turn the page\n"), std::string::npos);
  EXPECT_TRUE(screenText(kLoadImage, kLoadImageSize, {EditionScreen::Kind::Setup, 0, 0, 0}, screen, error));
  EXPECT_NE(editionPlainText(screen.document).find("Start the mag"), std::string::npos);
  EXPECT_TRUE(screenText(kLoadImage, kLoadImageSize, {EditionScreen::Kind::Menu, 0, 0, 0}, screen, error));
  EXPECT_EQ(editionPlainText(screen.document),
            "- Editorial\n- Charts\n- Advertisements\n- Messages\n- Credits and greetings\n");

  // Screens the issue does not have.
  const EditionScreen missing[] = {{EditionScreen::Kind::Text, 5, 0, 0},
                                   {EditionScreen::Kind::Text, 1, 14, 0},
                                   {EditionScreen::Kind::Text, 1, 1, 4},
                                   {EditionScreen::Kind::Text, 0, 1, 0},
                                   {EditionScreen::Kind::List, 0, 0, 0}};
  for (const EditionScreen& m : missing) {
    error.clear();
    EXPECT_FALSE(screenText(kLoadImage, kLoadImageSize, m, screen, error)) << m.section << "/" << m.entry << "/" << m.turn;
    EXPECT_FALSE(error.empty());
  }
}
}  // namespace
