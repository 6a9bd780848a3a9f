// The issue as the text edition reads it: its sections and entries as the menus name them, the
// pages of each screen, and the whole document; then the document as Markdown, HTML and plain text.
#include "content/edition/text_edition.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string_view>

#include "content/cp437.h"
#include "content/edition/page_reading.h"
#include "content/text/text_places.h"
#include "magazine/load_image.h"

namespace {
using Line = std::u32string;

// Where a text's pages lie in the text store.
struct TextPages {
  // Counted in bytes from the start of the text store, not of the load image, so callers add it to
  // img + image::kTextStore.
  uint32_t offset = 0;
  TextLayout layout = TextLayout::Column;
  int pages = 1;
  // Column screens overlap: each turn moves on by one page and shows that page with the next. Five
  // column pages give 4 screens, turn 0 with pages 0 and 1, turn 3 with pages 3 and 4. A single
  // column page still counts as one screen. Full pages map one to one.
  int screens() const { return layout == TextLayout::Column ? std::max(1, pages - 1) : pages; }
  // The pages a screen shows: two column pages side by side, or one full page.
  int firstPage(int turn) const { return turn; }
  // For a lone column page this is still 2; the page bound in addPages drops the second.
  int pagesShown() const { return layout == TextLayout::Column ? 2 : 1; }
};

// Exact, linear match on the source name. The reference points into the static table, so it may be
// kept. An unknown name gets the first text rather than an error, so a misspelt name shows up as
// wrong content.
const text_places::TextPlace& placeOf(const std::string& source) {
  for (const text_places::TextPlace& t : text_places::kTexts)
    if (source == t.source) return t;
  return text_places::kTexts[0];  // every name asked for below is in the table
}
TextPages pagesOf(const text_places::TextPlace& t) { return {t.offset, t.layout, t.pages}; }

// Exactly one of text and listPage is set in each row, and the functions below branch on that. The
// list index is read only for rows with a list page; the 0 in the other rows has no meaning.
struct Section {
  const char* name;
  const char* address;   // as the web page's addresses name it
  const char* text;      // the section's own text, or
  const char* listPage;  // its list page, whose entries follow
  int list;              // index into text_places::kListLines
};
// The order is shared: it is the order of the document and of the menu, and a row's position is
// the number that EditionScreen::section selects.
constexpr Section kSections[] = {
    {"Editorial", "editorial", "editorial.txt", nullptr, 0},
    {"Charts", "charts", nullptr, "lists/charts.txt", 0},
    {"Advertisements", "adverts", nullptr, "lists/adverts.txt", 1},
    {"Messages", "messages", nullptr, "lists/messages.txt", 2},
    {"Credits and greetings", "credits", "credits.txt", nullptr, 0},
};
// Must equal the number of rows above, as screenText uses it as the bound for section numbers. A
// row added without raising it would be refused there while still appearing in the document.
constexpr int kSectionCount = 5;

// Pages of one entry, counted from 0. List 0 takes offset and page count from its own tables and
// is always full pages; the others build a name such as adverts/entry0.txt and look it up. Every
// list other than 0 and 1 is read as messages, so a new list needs a branch here. The entry isn't
// checked; callers keep it below the list's entry count.
TextPages entryPages(const Section& s, int entry) {
  if (s.list == 0)
    return {text_places::chartsEntryOffset(entry), TextLayout::Full, text_places::kChartsPages[entry]};
  std::string source = std::string(s.list == 1 ? "adverts" : "messages") + "/entry" + std::to_string(entry) + ".txt";
  return pagesOf(placeOf(source));
}

// Decodes one stored page: kPageLines rows of lineChars(layout) bytes, one byte a character, with
// no line ends between them. Character c of line k is therefore at k * chars + c. The layout must
// be the one the text was stored with, or every line after the first starts at the wrong place.
std::vector<Line> storedPage(const unsigned char* text, TextLayout layout) {
  std::vector<Line> page;
  int chars = lineChars(layout);
  for (int k = 0; k < kPageLines; ++k) {
    Line l;
    for (int c = 0; c < chars; ++c) l.push_back(cp437ToUnicode(text[k * chars + c]));
    page.push_back(l);
  }
  return page;
}

// Rows of 80 character and attribute pairs (the setup screen, its information page).
std::vector<Line> storedRows(const unsigned char* rows, uint32_t bytes) {
  std::vector<Line> out;
  // A row is 160 bytes, 80 pairs. The division drops an incomplete last row, so nothing is read
  // past bytes.
  for (uint32_t r = 0; r < bytes / 160; ++r) {
    Line l;
    // The step of 2 takes the character of each pair and passes over its attribute.
    for (int c = 0; c < 80; ++c) l.push_back(cp437ToUnicode(rows[160 * r + 2 * c]));
    out.push_back(l);
  }
  return out;
}

// The address keeps its slash for links into the magazine page, while the anchor, used as an id
// within the document, gets a hyphen: charts/3 becomes charts-3. Without an address both stay
// empty, which keeps the heading out of the HTML contents and gives it no section of its own.
void addHeading(EditionDocument& doc, int level, const std::string& text, const std::string& address = {}) {
  EditionBlock b{EditionBlock::Kind::Heading, level};
  b.lines.push_back(text);
  b.address = address;
  b.anchor = address;
  std::replace(b.anchor.begin(), b.anchor.end(), '/', '-');
  doc.push_back(std::move(b));
}

// Pages [from, from + count) of a text, each read on its own.
void addPages(EditionDocument& doc, const unsigned char* store, const TextPages& t, int from, int count, int level,
              const std::string& title) {
  // Stops at the text's last page even when count asks for more, as a two-page screen does for a
  // text of one page.
  for (int p = from; p < from + count && p < t.pages; ++p) {
    // Page numbers count from 1 and refer to pages, not screens: turn 1 of a five-page column text
    // gives captions ending in page 2 of 5 and page 3 of 5. A one-page text has the bare title.
    std::string caption = t.pages > 1 ? title + ", page " + std::to_string(p + 1) + " of " + std::to_string(t.pages) : title;
    readPage(storedPage(store + t.offset + static_cast<uint32_t>(p) * pageBytes(t.layout), t.layout),
             lineChars(t.layout), level, caption, doc);
  }
}

// A list page, and its entries' names taken out of it (they head the entries).
struct ListPage {
  std::vector<Line> lines;  // without the names
  std::vector<std::string> names;
  int firstLine = 0;
};
// The single source of entry names: the contents, the document and the screens all call it, so an
// entry is called the same in each.
ListPage listPageOf(const unsigned char* store, const Section& s) {
  const text_places::TextPlace& page = placeOf(s.listPage);
  const text_places::ListLines& lines = text_places::kListLines[s.list];
  ListPage out;
  out.lines = storedPage(store + page.offset, page.layout);
  out.firstLine = lines.firstLine;
  for (int e = 0; e < lines.entries; ++e) {
    // The index is unchecked, so firstLine + entries must not exceed the page's kPageLines lines.
    Line& l = out.lines[static_cast<size_t>(lines.firstLine + e)];
    // Has to be read before the loop below blanks the line.
    std::string name = lineWords(l);
    // A blank line still counts as an entry and gets a numbered name, such as Charts 3 for e = 2,
    // so that positions in names stay equal to entry numbers.
    out.names.push_back(name.empty() ? std::string(s.name) + " " + std::to_string(e + 1) : name);
    // Characters are overwritten, not erased: the line keeps its length and its line art stays in
    // the same columns as on the lines around it.
    for (char32_t& c : l)
      if (!isLineArt(c)) c = U' ';
  }
  return out;
}

// "QUOVEL #1" -> "Quovel #1": a name typed in capitals reads with capitals only at word starts.
std::string titleCase(const std::string& s) {
  // One lowercase letter anywhere means the capitals were chosen, and the text is returned as it
  // is.
  bool lower = std::any_of(s.begin(), s.end(), [](char c) { return std::islower(static_cast<unsigned char>(c)); });
  if (lower) return s;
  std::string out = s;
  // A character is lowered only when the one before it is a letter, so the first letter after a
  // space, digit or sign keeps its capital. Lowering in place is harmless, since a lowered letter
  // is still a letter for the next test.
  for (size_t i = 1; i < out.size(); ++i)
    if (std::isalpha(static_cast<unsigned char>(out[i - 1]))) out[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(out[i])));
  return out;
}
}  // namespace

