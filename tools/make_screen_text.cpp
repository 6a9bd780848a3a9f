// make_screen_text LOAD_IMAGE.bin OUT.json: what each of the magazine's screens says, for the web
// page to offer to screen readers as the reader goes: the setup screen's menus and information
// page, the main menu's items, each list's entries, and every page of every text, read into
// structure (headings, paragraphs, lists, tables, rules) by the text edition's own reading of a
// page, under the titles the text edition gives them. The page puts together the text of a screen
// from it: a column page shows two pages side by side.
//
// {"issue": ..., "setup": {"title", "status", "menus": {"main": [...], ...}, "info": [blocks]},
//  "sections": [{"name", "title", "text" | "entries": [{"title", "text"}]}]}
// where a text is {"layout": "column" | "full", "pages": [[block, ...], ...]} and a block is
// {"h": level, "t": text} | {"p": [lines]} | {"ul": [items]} | {"table": {"caption", "header",
// "rows"}} | {"hr": 1}.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "content/cp437.h"
#include "content/edition/text_edition.h"
#include "content/text/text_places.h"
#include "magazine/load_image.h"

namespace {
std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') out += '\\', out += static_cast<char>(c);
    else if (c < 0x20) {
      char b[8];
      std::snprintf(b, sizeof b, "\\u%04x", c);
      out += b;
    } else out += static_cast<char>(c);
  }
  return out + "\"";
}

std::string list(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + quoted(items[i]);
  return out + "]";
}

std::string blocks(const EditionDocument& doc) {
  std::string out = "[";
  for (size_t i = 0; i < doc.size(); ++i) {
    const EditionBlock& b = doc[i];
    out += i ? "," : "";
    switch (b.kind) {
      case EditionBlock::Kind::Heading:
        out += "{\"h\":" + std::to_string(b.level) + ",\"t\":" + quoted(b.lines.empty() ? "" : b.lines[0]) + "}";
        break;
      case EditionBlock::Kind::Paragraph: out += "{\"p\":" + list(b.lines) + "}"; break;
      case EditionBlock::Kind::List: out += "{\"ul\":" + list(b.lines) + "}"; break;
      case EditionBlock::Kind::Rule: out += "{\"hr\":1}"; break;
      case EditionBlock::Kind::Table: {
        out += "{\"table\":{\"caption\":" + quoted(b.caption) + ",\"header\":" + list(b.header) + ",\"rows\":[";
        for (size_t r = 0; r < b.rows.size(); ++r) out += (r ? "," : "") + list(b.rows[r]);
        out += "]}}";
        break;
      }
    }
  }
  return out + "]";
}

// Characters of a row of code page 437 bytes `step` apart (2 for character/attribute pairs), as UTF-8.
std::string rowText(const unsigned char* row, int chars, int step) {
  std::string out;
  for (int c = 0; c < chars; ++c) out += utf8Of(cp437ToUnicode(row[c * step]));
  return out;
}

