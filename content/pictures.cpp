/*
 * Checks decoded pictures and two small text tables and turns them into plain byte vectors. A
 * picture converter compares the size first, then the colour indices, and writes its output only
 * after both pass, so a refused picture leaves the caller's vector as it was. The two text parsers
 * clear their output at once, go on after a bad line to collect more errors and may leave a
 * partial result, so their bytes count only when they return true. They judge success by whether
 * the shared Diagnostics gained errors during the call.
 */
#include "content/pictures.h"

#include <sstream>

#include "content/text_source.h"

namespace {
std::string dimensions(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

bool checkSize(const std::string& file, const IndexedPicture& p, int width, int height, const std::string& what,
               Diagnostics& d) {
  if (p.width == width && p.height == height) return true;
  d.error(file, 0, "is " + dimensions(p.width, p.height) + " pixels; " + what + " is " + dimensions(width, height));
  return false;
}

// Every pixel's index must satisfy `allowed`; one message names the first offender and the count.
template <typename Allowed>
bool checkColours(const std::string& file, const IndexedPicture& p, Allowed allowed, const std::string& rule,
                  Diagnostics& d) {
  // first is set only when bad goes from 0 to 1, so it keeps the earliest offender while bad
  // counts on to the total.
  size_t bad = 0, first = 0;
  for (size_t i = 0; i < p.pixels.size(); ++i)
    if (!allowed(p.pixels[i]) && bad++ == 0) first = i;
  if (bad == 0) return true;
  // Pixels lie row by row, so in a picture 640 wide offender 1285 is at x 5, y 2. The division
  // needs a width above 0, which the callers ensure by running checkSize first.
  int x = static_cast<int>(first % static_cast<size_t>(p.width)), y = static_cast<int>(first / static_cast<size_t>(p.width));
  d.error(file, 0, "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") has colour " +
                       std::to_string(p.pixels[first]) + "; " + rule + " (" + std::to_string(bad) +
                       (bad == 1 ? " pixel is" : " pixels are") + " outside)");
  return false;
}
}  // namespace

bool convertHeaderPicture(const std::string& file, const IndexedPicture& p, std::vector<uint8_t>& bytes, Diagnostics& d) {
  if (!checkSize(file, p, kHeaderWidth, kHeaderHeight, "the header picture", d)) return false;
  if (!checkColours(file, p, [](uint8_t c) { return c <= 9; }, "the header picture uses colours 0-9", d)) return false;
  bytes.assign(static_cast<size_t>(kHeaderWidth / 2) * kHeaderHeight, 0);
  // Two neighbouring pixels share a byte: colours 3 and 9 give 39h. The 0-9 check above keeps each
  // within its four bits, and the even width keeps a row from sharing a byte with the next.
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<uint8_t>(p.pixels[2 * i] << 4 | p.pixels[2 * i + 1]);
  return true;
}

bool convertBackgroundPicture(const std::string& file, const IndexedPicture& p, std::vector<uint8_t>& bytes,
                              Diagnostics& d) {
  if (!checkSize(file, p, kBackgroundWidth, kBackgroundHeight, "the background picture", d)) return false;
  if (!checkColours(file, p, [](uint8_t c) { return c >= 10 && c <= 14; }, "the background picture uses colours 10-14", d))
    return false;
  bytes = p.pixels;
  return true;
}

bool convertLabel(const std::string& file, const IndexedPicture& p, int widthPixels, std::vector<uint8_t>& bytes,
                  Diagnostics& d) {
  if (!checkSize(file, p, widthPixels, kLabelHeight, "this item label", d)) return false;
  if (!checkColours(file, p, [](uint8_t c) { return c == 0 || c == 2 || c == 15; },
                    "a label uses colours 0 (outline), 15 (face) and 2 (see-through)", d))
    return false;
  bytes = p.pixels;
  return true;
}