// The entry point for pages given as UTF-8 rather than taken from the image. The lines are
// converted and then go through the same readPage, so the results follow the same rules.
void analysePage(const std::vector<std::string>& lines, int width, int headingLevel, const std::string& caption,
                 EditionDocument& out) {
  std::vector<Line> page;
  for (const std::string& l : lines) page.push_back(editionLine(l));
  readPage(page, width, headingLevel, caption, out);
}

// Test: TextEditionFolder.AnIssueFromAFolderIsTitledByItsInformationPage
std::string editionTitle(const unsigned char* img, uint32_t bytes) {
  // The reads below have no bounds checks of their own and rely on this test. A short image gives
  // an empty title, not the default one.
  if (bytes < image::kImageBytes) return {};
  // The information page's first words, up to " - " or ": ".
  for (const Line& row : storedRows(img + image::kInfoRows, image::kInfoRowsBytes)) {
    std::string text = lineWords(row);
    if (text.empty()) continue;
    // npos is the largest size_t, so min picks whichever separator comes first and gives npos only
    // when neither occurs. For QUOVEL #1 - NEWS it is 9, which leaves QUOVEL #1.
    size_t end = std::min(text.find(" - "), text.find(": "));
    if (end != std::string::npos && end > 0 && end <= 40) return titleCase(text.substr(0, end));
    // Only the first row with words is tried; if it has no separator within 40 bytes, the default
    // title is used.
    break;
  }
  return "Quovel #1";
}

