// The pictures' sources: indexed PNG files read as their palette indices, and each picture's size
// and colours checked with a message naming the file.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "content/pictures.h"

namespace {
const std::string kFixtures = QUOVEL_SOURCE_DIR "/tests/fixtures/content/";

// A picture of one colour with sixteen black palette entries, so that colours 0 to 15 all have an
// entry and a test can spoil just the pixels or the size it is about.
IndexedPicture filled(int width, int height, uint8_t colour) {
  IndexedPicture p;
  p.width = width;
  p.height = height;
  p.pixels.assign(static_cast<size_t>(width) * height, colour);
  p.palette.assign(16, {0, 0, 0});
  return p;
}

// Gives "" when nothing was reported, so that a missing error shows as a failed comparison;
// front() on an empty vector would be undefined.
std::string firstError(const Diagnostics& d) { return d.errors.empty() ? "" : d.errors.front(); }
}  // namespace

TEST(ContentPictures, IndexedPngKeepsTheIndicesAtAnyBitDepth) {
  IndexedPicture p;
  std::string error;
  ASSERT_TRUE(readIndexedPng(kFixtures + "indexed_4bit_5x3.png", p, error)) << error;
  EXPECT_EQ(p.width, 5);
  EXPECT_EQ(p.height, 3);
  ASSERT_EQ(p.pixels.size(), 15u);
  // Each pixel's index equals its position. PNG rows start on a byte boundary, and five 4-bit
  // pixels take 20 bits, so a reader that forgot the padding would shift the second and third
  // rows.
  for (int i = 0; i < 15; ++i) EXPECT_EQ(p.pixels[i], i);
  ASSERT_EQ(p.palette.size(), 15u);
  EXPECT_EQ(p.palette[2], (std::array<uint8_t, 3>{32, 223, 16}));
}

TEST(ContentPictures, FilesThatAreNotIndexedPngsAreRefused) {
  const struct {
    const char* file;
    const char* message;
  } cases[] = {
      {"truecolour_2x2.png", ": not an indexed (palette) PNG; save it with a palette of colour indices"},
      {"not_a_picture.png", ": not a PNG file"},
      {"no_such_file.png", ": cannot be read"},
  };
  for (const auto& c : cases) {
    IndexedPicture p;
    std::string error;
    EXPECT_FALSE(readIndexedPng(kFixtures + c.file, p, error));
    EXPECT_EQ(error, kFixtures + c.file + c.message);
    // A refused file must leave no pixels behind that a caller could mistake for a picture.
    EXPECT_TRUE(p.pixels.empty());
  }
}

TEST(ContentPictures, AnIndexPastThePngsPaletteIsNamed) {
  IndexedPicture p;
  std::string error;
  // Reading succeeds although index 5 has no palette entry: the reader hands on indices as stored,
  // and the conversion is what compares them with the palette.
  ASSERT_TRUE(readIndexedPng(kFixtures + "index_past_palette_3x1.png", p, error)) << error;
  ASSERT_EQ(p.pixels, (std::vector<uint8_t>{0, 1, 5}));
  p.width = 320;  // the size check comes first; only the colours are under test
  p.height = 99;
  // Growing the vector keeps 0, 1, 5 at the front and pads with 0, a valid index, so exactly one
  // pixel, at (2, 0), stays outside the two entries.
  p.pixels.resize(320 * 99, 0);
  Diagnostics d;
  std::vector<uint8_t> pixels, palette;
  EXPECT_FALSE(convertOpeningPicture("opening.png", p, pixels, palette, d));
  EXPECT_EQ(firstError(d), "opening.png: pixel (2, 0) has colour 5; the PNG's palette has only 2 entries (1 pixel is outside)");
}

TEST(ContentPictures, WrongSizesAreNamed) {
  using Convert = std::function<bool(const IndexedPicture&, Diagnostics&)>;
  // The converters below write into these by reference, so they are declared ahead of the table.
  // Their contents are not looked at.
  std::vector<uint8_t> bytes, palette;
  // Each picture is filled with a colour its converter accepts, such as 10 for the background, so
  // that its size is the only thing wrong. The lambdas bring converters with different parameters
  // to one signature.
  const struct {
    const char* what;
    IndexedPicture picture;
    Convert convert;
    std::string message;
  } cases[] = {
      {"header", filled(600, 130, 0), [&](auto& p, auto& d) { return convertHeaderPicture("h.png", p, bytes, d); },
       "h.png: is 600x130 pixels; the header picture is 640x130"},
      {"background", filled(320, 200, 10),
       [&](auto& p, auto& d) { return convertBackgroundPicture("h.png", p, bytes, d); },
       "h.png: is 320x200 pixels; the background picture is 320x340"},
      {"label", filled(184, 23, 0), [&](auto& p, auto& d) { return convertLabel("h.png", p, 136, bytes, d); },
       "h.png: is 184x23 pixels; this item label is 136x24"},
      {"opening", filled(320, 100, 0),
       [&](auto& p, auto& d) { return convertOpeningPicture("h.png", p, bytes, palette, d); },
       "h.png: is 320x100 pixels; the opening picture is 320x99"},
  };
  for (const auto& c : cases) {
    Diagnostics d;
    EXPECT_FALSE(c.convert(c.picture, d)) << c.what;
    EXPECT_EQ(firstError(d), c.message) << c.what;
  }
}

