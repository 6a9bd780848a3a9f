// The load image the program embeds, read back piece by piece: it is what data/ gives, every piece
// has its format's size and range, the font keeps the VGA's rules, and the stand-ins keep a build
// with missing texts working.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "magazine/load_image.h"
#include "content/issue/load_image_builder.h"
#include "content/text/text_places.h"
#include "content/text/text_store.h"

namespace {
const std::string kData = QUOVEL_SOURCE_DIR "/data";
const uint8_t* piece(uint32_t offset) { return kLoadImage + offset; }

// The hash of the build directory keeps two build trees on one machine out of each other's files.
// Whatever an aborted run left behind is deleted first, so the directory starts empty; the test
// that asked for it removes it at its end.
std::string scratchDir(const std::string& name) {
  auto dir = std::filesystem::temp_directory_path() /
             ("quovel_" + name + "_" + std::to_string(std::hash<std::string>{}(QUOVEL_BINARY_DIR)));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string();
}
}  // namespace

TEST(ContentLoadImage, TheEmbeddedImageIsWhatDataGives) {
  Diagnostics d;
  std::vector<uint8_t> image;
  // The streamed message is evaluated only when the assertion fails, so errors.at(0) is not
  // reached after a successful build.
  ASSERT_TRUE(buildLoadImage(kData, image, d)) << d.errors.at(0);
  // Both sizes are checked before the loop below, which indexes the embedded image up to the size
  // of the built one.
  ASSERT_EQ(kLoadImageSize, image::kImageBytes);
  ASSERT_EQ(image.size(), image::kImageBytes);
  // The comparison stops at the first differing byte, so a failure names one offset instead of
  // thousands of bytes. With equal images first ends at image.size().
  size_t first = 0;
  while (first < image.size() && image[first] == kLoadImage[first]) ++first;
  EXPECT_EQ(first, image.size()) << "the embedded image differs from what data/ gives at offset " << first
                                 << " (was data/ edited after the build?)";
}

TEST(ContentLoadImage, EveryPrintableGlyphHasInkAndTheBlankOnesHaveNone) {
  const uint8_t* font = piece(image::kPageFont);
  for (int code = 0; code < 256; ++code) {
    int ink = 0;
    // A glyph is 16 rows of 9 bytes, 144 in all, one byte a pixel: 15 is ink and 4 is paper.
    for (int i = 0; i < 144; ++i) {
      uint8_t v = font[144 * code + i];
      ASSERT_TRUE(v == 15 || v == 4) << "glyph " << code << " byte " << i;
      ink += v == 15;
    }
    bool blank = code == 0x00 || code == 0x20 || code == 0xFF;
    // The comparison works both ways: a blank code with ink fails, and so does any other code
    // without ink.
    EXPECT_EQ(ink == 0, blank) << "glyph " << code;
  }
}

TEST(ContentLoadImage, TheNinthColumnFollowsTheLineGraphicsRule) {
  const uint8_t* font = piece(image::kPageFont);
  for (int code = 0; code < 256; ++code)
    for (int y = 0; y < 16; ++y) {
      const uint8_t* row = font + 144 * code + 9 * y;
      // Codes C0h to DFh repeat their eighth column in the ninth; the others get paper there,
      // which leaves a gap between neighbouring letters.
      uint8_t expected = code >= 0xC0 && code <= 0xDF ? row[7] : 4;
      ASSERT_EQ(row[8], expected) << "glyph " << code << " row " << y;
    }
  // The horizontal line of C4h runs through the ninth column, so box lines join.
  bool joins = false;
  for (int y = 0; y < 16; ++y) joins |= font[144 * 0xC4 + 9 * y + 8] == 15;
  EXPECT_TRUE(joins);
}

TEST(ContentLoadImage, PicturesKeepToTheirColours) {
  const uint8_t* header = piece(image::kHeaderPicture);
  for (uint32_t i = 0; i < image::kHeaderPictureBytes; ++i) {
    // Each header byte holds two pixels, so both nibbles are checked against colour 9.
    ASSERT_LE(header[i] >> 4, 9) << i;
    ASSERT_LE(header[i] & 15, 9) << i;
  }
  const uint8_t* background = piece(image::kBackgroundPicture);
  for (uint32_t i = 0; i < image::kBackgroundPictureBytes; ++i) {
    ASSERT_GE(background[i], 10) << i;
    ASSERT_LE(background[i], 14) << i;
  }
  for (int item = 0; item < 5; ++item) {
    const uint8_t* label = piece(image::kLabel[item]);
    int faces = 0;
    for (uint32_t i = 0; i < image::labelBytes(item); ++i) {
      ASSERT_TRUE(label[i] == 0 || label[i] == 2 || label[i] == 15) << "label " << item << " byte " << i;
      // Counting the face pixels catches a label that holds only permitted colours but shows
      // nothing, such as one that is see-through throughout.
      faces += label[i] == 15;
    }
    EXPECT_GT(faces, 200) << "label " << item << " shows its name";
  }
  const uint8_t* palette = piece(image::kOpeningPalette);
  // Palette components are 6-bit values, so 63 is full brightness.
  for (uint32_t i = 0; i < image::kOpeningPaletteBytes; ++i) ASSERT_LE(palette[i], 63) << i;
}