std::string trimmed(const std::string& s) {
  size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// A text of `pages` pages as the text edition reads each of them, with its captions.
std::string text(const unsigned char* store, uint32_t offset, TextLayout layout, int pages, int level, const std::string& title) {
  std::string out = std::string("{\"layout\":") + (layout == TextLayout::Column ? "\"column\"" : "\"full\"") + ",\"pages\":[";
  for (int p = 0; p < pages; ++p) {
    std::vector<std::string> lines;
    const unsigned char* page = store + offset + static_cast<uint32_t>(p) * pageBytes(layout);
    for (int k = 0; k < kPageLines; ++k) lines.push_back(rowText(page + k * lineChars(layout), lineChars(layout), 1));
    std::string caption = pages > 1 ? title + ", page " + std::to_string(p + 1) + " of " + std::to_string(pages) : title;
    EditionDocument doc;
    analysePage(lines, lineChars(layout), level, caption, doc);
    out += (p ? "," : "") + blocks(doc);
  }
  return out + "]}";
}

const text_places::TextPlace* placeOf(const std::string& source) {
  for (const text_places::TextPlace& t : text_places::kTexts)
    if (source == t.source) return &t;
  return nullptr;
}

struct Section {
  const char* name;   // as the page's address names it
  const char* title;  // as the text edition heads it
  const char* text;   // its own text, or
  int list;           // its list (text_places::kListLines), -1 for none
};
constexpr Section kSections[] = {
    {"editorial", "Editorial", "editorial.txt", -1},
    {"charts", "Charts", nullptr, 0},
    {"adverts", "Advertisements", nullptr, 1},
    {"messages", "Messages", nullptr, 2},
    {"credits", "Credits and greetings", "credits.txt", -1},
};

// The entries' titles as the text edition heads them: the last `count` third-level headings of
// the section headed `title`.
std::vector<std::string> entryTitles(const EditionDocument& edition, const std::string& title, int count) {
  std::vector<std::string> headings;
  bool in = false;
  for (const EditionBlock& b : edition) {
    if (b.kind != EditionBlock::Kind::Heading || b.lines.empty()) continue;
    if (b.level <= 2) in = b.lines[0] == title;
    else if (in && b.level == 3) headings.push_back(b.lines[0]);
  }
  std::vector<std::string> titles;
  for (int e = 0; e < count; ++e) {
    size_t from = headings.size() >= static_cast<size_t>(count) ? headings.size() - static_cast<size_t>(count) : 0;
    titles.push_back(from + static_cast<size_t>(e) < headings.size() ? headings[from + static_cast<size_t>(e)]
                                                                     : title + " " + std::to_string(e + 1));
  }
  return titles;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_screen_text LOAD_IMAGE.bin OUT.json\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::vector<unsigned char> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EditionDocument edition;
  std::string error;
  if (!in.good() && !in.eof()) error = "cannot read it";
  if (error.empty()) buildTextEdition(image.data(), static_cast<uint32_t>(image.size()), edition, error);
  if (!error.empty()) {
    std::fprintf(stderr, "make_screen_text: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  const unsigned char* store = image.data() + image::kTextStore;

  std::string out = "{\"issue\":" + quoted(edition.empty() || edition[0].lines.empty() ? "" : edition[0].lines[0]);
  // The setup screen: its rows as the menus show them (see magazine/control/setup_screen.cpp).
  auto setupRow = [&](int index) {  // without the shading around the title
    std::string row;
    const unsigned char* cells = image.data() + image::kSetupRows + 160 * index;
    for (int c = 0; c < 80; ++c) {
      char32_t u = cp437ToUnicode(cells[2 * c]);
      row += u >= 0x2500 && u <= 0x259F ? std::string(" ") : utf8Of(u);
    }
    return trimmed(row);
  };
  struct Menu {
    const char* name;
    std::vector<int> rows;
  };
  const Menu menus[] = {{"main", {1, 2, 23, 3}}, {"sound", {4, 5}}, {"port", {6, 7, 8, 9, 10, 11}},
                        {"irq", {12, 13, 14, 15, 16, 17, 18}}, {"exit", {20, 19}}};
  out += ",\"setup\":{\"title\":" + quoted(setupRow(0)) + ",\"menus\":{";
  for (size_t m = 0; m < std::size(menus); ++m) {
    std::vector<std::string> items;
    for (int r : menus[m].rows) items.push_back(setupRow(r));
    out += (m ? ",\"" : "\"") + std::string(menus[m].name) + "\":" + list(items);
  }
  std::vector<std::string> info;
  for (uint32_t r = 0; r < image::kInfoRowsBytes / 160; ++r) info.push_back(rowText(image.data() + image::kInfoRows + 160 * r, 80, 2));
  EditionDocument infoDoc;
  analysePage(info, 80, 3, "Information page", infoDoc);
  out += "},\"info\":" + blocks(infoDoc) + "}";

  out += ",\"sections\":[";
  for (size_t s = 0; s < std::size(kSections); ++s) {
    const Section& sec = kSections[s];
    out += (s ? "," : "") + std::string("{\"name\":") + quoted(sec.name) + ",\"title\":" + quoted(sec.title);
    if (sec.text) {
      const text_places::TextPlace* t = placeOf(sec.text);
      if (!t) return std::fprintf(stderr, "make_screen_text: no text %s\n", sec.text), 1;
      out += ",\"text\":" + text(store, t->offset, t->layout, t->pages, 3, sec.title) + "}";
      continue;
    }
    const text_places::ListLines& lines = text_places::kListLines[sec.list];
    std::vector<std::string> titles = entryTitles(edition, sec.title, lines.entries);
    out += ",\"entries\":[";
    for (int e = 0; e < lines.entries; ++e) {
      const std::string& title = titles[static_cast<size_t>(e)];
      out += (e ? "," : "") + std::string("{\"title\":") + quoted(title) + ",\"text\":";
      if (sec.list == 0) {
        out += text(store, text_places::chartsEntryOffset(e), TextLayout::Full, text_places::kChartsPages[e], 4, title);
      } else {
        std::string source = std::string(sec.name) + "/entry" + std::to_string(e) + ".txt";
        const text_places::TextPlace* t = placeOf(source);
        if (!t) return std::fprintf(stderr, "make_screen_text: no text %s\n", source.c_str()), 1;
        out += text(store, t->offset, t->layout, t->pages, 4, title);
      }
      out += "}";
    }
    out += "]}";
  }
  out += "]}\n";

  std::ofstream file(argv[2], std::ios::binary);
  file << out;
  if (!file.flush()) {
    std::fprintf(stderr, "make_screen_text: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
