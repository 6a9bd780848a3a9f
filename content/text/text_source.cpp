#include "content/text/text_source.h"

#include <cstdio>

#include "content/cp437.h"

namespace {
std::string codePointName(char32_t u) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(u));
  return buf;
}

std::string withoutTrailingSpaces(const std::string& s) {
  size_t end = s.size();
  while (end > 0 && s[end - 1] == ' ') --end;
  return s.substr(0, end);
}

void pad(StoreText& text, TextLayout layout, int lines) {
  for (int i = 0; i < lines; ++i) {
    text.bytes.append(static_cast<size_t>(lineChars(layout)), ' ');
    text.sourceLine.push_back(0);
  }
}
}  // namespace

// Columns count characters from 1, not bytes. On failure cp437 may hold the characters converted
// so far, so callers must blank it before using it.
bool encodeTextLine(const std::string& utf8, int width, std::string& cp437, std::string& why) {
  std::string line = withoutTrailingSpaces(utf8);
  cp437.clear();
  size_t i = 0;
  int column = 0;
  while (i < line.size()) {
    ++column;
    int64_t u = decodeUtf8(line, i);
    if (u < 0) {
      why = "column " + std::to_string(column) + ": not valid UTF-8";
      return false;
    }
    // Tested before the control characters, which would catch a tab too but with a less helpful
    // message.
    if (u == '\t') {
      why = "column " + std::to_string(column) + ": a tab; use spaces";
      return false;
    }
    if (u < 0x20 || u == 0x7F) {
      why = "column " + std::to_string(column) + ": control character " + codePointName(static_cast<char32_t>(u));
      return false;
    }
    int c = unicodeToCp437(static_cast<char32_t>(u));
    if (c < 0) {
      why = "column " + std::to_string(column) + ": '" + utf8Of(static_cast<char32_t>(u)) + "' (" +
            codePointName(static_cast<char32_t>(u)) + ") has no code page 437 form; use ' \" - ... instead";
      return false;
    }
    cp437.push_back(static_cast<char>(c));
  }
  // Checked after the loop so that the message can give the full length, and before the padding,
  // where a negative width - column would turn into a huge size_t.
  if (column > width) {
    why = "line is " + std::to_string(column) + " characters long; " +
          (width == lineChars(TextLayout::Column) ? "a column page"
           : width == lineChars(TextLayout::Full)  ? "a full page"
                                                   : "a row") + " allows " + std::to_string(width);
    return false;
  }
  cp437.append(static_cast<size_t>(width - column), ' ');
  return true;
}

// Leaves 20 lines for each of the expected pages in text even on errors, so that the caller can
// place it at a fixed offset. The count starts at page 1, so a file without a break, even an empty
// one, has one page.
bool parseTextSource(const std::string& file, const std::string& content, TextLayout layout, int pages,
                     StoreText& text, Diagnostics& d) {
  size_t errorsBefore = d.errors.size();
  text = {};
  std::vector<std::string> lines = splitLines(content);
  int pagesSeen = 1;
  int pageLines = 0;
  int firstPageTooMany = 0;  // the line of the break that begins the first page past the last
  for (size_t n = 0; n < lines.size(); ++n) {
    int lineNumber = static_cast<int>(n) + 1;
    if (withoutTrailingSpaces(lines[n]) == kPageBreak) {
      if (pagesSeen <= pages) pad(text, layout, kPageLines - pageLines);
      ++pagesSeen;
      if (pagesSeen == pages + 1) firstPageTooMany = lineNumber;
      pageLines = 0;
      continue;
    }
    ++pageLines;
    // Testing for equality gives one error per page, however many lines are too many.
    if (pageLines == kPageLines + 1)
      d.error(file, lineNumber, "page " + std::to_string(pagesSeen) + " has more than 20 lines");
    std::string encoded, why;
    if (!encodeTextLine(lines[n], lineChars(layout), encoded, why)) {
      d.error(file, lineNumber, why);
      encoded.assign(static_cast<size_t>(lineChars(layout)), ' ');
    }
    if (pageLines <= kPageLines && pagesSeen <= pages) {
      text.bytes += encoded;
      text.sourceLine.push_back(lineNumber);
    }
  }
  if (pagesSeen <= pages) pad(text, layout, kPageLines - pageLines);
  // Extra pages are reported at the break that opens the first of them: with 4 pages allowed, the
  // fourth break. Missing pages have no such line, hence 0.
  if (pagesSeen != pages)
    d.error(file, pagesSeen > pages ? firstPageTooMany : 0, "has " + std::to_string(pagesSeen) + (pagesSeen == 1 ? " page" : " pages") + "; it must have exactly " + std::to_string(pages) +
                         " (pages are separated by a line reading " + kPageBreak + ")");
  while (static_cast<int>(text.sourceLine.size()) < pages * kPageLines) pad(text, layout, 1);
  return d.errors.size() == errorsBefore;
}