// Lists sections and entries with their screen counts and reads no page text apart from the list
// pages. The counts come from the same screens() that screenText checks turns against, so each
// turn below a count given here is accepted there. A short image gives an empty list.
std::vector<EditionSection> editionContents(const unsigned char* img, uint32_t bytes) {
  std::vector<EditionSection> out;
  if (bytes < image::kImageBytes) return out;
  const unsigned char* store = img + image::kTextStore;
  for (const Section& s : kSections) {
    EditionSection section;
    section.name = s.name;
    section.address = s.address;
    section.isList = s.listPage != nullptr;
    if (s.text) {
      // A section with its own text has screens and no entries; a list section has entries, each
      // with its own count.
      section.screens = pagesOf(placeOf(s.text)).screens();
    } else {
      ListPage list = listPageOf(store, s);
      for (size_t e = 0; e < list.names.size(); ++e)
        section.entries.push_back({list.names[e], entryPages(s, static_cast<int>(e)).screens()});
    }
    out.push_back(std::move(section));
  }
  return out;
}

bool buildTextEdition(const unsigned char* img, uint32_t bytes, EditionDocument& doc, std::string& error) {
  // Tested before doc is cleared, so a failed call leaves the caller's document as it was.
  if (bytes < image::kImageBytes) return error = "the load image is too short", false;
  doc.clear();
  // Given no address, so the title has no anchor and the contents start at the sections below it.
  addHeading(doc, 1, editionTitle(img, bytes));

  addHeading(doc, 2, "Information page", "");
  // Set by hand because the address is empty: the heading appears in the contents but gets no link
  // into the magazine page.
  doc.back().anchor = "information";
  readPage(storedRows(img + image::kInfoRows, image::kInfoRowsBytes), 80, 3, "Information page", doc);

  const unsigned char* store = img + image::kTextStore;
  for (const Section& s : kSections) {
    // Levels nest: sections are 2, entries 3, and headings found on a page go one below whatever
    // heads that page, 3 in a section's own text and 4 in an entry.
    addHeading(doc, 2, s.name, s.address);
    if (s.text) {
      TextPages t = pagesOf(placeOf(s.text));
      addPages(doc, store, t, 0, t.pages, 3, s.name);
      continue;
    }
    ListPage list = listPageOf(store, s);
    // Reads what is left of the list page once the names are blanked; they follow as entry
    // headings, so they don't appear twice.
    readPage(list.lines, lineChars(TextLayout::Full), 3, s.name, doc);
    for (size_t e = 0; e < list.names.size(); ++e) {
      // Addresses count entries from 1, entryPages from 0: the first chart is charts/1 and is read
      // as entry 0.
      addHeading(doc, 3, list.names[e], std::string(s.address) + "/" + std::to_string(e + 1));
      TextPages t = entryPages(s, static_cast<int>(e));
      addPages(doc, store, t, 0, t.pages, 4, list.names[e]);
    }
  }
  return true;
}

