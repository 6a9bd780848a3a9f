// The setup screen's stored text-mode rows and its information page, from data/setup/:
// - setup_rows.txt: the 24 rows of setupRows, each a line "NN|text" (NN the row's index 00-23,
//   then up to 80 characters from column 0; trailing spaces don't count, shorter rows are blank to
//   the end). Between rows, blank lines and lines starting with '#' are comments.
// - info_page.txt: the 15 rows of the information page, up to 80 characters each (fewer rows are
//   padded with blank ones).
// The build adds the attributes: 01h on every cell of the title bar (row 0) and the two status
// lines (rows 21 and 22), 09h on every cell of the other rows and of the information page.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "content/diagnostics.h"

constexpr int kSetupRows = 24;
constexpr int kInfoRows = 15;
constexpr int kScreenColumns = 80;
constexpr uint8_t kBarAttribute = 0x01;
constexpr uint8_t kItemAttribute = 0x09;
// The card status line's cells that the setup screen fills with the port and IRQ digits.
constexpr int kCardStatusRow = 21;
constexpr int kDigitColumns[3] = {48, 60, 61};

bool parseSetupRows(const std::string& file, const std::string& content, std::vector<uint8_t>& bytes, Diagnostics& d);
bool parseInfoPage(const std::string& file, const std::string& content, std::vector<uint8_t>& bytes, Diagnostics& d);
