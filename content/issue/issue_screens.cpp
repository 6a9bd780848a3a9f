/*
 * Turns a load image into one JSON text: the setup screen, the sections and the text of their
 * screens. The setup rows are read straight from the image's character cells, while the
 * information page and the texts come from screenText as blocks and the contents from
 * editionContents. The helpers return finished JSON values, which screenTextJson joins with
 * commas. One pass over the sections fills two strings, the section list and the texts, joined at
 * the end. A screen that cannot be read ends the work with false; the output is whole only after
 * true.
 */
#include "content/issue/issue_screens.h"

#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "content/cp437.h"
#include "content/edition/text_edition.h"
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

// The comma is written before the switch, so each kind of block has to add exactly one value; a
// new kind without a case would leave a comma with nothing after it.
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

std::string trimmed(const std::string& s) {
  size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

}  // namespace

bool screenTextJson(const unsigned char* image, uint32_t imageBytes, std::string& out, std::string& error) {
  if (imageBytes < image::kImageBytes) return error = "the load image is too short", false;
  out = "{\"issue\":" + quoted(editionTitle(image, imageBytes));
  // The setup screen: its rows as the menus show them (see magazine/control/setup_screen.cpp).
  auto setupRow = [&](int index) {  // without the shading around the title
    std::string row;
    // A row is 80 cells of two bytes, the character first, so row 2 starts 320 bytes in. The
    // second byte of a cell is passed over.
    const unsigned char* cells = image + image::kSetupRows + 160 * index;
    for (int c = 0; c < 80; ++c) {
      char32_t u = cp437ToUnicode(cells[2 * c]);
      // Box-drawing and block characters (U+2500 to U+259F) become spaces, so that trimmed can
      // take them off both ends.
      row += u >= 0x2500 && u <= 0x259F ? std::string(" ") : utf8Of(u);
    }
    return trimmed(row);
  };
  struct Menu {
    const char* name;
    std::vector<int> rows;
  };
  // Row indices in the order the items are listed, which is not always the order of the rows: row
  // 23 comes third in the main menu, and row 20 before 19 in the exit menu.
  const Menu menus[] = {{"main", {1, 2, 23, 3}}, {"sound", {4, 5}}, {"port", {6, 7, 8, 9, 10, 11}},
                        {"irq", {12, 13, 14, 15, 16, 17, 18}}, {"exit", {20, 19}}};
  out += ",\"setup\":{\"title\":" + quoted(setupRow(0)) + ",\"menus\":{";
  for (size_t m = 0; m < std::size(menus); ++m) {
    std::vector<std::string> items;
    for (int r : menus[m].rows) items.push_back(setupRow(r));
    out += (m ? ",\"" : "\"") + std::string(menus[m].name) + "\":" + list(items);
  }
  ScreenText info;
  if (!screenText(image, imageBytes, {EditionScreen::Kind::Information}, info, error))
    return false;
  EditionDocument infoDoc = info.document;
  out += "},\"info\":" + blocks(infoDoc) + "}";

  std::vector<EditionSection> contents = editionContents(image, imageBytes);
  out += ",\"sections\":[";
  std::string texts;
  auto screens = [&](const std::string& key, int section, int entry, int count) {
    texts += (texts.empty() ? "" : ",") + quoted(key) + ":[";
    for (int turn = 0; turn < count; ++turn) {
      EditionScreen screen{EditionScreen::Kind::Text, section, entry, turn};
      ScreenText text;
      if (!screenText(image, imageBytes, screen, text, error)) return false;
      texts += (turn ? "," : "") + blocks(text.document);
    }
    texts += "]";
    return true;
  };
  for (size_t s = 0; s < contents.size(); ++s) {
    const EditionSection& sec = contents[s];
    out += (s ? "," : "") + std::string("{\"name\":") + quoted(sec.address) + ",\"title\":" + quoted(sec.name);
    bool ok = true;
    if (sec.isList) {
      std::vector<std::string> names;
      for (size_t e = 0; e < sec.entries.size() && ok; ++e) {
        names.push_back(sec.entries[e].name);
        // Keys count entries from 1, screenText from 0: the first entry of "charts" has the key
        // "charts/1" and is asked for as entry 0.
        ok = screens(sec.address + "/" + std::to_string(e + 1), static_cast<int>(s), static_cast<int>(e), sec.entries[e].screens);
      }
      out += ",\"entries\":" + list(names);
    } else {
      ok = screens(sec.address, static_cast<int>(s), 0, sec.screens);
    }
    if (!ok) return false;
    out += "}";
  }
  out += "],\"texts\":{" + texts + "}";
  out += "}\n";

  return true;
}