TEST(ContentLoadImage, TheOpeningPicturesTopRowIsItsBackground) {
  // The screen is filled with the top row first: the picture's edge columns and its last row must
  // run on from it.
  const uint8_t* p = piece(image::kOpeningPicture);
  for (int y = 0; y < 99; ++y) {
    EXPECT_EQ(p[320 * y], p[0]) << "left edge, row " << y;
    EXPECT_EQ(p[320 * y + 319], p[319]) << "right edge, row " << y;
  }
  // The picture has 99 rows, so its last one starts at 320 * 98.
  EXPECT_TRUE(std::equal(p, p + 320, p + 320 * 98)) << "the bottom row repeats the top row";
}

TEST(ContentLoadImage, TheMarkerThePaletteAndTheStringsAreThoseOfTheMagazine) {
  const uint8_t* marker = piece(image::kListMarker);
  // This is the marker's seventh row, 32 bytes from offset 192. The escapes are octal: \4 is 4 and
  // \17 is 15. The length 32 is passed because the row contains zero bytes, at which a plain C
  // string would end.
  EXPECT_EQ(std::string(marker + 32 * 6, marker + 32 * 6 + 32),
            std::string("\4\0\0\17\17\17\17\17\0\0\17\17\17\17\17\17\17\17\17\17\17\0\0\17\17\17\17\17\0\0\4\4", 32));
  // Sixteen colours of three components each, in colour order.
  const uint8_t expected[48] = {0,  0,  0,  5,  8, 15, 9,  12, 24, 16, 18, 32, 22, 27, 36, 37,
                                36, 45, 47, 49, 54, 13, 0, 9,  22, 1,  10, 32, 0,  11, 9,  0,
                                9,  15, 1,  15, 13, 2,  24, 20, 0,  25, 19, 6,  36, 56, 55, 59};
  EXPECT_TRUE(std::equal(expected, expected + 48, piece(image::kMagazinePalette)));
  // EXPECT_STREQ reads up to a zero byte, so these two lines also require each string to be
  // terminated right after its text in the image.
  EXPECT_STREQ(reinterpret_cast<const char*>(piece(image::kExitMessage)), "Quovel Your Ass!$");
  EXPECT_STREQ(reinterpret_cast<const char*>(piece(image::kProgramFileName)), "quovel#1.exe");
}

TEST(ContentLoadImage, TheAdvertsGapIsZeroAndTheTextsAreText) {
  const uint8_t* store = piece(image::kTextStore);
  // The gap must be all zero, while the texts checked below may hold no zero byte at all, so a
  // text written too short or at a wrong offset shows up here.
  for (uint32_t i = 0; i < text_places::kAdvertsGapBytes; ++i) ASSERT_EQ(store[text_places::kAdvertsGapOffset + i], 0);
  for (const auto& t : text_places::kTexts)
    for (uint32_t i = 0; i < text_places::textBytes(t); ++i) ASSERT_NE(store[t.offset + i], 0) << t.source << " " << i;
  for (uint32_t i = text_places::kChartsOffset; i < image::kTextStoreBytes; ++i) ASSERT_NE(store[i], 0) << i;
}

TEST(ContentLoadImage, MissingTextsGetStandInsAndAWarningEach) {
  std::string dir = scratchDir("standins");
  std::filesystem::create_directories(dir + "/texts/adverts");
  // Only this one text exists, with its five pages, so the test can tell a text that was read from
  // one that was replaced.
  std::ofstream(dir + "/texts/adverts/entry3.txt") << "Quick\n<<page>>\n2\n<<page>>\n3\n<<page>>\n4\n<<page>>\n5\n";
  Diagnostics d;
  std::vector<uint8_t> store;
  ASSERT_TRUE(buildTextStore(dir, store, d)) << d.errors.at(0);
  ASSERT_EQ(store.size(), image::kTextStoreBytes);
  // 17 of the 18 text files, and the charts.
  EXPECT_EQ(d.warnings.size(), 18u);
  EXPECT_EQ(d.warnings.front(), dir + "/texts/adverts/entry0.txt: missing; using stand-in pages");
  EXPECT_EQ(std::string(store.begin() + 42 * 660, store.begin() + 42 * 660 + 5), "Quick");
  std::string editorial(store.begin() + 122'160, store.begin() + 122'160 + 660);
  EXPECT_NE(editorial.find("STAND-IN"), std::string::npos);
  // A stand-in list page still names one entry per list line, clear of the markers.
  std::string line(store.begin() + 127'520 + 68 * 6, store.begin() + 127'520 + 68 * 7);
  EXPECT_EQ(line.substr(16, 5), "     ");
  EXPECT_EQ(line.substr(21, 7), "Entry 1");
  std::filesystem::remove_all(dir);
}

TEST(ContentLoadImage, ABrokenSourceFailsTheBuildAndNamesIt) {
  std::string dir = scratchDir("broken");
  std::filesystem::copy(kData, dir, std::filesystem::copy_options::recursive);
  // Opening the stream empties the copied file, so this single line is all that is left: 12
  // characters and 40 x's make 52. It breaks two rules at once, the line length and the count of
  // four pages.
  std::ofstream(dir + "/texts/editorial.txt") << "one page of " << std::string(40, 'x') << "\n";
  Diagnostics d;
  std::vector<uint8_t> image;
  EXPECT_FALSE(buildLoadImage(dir, image, d));
  // Both faults are expected, so the check has to go on after the first one and report everything
  // wrong with the file in one run.
  ASSERT_EQ(d.errors.size(), 2u);
  EXPECT_EQ(d.errors[0], dir + "/texts/editorial.txt:1: line is 52 characters long; a column page allows 33");
  EXPECT_EQ(d.errors[1], dir + "/texts/editorial.txt: has 1 page; it must have exactly 4 (pages are separated by a "
                               "line reading <<page>>)");
  std::filesystem::remove_all(dir);
}
