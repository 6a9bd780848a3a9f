// The pictures' sources: indexed PNG files read as their palette indices, and each picture's size
// and colours checked with a message naming the file.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <png.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>

#include "content/pictures/pictures.h"

namespace {
const std::string kFixtures = QUOVEL_SOURCE_DIR "/tests/fixtures/content/";

// The palette has 16 entries so that indices up to 15 are inside it. A refusal then comes from the
// picture's own size or colour range and not from a palette that is too short.
IndexedPicture filled(int width, int height, uint8_t colour) {
  IndexedPicture p;
  p.width = width;
  p.height = height;
  p.pixels.assign(static_cast<size_t>(width) * height, colour);
  p.palette.assign(16, {0, 0, 0});
  return p;
}

std::string firstError(const Diagnostics& d) { return d.errors.empty() ? "" : d.errors.front(); }
}  // namespace

TEST(ContentPictures, IndexedPngKeepsTheIndicesAtAnyBitDepth) {
  IndexedPicture p;
  std::string error;
  ASSERT_TRUE(readIndexedPng(kFixtures + "indexed_4bit_5x3.png", p, error)) << error;
  EXPECT_EQ(p.width, 5);
  EXPECT_EQ(p.height, 3);
  ASSERT_EQ(p.pixels.size(), 15u);
  // Five pixels of 4 bits fill two and a half bytes, and a PNG row starts on a fresh byte. A
  // reader that ran the rows together would go wrong from pixel 5 on.
  for (int i = 0; i < 15; ++i) EXPECT_EQ(p.pixels[i], i);
  // The palette keeps the file's 15 entries and is not padded to 16, so later checks can tell
  // which indices the file really defines.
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
    // A refused file must leave the picture without pixels, so a caller can't go on with half-read
    // data.
    EXPECT_TRUE(p.pixels.empty());
  }
}

TEST(ContentPictures, AnIndexPastThePngsPaletteIsNamed) {
  IndexedPicture p;
  std::string error;
  ASSERT_TRUE(readIndexedPng(kFixtures + "index_past_palette_3x1.png", p, error)) << error;
  // The reader hands over index 5 although the palette has only two entries. Refusing it is left
  // to the conversion below.
  ASSERT_EQ(p.pixels, (std::vector<uint8_t>{0, 1, 5}));
  p.width = 320;  // the size check comes first; only the colours are under test
  p.height = 99;
  // The new pixels are added at the end, so the three read from the file stay in front and the bad
  // one is at (2, 0) in the wider picture too.
  p.pixels.resize(320 * 99, 0);
  Diagnostics d;
  std::vector<uint8_t> pixels, palette;
  EXPECT_FALSE(convertOpeningPicture("opening.png", p, pixels, palette, d));
  EXPECT_EQ(firstError(d), "opening.png: pixel (2, 0) has colour 5; the PNG's palette has only 2 entries (1 pixel is outside)");
}

