// The text sources of the magazine (data/texts/**): UTF-8 files of pages of up to 20 lines, a line
// that reads exactly "<<page>>" between two pages, turned into the text store's fixed-width lines
// of code page 437 characters (33 on a column page, 68 on a full page).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "content/diagnostics.h"
#include "content/source_text.h"
#include "content/text/text_places.h"

constexpr char kPageBreak[] = "<<page>>";

// A text in the store's form and, for every line of it, the source line it came from (0 where
// the build padded a short page).
struct StoreText {
  std::string bytes;
  std::vector<int> sourceLine;
};


// One UTF-8 line in code page 437, padded with spaces to `width` characters. Trailing spaces do
// not count towards the width. On failure `why` says what is wrong (and at which column).
bool encodeTextLine(const std::string& utf8, int width, std::string& cp437, std::string& why);

// Parses a text source that must have exactly `pages` pages of `layout`. Errors name `file` and
// the line; returns whether there were none.
bool parseTextSource(const std::string& file, const std::string& content, TextLayout layout, int pages,
                     StoreText& text, Diagnostics& d);

// The same checks for pages given as lists of lines (the counted charts); `where` names them in
// messages, e.g. "charts entry 3".
bool encodeTextPages(const std::string& where, const std::vector<std::vector<std::string>>& pages, TextLayout layout,
                     int expectedPages, StoreText& text, Diagnostics& d);

// Pages of the right layout that say plainly that the text named `name` is not written yet.
StoreText standInPages(const std::string& name, TextLayout layout, int pages);

// A list page of the right layout whose entry lines name stand-in entries.
StoreText standInListPage(const std::string& name, int firstLine, int entries);

// A list page's entry lines (first .. first + count - 1) must keep the list markers' columns
// (16-19 and 48-52) blank and name an entry between them.
constexpr int kMarkerColumns[2][2] = {{16, 19}, {48, 52}};
void checkListPage(const std::string& file, const StoreText& page, int firstLine, int count, Diagnostics& d);