bool convertOpeningPicture(const std::string& file, const IndexedPicture& p, std::vector<uint8_t>& pixels,
                           std::vector<uint8_t>& palette, Diagnostics& d) {
  if (!checkSize(file, p, kOpeningWidth, kOpeningHeight, "the opening picture", d)) return false;
  size_t entries = p.palette.size();
  if (!checkColours(file, p, [entries](uint8_t c) { return c < entries; },
                    "the PNG's palette has only " + std::to_string(entries) + " entries", d))
    return false;
  pixels = p.pixels;
  // The palette has a fixed 256 x 3 bytes, and entries the PNG lacks stay 0. A component of 255
  // becomes 63, one of 130 becomes 32.
  palette.assign(768, 0);
  for (size_t i = 0; i < entries && i < 256; ++i)
    for (int k = 0; k < 3; ++k) palette[3 * i + k] = static_cast<uint8_t>(p.palette[i][k] >> 2);
  return true;
}

bool parseListMarker(const std::string& file, const std::string& content, std::vector<uint8_t>& bytes, Diagnostics& d) {
  size_t errorsBefore = d.errors.size();
  std::vector<std::string> lines = splitLines(content);
  bytes.clear();
  int rows = 0;
  for (size_t n = 0; n < lines.size(); ++n) {
    const std::string& line = lines[n];
    int lineNumber = static_cast<int>(n) + 1;
    if (line.empty()) continue;
    // Rows are counted before their characters are checked, so a malformed row still takes its
    // place and does not also bring up the message about missing rows.
    if (++rows > kMarkerHeight) {
      d.error(file, lineNumber, "the marker has 15 rows");
      break;
    }
    if (line.size() != kMarkerWidth || line.find_first_not_of(".#W") != std::string::npos) {
      d.error(file, lineNumber, "a marker row is 32 characters of '.' (see-through), '#' (outline) and 'W' (fill)");
      continue;
    }
    for (char c : line) bytes.push_back(c == '.' ? 4 : c == '#' ? 0 : 15);
  }
  if (rows < kMarkerHeight) d.error(file, 0, "has " + std::to_string(rows) + " rows; the marker has 15");
  return d.errors.size() == errorsBefore;
}

bool parseMagazinePalette(const std::string& file, const std::string& content, std::vector<uint8_t>& bytes,
                          Diagnostics& d) {
  size_t errorsBefore = d.errors.size();
  std::vector<std::string> lines = splitLines(content);
  bytes.clear();
  int next = 0;
  for (size_t n = 0; n < lines.size(); ++n) {
    const std::string& line = lines[n];
    int lineNumber = static_cast<int>(n) + 1;
    if (line.find_first_not_of(' ') == std::string::npos || line[0] == '#') continue;
    std::istringstream in(line);
    int colour = -1, rgb[3] = {-1, -1, -1};
    std::string rest;
    // Reading into rest succeeds only when something follows the fourth number, and that must
    // start with '#': "3 63 0 0 # red" passes, "3 63 0 0 7" does not.
    if (!(in >> colour >> rgb[0] >> rgb[1] >> rgb[2]) || (in >> rest && rest[0] != '#')) {
      d.error(file, lineNumber, "expected \"colour R G B\", four numbers");
      continue;
    }
    if (colour != next) {
      d.error(file, lineNumber, "colour " + std::to_string(colour) + " out of order; colour " + std::to_string(next) + " comes next");
      continue;
    }
    ++next;
    for (int v : rgb)
      if (v < 0 || v > 63) d.error(file, lineNumber, "component " + std::to_string(v) + " is not a 6-bit value (0-63)");
    if (next > 16) d.error(file, lineNumber, "the palette has 16 colours, 0 to 15");
    for (int v : rgb) bytes.push_back(static_cast<uint8_t>(v));
  }
  if (next < 16) d.error(file, 0, "has " + std::to_string(next) + " colours; the palette has 16, 0 to 15");
  return d.errors.size() == errorsBefore;
}