TEST(ContentPictures, WrongSizesAreNamed) {
  using Convert = std::function<bool(const IndexedPicture&, Diagnostics&)>;
  // The four conversions take different arguments, so each case wraps its own in a lambda of one
  // shape. The lambdas hold these two vectors by reference, and the vectors must therefore outlive
  // the table.
  std::vector<uint8_t> bytes, palette;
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
  // This is pixel (12, 7). The one set next, (0, 8), comes later in row order, so the message
  // names the first and only counts the second: 2 pixels are outside.
  header.pixels[640 * 7 + 12] = 10;
  header.pixels[640 * 8] = 15;
  IndexedPicture background = filled(320, 340, 14);
  // The last pixel of the picture, so a scan that stops a row or a column early would miss it.
  background.pixels[320 * 339 + 319] = 9;
  IndexedPicture label = filled(184, 24, 2);
  label.pixels[5] = 14;
  // One Diagnostics takes the errors of all three conversions, which is why they are expected in
  // the order of the calls.
  Diagnostics d;
  std::vector<uint8_t> bytes;
  EXPECT_FALSE(convertHeaderPicture("header.png", header, bytes, d));
  EXPECT_FALSE(convertBackgroundPicture("background.png", background, bytes, d));
  EXPECT_FALSE(convertLabel("editorial.png", label, 184, bytes, d));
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
  // The last pixel has number 83,199. It is odd, so it goes into the low nibble of byte 41,599,
  // the last of the 640 * 130 / 2 = 41,600 bytes. Its left neighbour is 0, which gives 07h.
  header.pixels[640 * 129 + 639] = 7;
  Diagnostics d;
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(convertHeaderPicture("header.png", header, bytes, d));
  ASSERT_EQ(bytes.size(), 41'600u);
  // Pixel 0 is the high nibble and pixel 1 the low one: 9 * 16 + 3 is 93h.
  EXPECT_EQ(bytes[0], 0x93);
  EXPECT_EQ(bytes[41'599], 0x07);
}

TEST(ContentPictures, TheOpeningPalettesComponentsLoseTheirLowTwoBits) {
  // Every pixel has colour 1, which lies inside the three-entry palette set next, so the
  // conversion can't fail over an index.
  IndexedPicture opening = filled(320, 99, 1);
  opening.palette = {{0, 0, 0}, {255, 128, 3}, {4, 7, 252}};
  Diagnostics d;
  std::vector<uint8_t> pixels, palette;
  ASSERT_TRUE(convertOpeningPicture("opening.png", opening, pixels, palette, d));
  // The result is always 256 entries of three components, whatever the PNG's palette holds.
  ASSERT_EQ(palette.size(), 768u);
  // Each component is divided by 4 and rounded down: 255 gives 63, 128 gives 32, 3 gives 0, and 4
  // and 7 both give 1.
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

namespace {
// The magazine's palette as its 48 bytes; colour c is (c, 2c, 63 - c) here, all different.
std::vector<uint8_t> testPalette() {
  std::vector<uint8_t> p;
  for (int c = 0; c < 16; ++c) p.insert(p.end(), {static_cast<uint8_t>(c), static_cast<uint8_t>(2 * c), static_cast<uint8_t>(63 - c)});
  return p;
}
uint32_t shown(int colour) {  // colour c of testPalette() as a paint program stores it, 8 bits a component
  // A 6-bit value is widened by repeating its top two bits below it, so 0 stays 0 and 63 becomes
  // 255. Colour 3 is (3, 6, 60) and comes out as 0C, 18, F3, the #0C18F3 in the messages below.
  auto eight = [](int v) { return static_cast<uint32_t>(v << 2 | v >> 4); };
  return 0xFF000000u | eight(colour) << 16 | eight(2 * colour) << 8 | eight(63 - colour);
}
// Only argb is filled and pixels stays empty, since indices exist only once matchPictureColours
// has found them.
IndexedPicture trueColour(int width, int height, uint32_t argb) {
  IndexedPicture p;
  p.width = width;
  p.height = height;
  p.trueColour = true;
  p.argb.assign(static_cast<size_t>(width) * height, argb);
  return p;
}
// Position i of paletteColours says which magazine colour index i of the picture shows. With {13,
// 10, 11}, a pixel of index 0 looks like colour 13.
IndexedPicture indexedWith(int width, int height, std::vector<uint8_t> pixels, const std::vector<int>& paletteColours) {
  IndexedPicture p;
  p.width = width;
  p.height = height;
  p.pixels = std::move(pixels);
  for (int c : paletteColours) {
    uint32_t v = shown(c);
    // The casts keep the low 8 bits, which drops the alpha from the first component.
    p.palette.push_back({static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)});
  }
  return p;
}
}  // namespace

// A picture from a paint program, indexed or true colour, gets the indices of its colours; a
// colour the picture may not use is named with its place and the colours allowed.
TEST(ContentPictures, PicturesFromAPaintProgramAreTakenByTheirColours) {
  const std::vector<uint8_t> palette = testPalette();
  struct Case {
    const char* what;
    IndexedPicture picture;
    PictureKind kind;
    bool ok;
    std::vector<uint8_t> pixels;  // when ok
    std::string message;          // the error, or the warning when ok
  };
  IndexedPicture rgbHeader = trueColour(3, 1, shown(9));
  rgbHeader.argb[0] = shown(0);
  IndexedPicture badHeader = trueColour(4, 2, shown(3));
  // In a picture 4 wide, pixel 6 is (2, 1), the place named in the message. Pixel 7 is a colour of
  // the magazine but not one of the header's ten, so it is counted as outside as well.
  badHeader.argb[6] = 0xFFFF0000;
  badHeader.argb[7] = shown(12);
  IndexedPicture label = trueColour(3, 1, shown(15));
  label.argb[1] = 0x00123456;  // transparent: see-through
  label.argb[2] = 0xFFFF00FF;  // magenta: see-through
  IndexedPicture halfSeen = trueColour(2, 1, shown(12));
  // The colour itself is right for a background, colour 12, but its alpha is 128. The case shows
  // that a partly transparent pixel is refused even when its colour matches.
  halfSeen.argb[1] = 0x80000000 | (shown(12) & 0xFFFFFF);
  // The indexed cases cover three outcomes. A renumbered palette is matched by colour, so {0, 1,
  // 2} becomes {13, 10, 11}. A palette with none of the header's colours keeps its indices and
  // earns a warning. A palette that holds an allowed colour beside a pixel of a foreign one is an
  // error.
  const Case cases[] = {
      {"indexed, the magazine's palette", indexedWith(3, 1, {10, 14, 12}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}),
       PictureKind::Background, true, {10, 14, 12}, ""},
      {"indexed, renumbered by a paint program", indexedWith(3, 1, {0, 1, 2}, {13, 10, 11}), PictureKind::Background, true,
       {13, 10, 11}, ""},
      {"indexed, a palette of other colours", indexedWith(2, 1, {0, 9}, {15, 15, 15, 15, 15, 15, 15, 15, 15, 15}),
       PictureKind::Header, true, {0, 9},
       "h.png: its palette's colours are not the header picture's (0 #0000FF, 1 #0408FB, 2 #0810F7, 3 #0C18F3, 4 #1020EF, "
       "5 #1428EB, 6 #1830E7, 7 #1C38E3, 8 #2041DF, 9 #2449DB); it is taken by index and shows the colours of "
       "magazine_palette.txt"},
      {"indexed, a colour of no allowed index", indexedWith(2, 1, {0, 1}, {10, 3}), PictureKind::Background, false, {},
       "h.png: pixel (1, 0) has colour #0C18F3 (palette index 1); the background picture may use 10 #2851D7, 11 #2C59D3, "
       "12 #3061CF, 13 #3469CB, 14 #3871C7 (1 pixel is outside)"},
      {"true colour, every colour allowed", rgbHeader, PictureKind::Header, true, {0, 9, 9}, ""},
      {"true colour, two colours not allowed", badHeader, PictureKind::Header, false, {},
       "h.png: pixel (2, 1) has colour #FF0000; the header picture may use 0 #0000FF, 1 #0408FB, 2 #0810F7, 3 #0C18F3, "
       "4 #1020EF, 5 #1428EB, 6 #1830E7, 7 #1C38E3, 8 #2041DF, 9 #2449DB (2 pixels are outside)"},
      {"a label, transparent or magenta see-through", label, PictureKind::Label, true, {15, 2, 2}, ""},
      {"partly transparent", halfSeen, PictureKind::Background, false, {},
       "h.png: pixel (1, 0) has colour #3061CF at 128/255 opacity; the background picture may use 10 #2851D7, 11 #2C59D3, "
       "12 #3061CF, 13 #3469CB, 14 #3871C7 (1 pixel is outside)"},
  };
  for (const Case& c : cases) {
    // Matching rewrites the picture in place and the cases are const, so each run works on a copy.
    IndexedPicture p = c.picture;
    Diagnostics d;
    EXPECT_EQ(matchPictureColours("h.png", p, c.kind, palette, d), c.ok) << c.what;
    if (c.ok) {
      EXPECT_EQ(p.pixels, c.pixels) << c.what;
      // Once matched, the picture counts as indexed, and later steps can rely on pixels whatever
      // kind of file it came from.
      EXPECT_FALSE(p.trueColour) << c.what;
      EXPECT_EQ(d.warnings.empty() ? "" : d.warnings.front(), c.message) << c.what;
      EXPECT_TRUE(d.errors.empty()) << c.what;
    } else {
      EXPECT_EQ(firstError(d), c.message) << c.what;
    }
  }
}

TEST(ContentPictures, ATrueColourOpeningPictureGetsAPaletteOfItsColoursInTheOrderTheyAppear) {
  IndexedPicture p = trueColour(320, 99, 0xFF102030);
  p.argb[1] = 0xFFFFFFFF;
  p.argb[2] = 0xFF102030;
  p.argb[3] = 0xFF000000;
  Diagnostics d;
  // The opening picture brings its own colours, so no magazine palette is needed and an empty one
  // is passed.
  ASSERT_TRUE(matchPictureColours("o.png", p, PictureKind::Opening, {}, d));
  // The colours are numbered as first met, row by row: the fill colour is 0, white is 1 and black
  // is 2. A colour that returns, as at pixels 2 and 4, gets its earlier number.
  EXPECT_EQ(std::vector<uint8_t>(p.pixels.begin(), p.pixels.begin() + 5), (std::vector<uint8_t>{0, 1, 0, 2, 0}));
  ASSERT_EQ(p.palette.size(), 3u);
  EXPECT_EQ(p.palette[1], (std::array<uint8_t, 3>{255, 255, 255}));

  IndexedPicture many = trueColour(320, 99, 0xFF000000);
  // Pixels 0 to 255 become the 256 greys, from black to white. At i = 256 the product 01010100h is
  // cut to 24 bits, leaving #010100, which is no grey and so the 257th colour. The row is 320
  // wide, so that pixel is still in row 0.
  for (uint32_t i = 0; i < 300; ++i) many.argb[i] = 0xFF000000 | i * 0x010101u % 0x1000000 | (i & 0x100) << 8;
  Diagnostics e;
  EXPECT_FALSE(matchPictureColours("o.png", many, PictureKind::Opening, {}, e));
  EXPECT_EQ(firstError(e), "o.png: pixel (256, 0) brings a 257th colour, #010100; the opening picture has at most 256 "
                           "colours (save it indexed, or with fewer colours)");
}

namespace {
// A 16-bit PNG of one colour, (r, g, b) as 8-bit values stored as v * 257, with or without alpha
// and with a gAMA chunk of the given gamma (0: none).
bool writeSixteenBitPng(const std::string& path, int width, int height, uint8_t r, uint8_t g, uint8_t b, bool alpha, double gamma) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const int channels = alpha ? 4 : 3;
  std::vector<uint8_t> row(static_cast<size_t>(width) * channels * 2);  // before the setjmp: no destructor is skipped
  const uint8_t v[4] = {r, g, b, 0xFF};
  // A sample is two bytes, and both get the same value: 24h becomes 2424h, which is 24h * 257.
  // With equal bytes their order doesn't matter, and reducing the sample to 8 bits gives exactly
  // 24h again.
  for (int x = 0; x < width; ++x)
    for (int c = 0; c < channels; ++c) row[(x * channels + c) * 2] = row[(x * channels + c) * 2 + 1] = v[c];
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back to this point with a nonzero value, so the cleanup for
  // every failing call below is here. Objects with destructors must not be created between here
  // and the last libpng call.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 16,
               alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (gamma > 0) png_set_gAMA(png, info, gamma);
  png_write_info(png, info);
  // The picture has one colour, so the same row is written each time.
  for (int y = 0; y < height; ++y) png_write_row(png, row.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Buffered data may reach the disk only on closing, so the result of fclose decides whether the
  // file counts as written.
  return std::fclose(file) == 0;
}
}  // namespace

TEST(ContentPictures, SixteenBitPicturesKeepTheirColours) {
  // The process number in the name keeps test processes that run at the same time from overwriting
  // each other's file.
  const std::string path = ::testing::TempDir() + "/quovel_png16_" + std::to_string(::getpid()) + ".png";
  const struct {
    bool alpha;
    double gamma;
  } cases[] = {{false, 0}, {true, 0}, {false, 1.0}, {false, 1 / 2.2}};
  // Every case writes the same samples and differs only in the alpha channel and the gAMA chunk,
  // so all four must read back as the same colour. A reader that applied the gamma of 1.0 would
  // change 24h.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "alpha " << c.alpha << ", gamma " << c.gamma);
    ASSERT_TRUE(writeSixteenBitPng(path, 320, 340, 0x24, 0x00, 0x24, c.alpha, c.gamma));
    IndexedPicture picture;
    std::string error;
    ASSERT_TRUE(readPicturePng(path, picture, error)) << error;
    ASSERT_TRUE(picture.trueColour);
    ASSERT_EQ(picture.argb.size(), 320u * 340u);
    // The alpha is FFh also for the files that have no alpha channel.
    EXPECT_EQ(picture.argb[0], 0xFF240024u) << "read as stored, with no gamma change";
    // As the background, in colour 10 of the magazine's palette (9, 0, 9): taken, not refused.
    const std::vector<uint8_t> palette = [] {
      std::vector<uint8_t> p(48, 0);
      // Colour 10 begins at byte 30, three bytes a colour. Its 6-bit 9 widens to 36, which is 24h,
      // so the PNG's colour matches it exactly.
      p[30] = 9, p[31] = 0, p[32] = 9;
      return p;
    }();
    Diagnostics d;
    EXPECT_TRUE(matchPictureColours("b.png", picture, PictureKind::Background, palette, d)) << (d.errors.empty() ? "" : d.errors[0]);
  }
  std::remove(path.c_str());
}
