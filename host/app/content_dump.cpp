// --dump-content DIR: every piece of the load image as the exact bytes the program holds
// (TextStore.bin, PageFont.bin, ...), and beside them the same pieces as editable sources in the
// layout of data/ (indexed PNG pictures, the font, marker, palette and setup rows as text, the
// texts as UTF-8 pages), so that building an image from DIR gives the same image again. The
// charts come out as typed texts (texts/charts/entryN.txt): the votes they were counted from are
// not in the image.
#include "host/app/content_dump.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "magazine/load_image.h"
#include "content/cp437.h"
#include "content/issue/load_image_builder.h"
#include "content/pictures/pictures.h"
#include "content/pictures/png_file.h"
#include "content/text/text_places.h"
#include "host/files/files.h"

namespace {
using Palette = PngPalette;

bool writeFile(const std::string& path, const void* data, size_t bytes, std::string& error) {
  return files::writeWhole(path, data, bytes, error);
}

// Encodes in memory first, so a picture that cannot be encoded leaves no file behind. The
// encoder's message gets the path put in front; the comma expression then returns false.
bool writePicture(const std::string& path, int width, int height, const std::vector<uint8_t>& pixels,
                  const PngPalette& palette, std::string& error) {
  std::vector<uint8_t> png;
  if (!encodeIndexedPng(width, height, pixels, palette, png, error)) return error = path + ": " + error, false;
  return files::writeWhole(path, png.data(), png.size(), error);
}

// Makes missing parents too, and a folder that already exists is no error, so the same folder may
// be asked for twice.
bool makeFolder(const std::string& path, std::string& error) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (ec) return error = "cannot create the folder " + path + " (" + ec.message() + ")", false;
  return true;
}

bool writeText(const std::string& path, const std::string& text, std::string& error) {
  return writeFile(path, text.data(), text.size(), error);
}

// The 6-bit DAC value as 8 bits whose top six bits give it back.
uint8_t eightBits(uint8_t sixBits) { return static_cast<uint8_t>(sixBits << 2 | sixBits >> 4); }

// Reads 3 x entries bytes, in R, G, B order. A stored 63 becomes 255 and 32 becomes 130, whose top
// six bits are 32 again.
Palette paletteOf(const uint8_t* sixBit, int entries) {
  Palette p(static_cast<size_t>(entries));
  for (int i = 0; i < entries; ++i)
    for (int k = 0; k < 3; ++k) p[i][k] = eightBits(sixBit[3 * i + k]);
  return p;
}

// Code page 437 characters as UTF-8, trailing spaces dropped.
std::string utf8Line(const uint8_t* cells, int count, int stride) {
  // A stride of 2 steps over the attribute byte of text-mode cells; a stride of 1 reads plain
  // characters. Trimming by bytes cannot cut a character in half, since no multi-byte UTF-8
  // sequence contains the byte of a space.
  std::string line;
  for (int i = 0; i < count; ++i) line += utf8Of(cp437ToUnicode(cells[i * stride]));
  size_t end = line.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : line.substr(0, end + 1);
}

// A text's pages in the source format: each page without its trailing blank lines, "<<page>>"
// between pages.
// Test: ContentDump.DumpedTextsEqualTheirSourcesLineByLine
std::string textSource(const uint8_t* text, TextLayout layout, int pages) {
  // Pages have a fixed size in the store, so page p and line k are found by multiplication alone.
  std::string out;
  for (int p = 0; p < pages; ++p) {
    // The separator depends on the page number and not on the content, so a blank page still
    // counts: three pages always give two separators.
    if (p > 0) out += "<<page>>\n";
    std::vector<std::string> lines;
    for (int k = 0; k < kPageLines; ++k)
      lines.push_back(utf8Line(text + p * pageBytes(layout) + k * lineChars(layout), lineChars(layout), 1));
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    // Blank lines above the last filled one stay, because a line's place on the page is its place
    // in the file.
    for (const std::string& line : lines) out += line + "\n";
  }
  return out;
}

// Each stored glyph takes 144 bytes, 16 rows of 9 pixels, of which the first 8 are written. Row 2,
// column 3 of glyph 41h is at 144 x 65 + 9 x 2 + 3 = 9381. Only the value 15 counts as ink.
std::string fontSource(const uint8_t* font) {
  std::string out =
      "# The page font: 256 glyphs of 8 x 16 pixels in code page 437 order, '#' ink, '.' paper.\n"
      "# The build adds the ninth column: C0h-DFh repeat their eighth column there, all others\n"
      "# leave it blank. Written by --dump-content; see NOTICE for the font's licence.\n";
  for (int code = 0; code < 256; ++code) {
    char header[32];
    std::snprintf(header, sizeof header, "\nglyph %02Xh ", code);
    out += header;
    // These three codes have no visible character to show in the heading, so a word stands there.
    out += code == 0x00 || code == 0x20 || code == 0xFF ? "(blank)" : utf8Of(cp437ToUnicode(static_cast<uint8_t>(code)));
    out += "\n";
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 8; ++x) out += font[144 * code + 9 * y + x] == 15 ? '#' : '.';
      out += "\n";
    }
  }
  return out;
}