// Test: TextEditionScreens.EachScreenIsNamedAndReadsAsTheEditionsPagesDo
bool screenText(const unsigned char* img, uint32_t bytes, const EditionScreen& screen, ScreenText& out,
                std::string& error) {
  // Cleared before any check, so nothing of an earlier screen survives a failure. A false return
  // can still leave names already filled in, so only a true return makes out usable.
  out = {};
  if (bytes < image::kImageBytes) return error = "the load image is too short", false;
  using Kind = EditionScreen::Kind;
  const unsigned char* store = img + image::kTextStore;
  switch (screen.kind) {
    case Kind::Setup:
      out.names = {"Setup"};
      readPage(storedRows(img + image::kSetupRows, image::kSetupRowsBytes), 80, 2, "Setup", out.document);
      return true;
    case Kind::Information:
      out.names = {"Information page"};
      readPage(storedRows(img + image::kInfoRows, image::kInfoRowsBytes), 80, 3, "Information page", out.document);
      return true;
    case Kind::Opening:
      out.names = {"Opening picture"};
      // A picture has no text: the screen is named and its document stays empty.
      return true;
    case Kind::Menu: {
      out.names = {"Main menu"};
      EditionBlock items{EditionBlock::Kind::List};
      for (const Section& s : kSections) items.lines.push_back(s.name);
      out.document.push_back(std::move(items));
      return true;
    }
    case Kind::List:
    // These two need a valid section, which is checked once below the switch for both.
    case Kind::Text:
      break;
  }
  if (screen.section < 0 || screen.section >= kSectionCount) return error = "no section " + std::to_string(screen.section), false;
  const Section& s = kSections[screen.section];
  out.names = {s.name};
  // A list screen uses neither entry nor turn.
  if (screen.kind == Kind::List) {
    if (!s.listPage) return error = std::string(s.name) + " has no list", false;
    ListPage list = listPageOf(store, s);
    readPage(list.lines, lineChars(TextLayout::Full), 3, s.name, out.document);
    // The names stand on the page below its title.
    EditionBlock names{EditionBlock::Kind::List};
    names.lines = list.names;
    // With a heading first, the names go in at 1, right after it; otherwise at 0. The test for an
    // empty document must come first, as front() needs an element.
    size_t at = !out.document.empty() && out.document.front().kind == EditionBlock::Kind::Heading ? 1 : 0;
    out.document.insert(out.document.begin() + static_cast<long>(at), std::move(names));
    return true;
  }
  TextPages t;
  int level = 3;
  std::string title = s.name;
  if (s.text) {
    // A section with its own text is addressed as entry 0.
    if (screen.entry != 0) return error = std::string(s.name) + " has no entries", false;
    t = pagesOf(placeOf(s.text));
  } else {
    int entries = text_places::kListLines[s.list].entries;
    // Guards the unchecked indexing in entryPages and in names below. The message counts from 1,
    // so entry 7 is reported as entry 8.
    if (screen.entry < 0 || screen.entry >= entries)
      return error = std::string(s.name) + " has no entry " + std::to_string(screen.entry + 1), false;
    t = entryPages(s, screen.entry);
    title = listPageOf(store, s).names[static_cast<size_t>(screen.entry)];
    out.names.push_back(title);
    // The level buildTextEdition uses for entry pages, so a page reads the same in both.
    level = 4;
  }
  // Turns count screens, not pages: a column text of five pages accepts 0 to 3.
  if (screen.turn < 0 || screen.turn >= t.screens())
    return error = title + " has no page " + std::to_string(screen.turn + 1), false;
  if (t.screens() > 1) out.names.push_back("page " + std::to_string(screen.turn + 1));
  addPages(out.document, store, t, t.firstPage(screen.turn), t.pagesShown(), level, title);
  return true;
}

// Joins the names from the outermost inwards, with the separator only between them.
std::string screenName(const ScreenText& screen) {
  std::string out;
  for (const std::string& n : screen.names) out += (out.empty() ? "" : " \xE2\x80\xBA ") + n;
  return out;
}

std::string editionPlainText(const EditionDocument& doc) {
  std::string out;
  // Empty cells are left out, not marked: the cells A, nothing, B give "A, B", so a value's place
  // in the line doesn't tell its column. A row with no text adds no line.
  auto row = [&](const std::vector<std::string>& cells) {
    std::string line;
    for (const std::string& c : cells)
      if (!c.empty()) line += (line.empty() ? "" : ", ") + c;
    if (!line.empty()) out += line + "\n";
  };
  for (const EditionBlock& b : doc) {
    switch (b.kind) {
      case EditionBlock::Kind::Heading:
      case EditionBlock::Kind::Paragraph:
        for (const std::string& l : b.lines) out += l + "\n";
        break;
      case EditionBlock::Kind::List:
        for (const std::string& l : b.lines) out += "- " + l + "\n";
        break;
      // The caption isn't written here, unlike in the Markdown and HTML forms.
      case EditionBlock::Kind::Table:
        row(b.header);
        for (const auto& r : b.rows) row(r);
        break;
      case EditionBlock::Kind::Rule:
        break;
    }
  }
  return out;
}

