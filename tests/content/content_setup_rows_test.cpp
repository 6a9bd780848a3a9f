// The setup screen's stored rows and information page: the built rows read exactly as the setup
// screen expects them (texts at their columns, attributes, the blank digit cells), and a faulty
// source is named with file and line.
#include <gtest/gtest.h>

#include <string>

#include "magazine/load_image.h"
#include "content/cp437.h"
#include "content/text/setup_rows.h"

namespace {
// A row is 80 cells of two bytes, the character and then its attribute, so rows are 160 bytes
// apart and column c starts at byte 2 * c.
const uint8_t* row(int index) { return kLoadImage + image::kSetupRows + 160 * index; }
char cell(const uint8_t* r, int column) { return static_cast<char>(r[2 * column]); }
std::string text(const uint8_t* r, int column, int count) {
  std::string s;
  for (int c = column; c < column + count; ++c) s += cell(r, c);
  return s;
}
// Both ends are included. B0h is the light shade character of code page 437.
bool isBar(const uint8_t* r, int from, int to) {
  for (int c = from; c <= to; ++c)
    if (r[2 * c] != 0xB0) return false;
  return true;
}

std::string firstError(const std::string& source) {
  Diagnostics d;
  std::vector<uint8_t> bytes;
  parseSetupRows("setup_rows.txt", source, bytes, d);
  return d.errors.empty() ? "" : d.errors.front();
}

// There is no comment line, so row r stands on line r + 1. The fault cases below rely on this for
// their line numbers.
std::string validSource() {
  std::string s;
  for (int r = 0; r < 24; ++r) s += (r < 10 ? "0" : "") + std::to_string(r) + "|row\n";
  return s;
}
}  // namespace

TEST(ContentSetupRows, EachItemRowHoldsItsTextAtItsColumn) {
  const struct {
    int index;
    const char* text;
    int column;
  } items[] = {
      {1, "Start the mag", 32}, {2, "Sound setup", 33}, {3, "Exit!", 36},      {4, "GUS", 37},
      {5, "No sound", 34},      {6, "Port 210h", 34},   {7, "Port 220h", 34},  {8, "Port 230h", 34},
      {9, "Port 240h", 34},     {10, "Port 250h", 34},  {11, "Port 260h", 34}, {12, "IRQ 2", 36},
      {13, "IRQ 3", 36},        {14, "IRQ 5", 36},      {15, "IRQ 7", 36},     {16, "IRQ 11", 36},
      {17, "IRQ 12", 36},       {18, "IRQ 15", 36},     {19, "Ooops, wrong button", 29},
      {20, "Quit!", 36},        {23, "Read info", 34},
  };
  for (const auto& item : items) {
    const uint8_t* r = row(item.index);
    // The length comes from the expected text, so the loop below can demand a blank in every cell
    // outside it. A longer text or one shifted by a column therefore fails.
    int length = static_cast<int>(std::string(item.text).size());
    EXPECT_EQ(text(r, item.column, length), item.text) << "row " << item.index;
    for (int c = 0; c < 80; ++c) {
      // The attribute is checked over all 80 cells, the blank ones included.
      EXPECT_EQ(r[2 * c + 1], 0x09) << "row " << item.index << " column " << c;
      if (c < item.column || c >= item.column + length) {
        EXPECT_EQ(cell(r, c), ' ') << "row " << item.index << " column " << c;
      }
    }
  }
}