// One character per pixel: colour 0 is '#', 15 is 'W', and every other value becomes the same '.'.
std::string markerSource(const uint8_t* marker) {
  std::string out;
  for (int y = 0; y < kMarkerHeight; ++y) {
    for (int x = 0; x < kMarkerWidth; ++x) {
      uint8_t v = marker[kMarkerWidth * y + x];
      out += v == 0 ? '#' : v == 15 ? 'W' : '.';
    }
    out += "\n";
  }
  return out;
}

// The numbers go out as stored, without the widening to 8 bits that paletteOf does for the
// pictures.
std::string paletteSource(const uint8_t* palette) {
  std::string out = "# The magazine's 16 colours: colour, then R, G, B as 6-bit DAC values (0-63).\n";
  for (int c = 0; c < 16; ++c) {
    char line[32];
    std::snprintf(line, sizeof line, "%d %d %d %d\n", c, palette[3 * c], palette[3 * c + 1], palette[3 * c + 2]);
    out += line;
  }
  return out;
}

// A row is 160 bytes, 80 cells of two bytes, and only the first byte of each cell is written. A
// blank row leaves its prefix alone on the line, as in "07|".
std::string setupSource(const uint8_t* rows) {
  std::string out = "# The setup screen's 24 stored rows: \"NN|\" and the row's characters from column 0.\n";
  for (int r = 0; r < 24; ++r) {
    char prefix[8];
    std::snprintf(prefix, sizeof prefix, "%02d|", r);
    out += prefix + utf8Line(rows + 160 * r, 80, 2) + "\n";
  }
  return out;
}

// These rows carry no numbers, so their order is all that places them: blank rows still give an
// empty line, and the result always has 15 lines.
std::string infoSource(const uint8_t* rows) {
  std::string out;
  for (int r = 0; r < 15; ++r) out += utf8Line(rows + 160 * r, 80, 2) + "\n";
  return out;
}
}  // namespace

// Writes the pictures, font, marker, palette and screen rows as editable sources. It makes the
// folders it needs itself and does not ask whether dir is empty, so a caller that must not
// overwrite anything has to check first, as dumpContent does. The first failure ends it, and files
// written before that stay.
bool writeArtSources(const unsigned char* img, uint32_t bytes, const std::string& dir, std::string& error) {
  using namespace image;
  if (bytes < kImageBytes) return error = "the load image is too short", false;
  for (const char* sub : {"/pictures", "/labels", "/font", "/setup"})
    if (!makeFolder(dir + sub, error)) return false;
  auto at = [&](uint32_t offset) { return img + offset; };
  auto path = [&](const std::string& name) { return dir + "/" + name; };
  // Shared by the header, the background and, with one colour changed, the labels.
  Palette magazine = paletteOf(at(kMagazinePalette), 16);
  std::vector<uint8_t> header(static_cast<size_t>(kHeaderWidth) * kHeaderHeight);
  for (size_t i = 0; i < header.size(); ++i) {
    // The header is packed two pixels to a byte, the left one in the high half: 3Ah gives colours
    // 3 and 10.
    uint8_t pair = img[kHeaderPicture + i / 2];
    header[i] = i % 2 ? pair & 0x0F : pair >> 4;
  }
  if (!writePicture(path(kHeaderSource), kHeaderWidth, kHeaderHeight, header, magazine, error)) return false;
  std::vector<uint8_t> background(at(kBackgroundPicture), at(kBackgroundPicture) + kBackgroundPictureBytes);
  // One byte per pixel here, of which the low four bits are the index into the 16 colours; a
  // larger value would lie outside the palette.
  for (uint8_t& v : background) v &= 0x0F;
  if (!writePicture(path(kBackgroundSource), kBackgroundWidth, kBackgroundHeight, background, magazine, error))
    return false;
  // A copy, so that the other pictures keep their colour 2. Only the shown colour changes; the
  // pixels still hold index 2.
  Palette labelColours = magazine;
  labelColours[2] = {255, 0, 255};  // see-through, shown loudly in an editor
  for (int item = 0; item < 5; ++item) {
    std::vector<uint8_t> label(at(kLabel[item]), at(kLabel[item]) + labelBytes(item));
    for (uint8_t& v : label) v &= 0x0F;
    std::string file = std::string(kLabelsFolder) + "/" + kLabelSources[item].file;
    if (!writePicture(path(file), kLabelSources[item].widthPixels, kLabelHeight, label, labelColours, error))
      return false;
  }
  // This picture has a palette of 256 colours of its own, so its bytes are used whole, without the
  // mask.
  std::vector<uint8_t> opening(at(kOpeningPicture), at(kOpeningPicture) + kOpeningPictureBytes);
  if (!writePicture(path(kOpeningSource), kOpeningWidth, kOpeningHeight, opening, paletteOf(at(kOpeningPalette), 256),
                       error))
    return false;

  // The chain stops at the first file that fails, so error tells of that one.
  if (!writeText(path(kFontSource), fontSource(at(kPageFont)), error) ||
      !writeText(path(kListMarkerSource), markerSource(at(kListMarker)), error) ||
      !writeText(path(kMagazinePaletteSource), paletteSource(at(kMagazinePalette)), error) ||
      !writeText(path(kSetupRowsSource), setupSource(at(kSetupRows)), error) ||
      !writeText(path(kInfoPageSource), infoSource(at(kInfoRows)), error))
    return false;

  return true;
}