namespace {
// Text for Markdown: the characters that would start emphasis, code, links, inline HTML or a
// table cell are escaped everywhere; at the start of a line also those that would start a heading,
// a quote, a list or a numbered item.
std::string markdownText(const std::string& s, bool lineStart = true) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    // Escaped before the line-start tests below, so a leading asterisk is already dealt with and
    // isn't in their set.
    if (std::string_view("\\`*_[]<|~").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  if (!lineStart) return out;
  if (!out.empty() && std::string_view("#>+-=").find(out[0]) != std::string_view::npos) out.insert(0, "\\");
  size_t digits = 0;
  while (digits < out.size() && std::isdigit(static_cast<unsigned char>(out[digits]))) ++digits;
  // "1. News" becomes "1\. News", while "1988 news" is unchanged because no dot or bracket follows
  // the digits.
  if (digits > 0 && digits < out.size() && (out[digits] == '.' || out[digits] == ')')) out.insert(digits, "\\");
  return out;
}

// Quotes are escaped too, so the result fits double-quoted attributes as well as text. Bytes of
// multi-byte UTF-8 characters never equal these ASCII ones and pass through whole.
std::string htmlText(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '"') out += "&quot;";
    else out += c;
  }
  return out;
}
}  // namespace

std::string editionMarkdown(const EditionDocument& doc) {
  std::string out;
  for (const EditionBlock& b : doc) {
    // Each block ends its own last line, so this adds the blank line between blocks. Without it a
    // rule's dashes right under a paragraph would make that paragraph a heading, and neighbouring
    // paragraphs would merge.
    if (!out.empty()) out += "\n";
    switch (b.kind) {
      case EditionBlock::Kind::Heading:
        out += std::string(static_cast<size_t>(b.level), '#') + " " + markdownText(b.lines.at(0)) + "\n";
        break;
      case EditionBlock::Kind::Paragraph:
        // A backslash before the line end is a hard break, which keeps the page's lines apart
        // inside one paragraph. The last line has none, since nothing follows it.
        for (size_t k = 0; k < b.lines.size(); ++k)
          out += markdownText(b.lines[k]) + (k + 1 < b.lines.size() ? "\\\n" : "\n");
        break;
      case EditionBlock::Kind::List:
        for (const std::string& item : b.lines) out += "- " + markdownText(item) + "\n";
        break;
      case EditionBlock::Kind::Table: {
        if (!b.caption.empty()) out += "*" + markdownText(b.caption) + "*\n\n";
        auto row = [&](const std::vector<std::string>& cells) {
          out += "|";
          // A cell comes after a bar, never at the start of a line, so the line-start escapes are
          // switched off.
          for (const std::string& c : cells) out += " " + markdownText(c, false) + " |";
          out += "\n";
        };
        row(b.header);
        out += "|";
        // The delimiter row needs as many cells as the header, or the lines aren't taken as a
        // table.
        for (size_t k = 0; k < b.header.size(); ++k) out += " --- |";
        out += "\n";
        for (const auto& r : b.rows) row(r);
        break;
      }
      case EditionBlock::Kind::Rule:
        out += "---\n";
        break;
    }
  }
  return out;
}

// An empty page name means no links into the magazine are written.
std::string editionHtml(const EditionDocument& doc) { return editionHtml(doc, std::string()); }

