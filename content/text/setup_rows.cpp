/*
 * Turns the text sources of the setup screen and the information page into rows of
 * character/attribute byte pairs. Both parsers split the content into lines and pass each row
 * through encodeRow, which appends to the same byte vector. A bad line is reported and parsing
 * goes on, so one run can show several errors. Success means that d gained no errors during the
 * call, whatever it held before; after a failure the bytes may lack rows.
 */
#include "content/text/setup_rows.h"

#include <cctype>

#include "content/text/text_source.h"

namespace {
uint8_t attributeOf(int row) { return row == 0 || row == 21 || row == 22 ? kBarAttribute : kItemAttribute; }

// One row of character/attribute pairs; false (with the reason in the message) on a bad line.
bool encodeRow(const std::string& file, int lineNumber, const std::string& text, uint8_t attribute,
               std::vector<uint8_t>& bytes, Diagnostics& d) {
  std::string cells, why;
  bool ok = encodeTextLine(text, kScreenColumns, cells, why);
  if (!ok) {
    d.error(file, lineNumber, why);
    // A refused line still fills its row with blanks, so that the rows after it keep their
    // offsets.
    cells.assign(kScreenColumns, ' ');
  }
  for (char c : cells) {
    bytes.push_back(static_cast<uint8_t>(c));
    bytes.push_back(attribute);
  }
  return ok;
}
}  // namespace

bool parseSetupRows(const std::string& file, const std::string& content, std::vector<uint8_t>& bytes, Diagnostics& d) {
  size_t errorsBefore = d.errors.size();
  std::vector<std::string> lines = splitLines(content);
  bytes.clear();
  int next = 0;
  for (size_t n = 0; n < lines.size(); ++n) {
    const std::string& line = lines[n];
    int lineNumber = static_cast<int>(n) + 1;
    if (line.find_first_not_of(' ') == std::string::npos || line[0] == '#') continue;
    bool numbered = line.size() >= 3 && line[2] == '|' && std::isdigit(static_cast<unsigned char>(line[0])) &&
                    std::isdigit(static_cast<unsigned char>(line[1]));
    if (!numbered) {
      d.error(file, lineNumber, "expected a row \"NN|text\" (NN the row's index, 00 to 23)");
      continue;
    }
    int row = (line[0] - '0') * 10 + (line[1] - '0');
    // A refused row does not advance next, so one gap is reported again on the rows after it: with
    // 00, 02, 03 both 02 and 03 are told that row 1 comes next.
    if (row != next) {
      d.error(file, lineNumber, "row " + std::to_string(row) + " out of order; row " + std::to_string(next) + " comes next");
      continue;
    }
    if (++next > kSetupRows) {
      d.error(file, lineNumber, "the setup screen has 24 stored rows, 00 to 23");
      continue;
    }
    encodeRow(file, lineNumber, line.substr(3), attributeOf(row), bytes, d);
    // Accepted rows have no gaps, so this one starts at row * 160, and each column takes two
    // bytes, the character first: column 10 of row 2 is at 320 + 20 = 340.
    if (row == kCardStatusRow)
      for (int c : kDigitColumns)
        if (bytes[static_cast<size_t>(row) * 160 + 2 * c] != ' ')
          d.error(file, lineNumber, "column " + std::to_string(c) +
                                        " must be blank: the setup screen writes the port and IRQ digits there");
  }
  if (next < kSetupRows) d.error(file, 0, "has " + std::to_string(next) + " rows; the setup screen has 24, 00 to 23");
  return d.errors.size() == errorsBefore;
}

bool parseInfoPage(const std::string& file, const std::string& content, std::vector<uint8_t>& bytes, Diagnostics& d) {
  size_t errorsBefore = d.errors.size();
  std::vector<std::string> lines = splitLines(content);
  bytes.clear();
  if (lines.size() > kInfoRows)
    d.error(file, kInfoRows + 1, "the information page has 15 rows; this file has " + std::to_string(lines.size()));
  // Lines are taken as they stand, with no row numbers or "#" comments. A short file is filled up
  // with blank rows without an error; lines past the last row are not encoded.
  for (int row = 0; row < kInfoRows; ++row)
    encodeRow(file, row + 1, row < static_cast<int>(lines.size()) ? lines[row] : "", kItemAttribute, bytes, d);
  return d.errors.size() == errorsBefore;
}