// Checks the image's size before touching the disk, then prepares the folder, and only then
// writes: first the raw pieces, then the art sources, then the texts. Any failure returns at once
// with error set and leaves the files written so far.
bool dumpContent(const unsigned char* img, uint32_t bytes, const std::string& dir, std::string& error) {
  using namespace image;
  if (bytes < kImageBytes) return error = "the load image is too short", false;
  // A maker's folder is never written over: a new or empty folder only, as for --new-issue.
  if (!files::prepareFolder(dir, true, "--dump-content", error)) return false;
  // writeArtSources asks for the first four again and finds them there; the text folders are made
  // only here.
  for (const char* sub : {"/pictures", "/labels", "/font", "/setup", "/texts/adverts", "/texts/messages",
                          "/texts/lists", "/texts/charts"})
    if (!makeFolder(dir + sub, error)) return false;
  auto at = [&](uint32_t offset) { return img + offset; };
  auto path = [&](const std::string& name) { return dir + "/" + name; };

  // One stretch of the image: the file it goes to, where it starts and how many bytes it has.
  struct Piece {
    const char* file;
    uint32_t offset, size;
  };
  const Piece pieces[] = {
      {"TextStore.bin", kTextStore, kTextStoreBytes},
      {"PageFont.bin", kPageFont, kPageFontBytes},
      {"HeaderPicture.bin", kHeaderPicture, kHeaderPictureBytes},
      {"BackgroundPicture.bin", kBackgroundPicture, kBackgroundPictureBytes},
      {"label0.bin", kLabel0, labelBytes(0)},
      {"label1.bin", kLabel1, labelBytes(1)},
      {"label2.bin", kLabel2, labelBytes(2)},
      {"label3.bin", kLabel3, labelBytes(3)},
      {"label4.bin", kLabel4, labelBytes(4)},
      {"ListMarker.bin", kListMarker, kListMarkerBytes},
      {"magazinePalette.bin", kMagazinePalette, kMagazinePaletteBytes},
      {"openingPicture.bin", kOpeningPicture, kOpeningPictureBytes},
      {"openingPalette.bin", kOpeningPalette, kOpeningPaletteBytes},
      {"setupRows.bin", kSetupRows, kSetupRowsBytes},
      {"infoRows.bin", kInfoRows, kInfoRowsBytes},
  };
  // These are plain copies without conversion: palettes stay 6-bit and the header picture stays
  // packed.
  for (const Piece& p : pieces)
    if (!writeFile(path(p.file), at(p.offset), p.size, error)) return false;

  if (!writeArtSources(img, bytes, dir, error)) return false;

  // Text offsets count from the start of the text store, not of the image, hence the added
  // kTextStore.
  for (const text_places::TextPlace& t : text_places::kTexts)
    if (!writeText(path(std::string("texts/") + t.source), textSource(at(kTextStore + t.offset), t.layout, t.pages), error))
      return false;
  // Each entry has its own number of pages, and all of them are read in the full-width layout.
  for (int e = 0; e < text_places::kChartsEntries; ++e) {
    std::string file = "texts/charts/entry" + std::to_string(e) + ".txt";
    if (!writeText(path(file), textSource(at(kTextStore + text_places::chartsEntryOffset(e)), TextLayout::Full,
                                          text_places::kChartsPages[e]),
                   error))
      return false;
  }
  return true;
}