std::string editionHtml(const EditionDocument& doc, const std::string& magazinePage) {
  // Used only when the document has no level 1 heading; otherwise the first one names the page.
  std::string title = "Quovel #1";
  for (const EditionBlock& b : doc)
    if (b.kind == EditionBlock::Kind::Heading && b.level == 1) {
      title = b.lines.at(0);
      break;
    }
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
      htmlText(title) +
      "</title>\n<style>\n"
      "body { max-width: 46em; margin: 0 auto; padding: 0 1em 2em; font-family: sans-serif; line-height: 1.5; }\n"
      "table { border-collapse: collapse; margin: 1em 0; }\n"
      "caption { text-align: left; font-weight: bold; }\n"
      "th, td { border: 1px solid #999; padding: 0.1em 0.5em; text-align: left; }\n"
      "nav ul ul { margin: 0; }\n"
      ".magazine { font-size: 0.9em; margin-top: -0.5em; }\n"
      "</style>\n</head>\n<body>\n<main>\n";
  // The contents: every heading with an anchor, nested by level, after the title.
  std::string contents = "<nav aria-labelledby=\"contents\">\n<h2 id=\"contents\">Contents</h2>\n";
  // depth is the number of lists now open. firstLevel is the level of the first anchored heading,
  // which counts as depth 1, so a document starting at level 2 doesn't get an empty outer list.
  int depth = 0, firstLevel = 0;
  for (const EditionBlock& b : doc) {
    if (b.kind != EditionBlock::Kind::Heading || b.anchor.empty()) continue;
    if (!firstLevel) firstLevel = b.level;
    // With firstLevel 2, a level 3 heading wants depth 2. The lower bound of 1 keeps a heading
    // above firstLevel in the outermost list.
    int want = std::max(1, b.level - firstLevel + 1);
    if (want > depth) {
      while (depth < want) contents += (depth ? "\n" : "") + std::string("<ul>\n"), ++depth;
    } else {
      // An item is left open when written, because a deeper list has to sit inside it. It is
      // closed here by the next heading of the same level or above, along with each deeper list
      // and the item holding it. Levels 2, 3, 2 open an inner list in the first item, then close
      // it before the third.
      contents += "</li>\n";
      while (depth > want) contents += "</ul>\n</li>\n", --depth;
    }
    contents += "<li><a href=\"#" + htmlText(b.anchor) + "\">" + htmlText(b.lines.at(0)) + "</a>";
  }
  if (depth) {
    contents += "</li>\n";
    while (depth > 1) contents += "</ul>\n</li>\n", --depth;
    // The outermost list has no item around it, so it is closed apart from the loop.
    contents += "</ul>\n";
  }
  contents += "</nav>\n";
  // A section element for each heading with an anchor, closed by the next one of its level or above.
  std::vector<int> open;
  bool contentsDone = false;
  for (const EditionBlock& b : doc) {
    switch (b.kind) {
      case EditionBlock::Kind::Heading: {
        // Headings without an anchor open no section and stay inside the current one.
        if (!b.anchor.empty()) {
          while (!open.empty() && open.back() >= b.level) out += "</section>\n", open.pop_back();
          // The same anchor text as in the contents link, so the two must be escaped and built
          // alike.
          out += "<section id=\"" + htmlText(b.anchor) + "\">\n";
          open.push_back(b.level);
        }
        // HTML has only h1 to h6, so deeper levels are written as h6; the section nesting still
        // uses the real level.
        std::string h = "h" + std::to_string(std::clamp(b.level, 1, 6));
        out += "<" + h + ">" + htmlText(b.lines.at(0)) + "</" + h + ">\n";
        // The link uses the address with its slash, as the magazine page names it, not this
        // document's anchor.
        if (!b.address.empty() && !magazinePage.empty())
          out += "<p class=\"magazine\"><a href=\"" + htmlText(magazinePage) + "#" + htmlText(b.address) +
                 "\">" + htmlText(b.lines.at(0)) + " in the magazine</a></p>\n";
        // The contents go in once, after the first level 1 heading. A document without one gets no
        // contents.
        if (b.level == 1 && !contentsDone) out += contents, contentsDone = true;
        break;
      }
      case EditionBlock::Kind::Paragraph:
        out += "<p>";
        for (size_t k = 0; k < b.lines.size(); ++k) out += (k ? "<br>\n" : "") + htmlText(b.lines[k]);
        out += "</p>\n";
        break;
      case EditionBlock::Kind::List:
        out += "<ul>\n";
        for (const std::string& item : b.lines) out += "<li>" + htmlText(item) + "</li>\n";
        out += "</ul>\n";
        break;
      case EditionBlock::Kind::Table:
        out += "<table>\n<caption>" + htmlText(b.caption) + "</caption>\n<thead>\n<tr>";
        for (const std::string& c : b.header) out += "<th scope=\"col\">" + htmlText(c) + "</th>";
        out += "</tr>\n</thead>\n<tbody>\n";
        for (const auto& r : b.rows) {
          out += "<tr>";
          for (const std::string& c : r) out += "<td>" + htmlText(c) + "</td>";
          out += "</tr>\n";
        }
        out += "</tbody>\n</table>\n";
        break;
      case EditionBlock::Kind::Rule:
        out += "<hr>\n";
        break;
    }
  }
  while (!open.empty()) out += "</section>\n", open.pop_back();
  out += "</main>\n</body>\n</html>\n";
  return out;
}