TEST(ContentPictures, ColoursOutsideAPicturesRangeAreNamed) {
  IndexedPicture header = filled(640, 130, 9);
  // Index 640 * 7 + 12 is pixel (12, 7), and the next line spoils (0, 8). The message must name
  // the first in row order and count both, while the fill of 9 shows that the top of the range is
  // accepted.
  header.pixels[640 * 7 + 12] = 10;
  header.pixels[640 * 8] = 15;
  IndexedPicture background = filled(320, 340, 14);
  // The very last pixel, one colour below the range of 10-14: a scan that stopped early would miss
  // it.
  background.pixels[320 * 339 + 319] = 9;
  IndexedPicture label = filled(184, 24, 2);
  // A label's colours are a set, not a range: 14 lies between 2 and 15, so a check of lowest and
  // highest alone would let it through.
  label.pixels[5] = 14;
  Diagnostics d;
  std::vector<uint8_t> bytes;
  EXPECT_FALSE(convertHeaderPicture("header.png", header, bytes, d));
  EXPECT_FALSE(convertBackgroundPicture("background.png", background, bytes, d));
  EXPECT_FALSE(convertLabel("editorial.png", label, 184, bytes, d));
  // The three conversions share one Diagnostics, so their errors add up in call order, one for
  // each picture.
  ASSERT_EQ(d.errors.size(), 3u);
  EXPECT_EQ(d.errors[0], "header.png: pixel (12, 7) has colour 10; the header picture uses colours 0-9 (2 pixels are outside)");
  EXPECT_EQ(d.errors[1],
            "background.png: pixel (319, 339) has colour 9; the background picture uses colours 10-14 (1 pixel is outside)");
  EXPECT_EQ(d.errors[2], "editorial.png: pixel (5, 0) has colour 14; a label uses colours 0 (outline), 15 (face) and 2 "
                         "(see-through) (1 pixel is outside)");
}

TEST(ContentPictures, HeaderPixelsPackTwoToAByteLeftInTheHighNibble) {
  IndexedPicture header = filled(640, 130, 0);
  header.pixels[0] = 9;
  header.pixels[1] = 3;
  // The last pixel has an odd x, so its 7 belongs in the low nibble of the last byte, giving 07h.
  // Two pixels to a byte make 640 * 130 / 2 = 41,600 bytes.
  header.pixels[640 * 129 + 639] = 7;
  Diagnostics d;
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(convertHeaderPicture("header.png", header, bytes, d));
  ASSERT_EQ(bytes.size(), 41'600u);
  EXPECT_EQ(bytes[0], 0x93);
  EXPECT_EQ(bytes[41'599], 0x07);
}

TEST(ContentPictures, TheOpeningPalettesComponentsLoseTheirLowTwoBits) {
  IndexedPicture opening = filled(320, 99, 1);
  // Dividing by four turns 255, 128, 3 into 63, 32, 0 and 4, 7, 252 into 1, 1, 63. Only three
  // entries are given, yet the result must have all 256, or 768 bytes.
  opening.palette = {{0, 0, 0}, {255, 128, 3}, {4, 7, 252}};
  Diagnostics d;
  std::vector<uint8_t> pixels, palette;
  ASSERT_TRUE(convertOpeningPicture("opening.png", opening, pixels, palette, d));
  ASSERT_EQ(palette.size(), 768u);
  EXPECT_EQ(std::vector<uint8_t>(palette.begin(), palette.begin() + 9), (std::vector<uint8_t>{0, 0, 0, 63, 32, 0, 1, 1, 63}));
  EXPECT_EQ(palette[767], 0) << "entries the PNG lacks are black";
}

TEST(ContentPictures, TheMarkerAndThePaletteSourcesAreChecked) {
  std::string marker;
  for (int y = 0; y < 15; ++y) marker += std::string(31, '.') + (y == 4 ? "X" : "W") + "\n";
  Diagnostics d;
  std::vector<uint8_t> bytes;
  EXPECT_FALSE(parseListMarker("list_marker.txt", marker, bytes, d));
  EXPECT_EQ(firstError(d),
            "list_marker.txt:5: a marker row is 32 characters of '.' (see-through), '#' (outline) and 'W' (fill)");

  std::string palette = "# colours\n";
  for (int c = 0; c < 16; ++c) palette += std::to_string(c) + (c == 6 ? " 47 64 54\n" : " 1 2 3\n");
  Diagnostics p;
  EXPECT_FALSE(parseMagazinePalette("magazine_palette.txt", palette, bytes, p));
  EXPECT_EQ(firstError(p), "magazine_palette.txt:8: component 64 is not a 6-bit value (0-63)");
  Diagnostics q;
  EXPECT_FALSE(parseMagazinePalette("magazine_palette.txt", "0 0 0 0\n2 1 1 1\n", bytes, q));
  EXPECT_EQ(firstError(q), "magazine_palette.txt:2: colour 2 out of order; colour 1 comes next");
}