TEST(ContentSetupRows, TitleBarAndStatusLinesAreLightShadeBars) {
  const uint8_t* title = row(0);
  // The bar, the 11 letters from column 33 and the second bar from column 44 together cover the
  // row without a gap.
  EXPECT_TRUE(isBar(title, 0, 32));
  EXPECT_TRUE(isBar(title, 44, 79));
  std::string name = text(title, 33, 11);
  EXPECT_EQ(name, "LUMEN DRIFT");

  const uint8_t* card = row(21);
  EXPECT_TRUE(isBar(card, 0, 17));
  EXPECT_TRUE(isBar(card, 63, 79));
  // The text is 30 characters long and ends with the first digit of the port at column 47, so the
  // blank that follows is the port's second digit. With a 4 there the row reads "port 240h and
  // IRQ".
  EXPECT_EQ(text(card, 18, 30), "Gravis UltraSound using port 2");
  EXPECT_EQ(cell(card, 48), ' ') << "the port digit's cell";
  EXPECT_EQ(text(card, 49, 11), "0h and IRQ ");
  EXPECT_EQ(text(card, 60, 3), "   ") << "two IRQ digit cells and one blank";

  const uint8_t* none = row(22);
  // The 20 characters from column 30 end at column 49, so the two bars meet the text directly.
  EXPECT_TRUE(isBar(none, 0, 29));
  EXPECT_TRUE(isBar(none, 50, 79));
  EXPECT_EQ(text(none, 30, 20), "No Gravis UltraSound");
  for (int r : {0, 21, 22})
    for (int c = 0; c < 80; ++c) EXPECT_EQ(row(r)[2 * c + 1], 0x01) << "row " << r << " column " << c;
}

TEST(ContentSetupRows, TheInformationPageTellsKeysAndSoundSetup) {
  std::string page;
  for (int r = 0; r < 15; ++r) {
    const uint8_t* cells = kLoadImage + image::kInfoRows + 160 * r;
    for (int c = 0; c < 80; ++c) {
      EXPECT_EQ(cells[2 * c + 1], 0x09);
      // The cells hold code page 437 and are turned into UTF-8, so the page can be searched with
      // ordinary string literals.
      page += utf8Of(cp437ToUnicode(cells[2 * c]));
    }
    // The line break after each row means that a text searched for below has to stand whole within
    // one row.
    page += "\n";
  }
  for (const char* needed : {"Up/Down", "Left/Right", "Enter/Space", "Esc", "ULTRASND=220,1,1,11,7",
                             "Sound setup -> GUS -> port -> IRQ", "No sound"})
    EXPECT_NE(page.find(needed), std::string::npos) << needed;
}

TEST(ContentSetupRows, FaultsAreNamedWithFileAndLine) {
  std::string digit = validSource();
  digit.replace(digit.find("21|row"), 6, "21|" + std::string(48, ' ') + "4");
  std::string wide = validSource();
  // One character more than the row's 80 cells, the shortest line that must be refused.
  wide.replace(wide.find("05|row"), 6, "05|" + std::string(81, 'x'));
  std::string order = validSource();
  order.replace(order.find("03|row"), 6, "04|row");
  // The source ends before row 20 and keeps rows 00 to 19, all of them good. The fault belongs to
  // no single line, so its message gives only the file and the count.
  std::string shortSource = validSource().substr(0, validSource().find("20|"));
  EXPECT_EQ(firstError(validSource()), "");
  EXPECT_EQ(firstError(digit),
            "setup_rows.txt:22: column 48 must be blank: the setup screen writes the port and IRQ digits there");
  EXPECT_EQ(firstError(wide), "setup_rows.txt:6: line is 81 characters long; a row allows 80");
  EXPECT_EQ(firstError(order), "setup_rows.txt:4: row 4 out of order; row 3 comes next");
  EXPECT_EQ(firstError(shortSource), "setup_rows.txt: has 20 rows; the setup screen has 24, 00 to 23");
  EXPECT_EQ(firstError("# a comment\nrow one\n"), "setup_rows.txt:2: expected a row \"NN|text\" (NN the row's index, 00 to 23)");

  Diagnostics d;
  std::vector<uint8_t> bytes;
  std::string sixteen;
  for (int r = 0; r < 16; ++r) sixteen += "line\n";
  EXPECT_FALSE(parseInfoPage("info_page.txt", sixteen, bytes, d));
  EXPECT_EQ(d.errors.at(0), "info_page.txt:16: the information page has 15 rows; this file has 16");
}