// Surplus pages and lines are reported and left out, missing ones become blank, so text has its
// full size whatever comes in.
bool encodeTextPages(const std::string& where, const std::vector<std::vector<std::string>>& pages, TextLayout layout,
                     int expectedPages, StoreText& text, Diagnostics& d) {
  size_t errorsBefore = d.errors.size();
  text = {};
  if (static_cast<int>(pages.size()) != expectedPages)
    d.error(where, 0, "has " + std::to_string(pages.size()) + (pages.size() == 1 ? " page" : " pages") + "; it must have exactly " +
                          std::to_string(expectedPages));
  for (int p = 0; p < expectedPages; ++p) {
    const std::vector<std::string> none;
    const std::vector<std::string>& page = p < static_cast<int>(pages.size()) ? pages[p] : none;
    std::string pageName = where + " page " + std::to_string(p + 1);
    if (page.size() > kPageLines) d.error(pageName, 0, "has " + std::to_string(page.size()) + " lines; a page has 20");
    for (int k = 0; k < kPageLines; ++k) {
      std::string encoded, why;
      if (k < static_cast<int>(page.size()) && !encodeTextLine(page[k], lineChars(layout), encoded, why)) {
        d.error(pageName + " line " + std::to_string(k + 1), 0, why);
        // Drops what was converted before the error; otherwise the resize below would keep the
        // start of the bad line.
        encoded.clear();
      }
      encoded.resize(static_cast<size_t>(lineChars(layout)), ' ');
      text.bytes += encoded;
      text.sourceLine.push_back(0);
    }
  }
  return d.errors.size() == errorsBefore;
}

// Skips encodeTextLine, so name must be plain ASCII to take one byte per column; the resize cuts
// off what is too long.
StoreText standInPages(const std::string& name, TextLayout layout, int pages) {
  StoreText text;
  for (int p = 0; p < pages; ++p) {
    std::vector<std::string> page = {
        "*** STAND-IN PAGE ***", "", name, "is not written yet.", "",
        "page " + std::to_string(p + 1) + " of " + std::to_string(pages)};
    for (int k = 0; k < kPageLines; ++k) {
      std::string line = k < static_cast<int>(page.size()) ? page[k] : "";
      line.resize(static_cast<size_t>(lineChars(layout)), ' ');
      text.bytes += line;
      text.sourceLine.push_back(0);
    }
  }
  return text;
}

StoreText standInListPage(const std::string& name, int firstLine, int entries) {
  StoreText text;
  for (int k = 0; k < kPageLines; ++k) {
    std::string line;
    if (k == 0) line = "*** STAND-IN LIST PAGE: " + name + " is not written yet ***";
    if (k >= firstLine && k < firstLine + entries) line = std::string(21, ' ') + "Entry " + std::to_string(k - firstLine + 1);
    line.resize(static_cast<size_t>(lineChars(TextLayout::Full)), ' ');
    text.bytes += line;
    text.sourceLine.push_back(0);
  }
  return text;
}

void checkListPage(const std::string& file, const StoreText& page, int firstLine, int count, Diagnostics& d) {
  const int width = lineChars(TextLayout::Full);
  for (int k = firstLine; k < firstLine + count; ++k) {
    size_t at = static_cast<size_t>(k) * width;
    // Stops at an entry line that the page doesn't hold in full, before its bytes are read past
    // the end.
    if (at + width > page.bytes.size()) return;
    int source = page.sourceLine[k];
    std::string where = "list line " + std::to_string(k) + " (entry " + std::to_string(k - firstLine) + ")";
    for (const auto& cover : kMarkerColumns) {
      int c = cover[0];
      while (c <= cover[1] && page.bytes[at + c] == ' ') ++c;
      if (c <= cover[1])
        d.error(file, source, where + ": column " + std::to_string(c) +
                                  " lies under the list marker; keep the entry name within columns 21-47");
    }
    bool named = false;
    for (int c = kMarkerColumns[0][1] + 1; c < kMarkerColumns[1][0]; ++c) named |= page.bytes[at + c] != ' ';
    if (!named) d.error(file, source, where + ": no entry name between the markers (columns 21-47)");
  }
}
