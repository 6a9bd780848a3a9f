// --dump-content: the image's pieces as their exact bytes, the sources in data/'s layout that build
// the same image again, and the texts as the writers wrote them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "magazine/load_image.h"
#include "host/app/content_dump.h"
#include "content/pictures/png_file.h"
#include "content/issue/load_image_builder.h"
#include "content/source_file.h"
#include "content/text/text_places.h"
#include "content/text/text_source.h"

namespace {
const std::string kData = QUOVEL_SOURCE_DIR "/data";

// The read's own result is not passed on, so a caller notices a failed read by comparing sizes or
// contents.
std::string readAll(const std::string& path) {
  std::string content;
  readSourceFile(path, content);
  return content;
}

// The pages of a text source, each line without trailing spaces and each page without its
// trailing blank lines.
std::vector<std::vector<std::string>> pagesOf(const std::string& content) {
  // Starting with one page means that a source without a break gives one page, and n breaks give n
  // + 1, even where a page stays empty.
  std::vector<std::vector<std::string>> pages(1);
  for (std::string line : splitLines(content)) {
    // In a line of spaces alone the search gives npos, and npos + 1 wraps to 0, so the whole line
    // goes; "ab  " gives 1 + 1 = 2 and keeps "ab". Trimming comes before the comparison, so a page
    // break followed by spaces still counts.
    line.erase(line.find_last_not_of(' ') + 1);
    if (line == kPageBreak) {
      pages.emplace_back();
      continue;
    }
    pages.back().push_back(line);
  }
  // Only blank lines at the end of a page go; those between paragraphs stay and must match. A page
  // of blanks alone becomes empty but keeps its place, so later page numbers do not shift.
  for (auto& page : pages)
    while (!page.empty() && page.back().empty()) page.pop_back();
  return pages;
}

// One dump is made before the first test of the suite and shared by its tests, which must
// therefore only read the folder.
class ContentDump : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = (std::filesystem::temp_directory_path() /
            ("quovel_dump_" + std::to_string(std::hash<std::string>{}(QUOVEL_BINARY_DIR)) + "_" +
             std::to_string(getpid())))  // each test runs in its own process, side by side
               .string();
    // A folder left by an earlier process with the same id would make the dump fail, since it
    // takes only a new or empty folder.
    std::filesystem::remove_all(dir_);
    ok_ = dumpContent(kLoadImage, kLoadImageSize, dir_, error_);
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(dir_); }
  // The outcome is kept from the suite's set-up and asserted here, so that after a failed dump
  // each test reports the reason and its body does not run.
  void SetUp() override { ASSERT_TRUE(ok_) << error_; }

  static std::string dir_, error_;
  static bool ok_;
};
std::string ContentDump::dir_, ContentDump::error_;
bool ContentDump::ok_ = false;
}  // namespace

TEST_F(ContentDump, EachPieceIsTheImagesBytes) {
  const struct {
    const char* file;
    uint32_t offset, size;
  } pieces[] = {
      {"TextStore.bin", image::kTextStore, image::kTextStoreBytes},
      {"PageFont.bin", image::kPageFont, image::kPageFontBytes},
      {"HeaderPicture.bin", image::kHeaderPicture, image::kHeaderPictureBytes},
      {"BackgroundPicture.bin", image::kBackgroundPicture, image::kBackgroundPictureBytes},
      {"label0.bin", image::kLabel0, image::labelBytes(0)},
      {"label4.bin", image::kLabel4, image::labelBytes(4)},
      {"ListMarker.bin", image::kListMarker, image::kListMarkerBytes},
      {"magazinePalette.bin", image::kMagazinePalette, image::kMagazinePaletteBytes},
      {"openingPicture.bin", image::kOpeningPicture, image::kOpeningPictureBytes},
      {"openingPalette.bin", image::kOpeningPalette, image::kOpeningPaletteBytes},
      {"setupRows.bin", image::kSetupRows, image::kSetupRowsBytes},
      {"infoRows.bin", image::kInfoRows, image::kInfoRowsBytes},
  };
  for (const auto& p : pieces) {
    std::string bytes = readAll(dir_ + "/" + p.file);
    // The size must be settled first: the comparison below walks the dumped bytes, so an empty
    // file would match and a longer one would be compared beyond the piece.
    ASSERT_EQ(bytes.size(), p.size) << p.file;
    // The image is viewed as char because a byte such as 0xFF may be -1 as char but is 255 as
    // uint8_t, and the two would then differ.
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), reinterpret_cast<const char*>(kLoadImage + p.offset))) << p.file;
  }
}

TEST_F(ContentDump, BuildingFromTheDumpGivesTheSameImage) {
  Diagnostics d;
  std::vector<uint8_t> image;
  // The message is evaluated only when the assertion fails, so at(0) is not reached on an empty
  // list after a success.
  ASSERT_TRUE(buildLoadImage(dir_, image, d)) << d.errors.at(0);
  EXPECT_TRUE(d.warnings.empty()) << d.warnings.at(0);
  ASSERT_EQ(image.size(), kLoadImageSize);
  // Counting up to the first mismatch lets a failure name its offset; equal sizes, asserted above,
  // keep both reads in range.
  size_t first = 0;
  while (first < image.size() && image[first] == kLoadImage[first]) ++first;
  EXPECT_EQ(first, image.size()) << "first differing byte at offset " << first;
}

TEST_F(ContentDump, DumpedTextsEqualTheirSourcesLineByLine) {
  int compared = 0;
  for (const auto& t : text_places::kTexts) {
    std::string source = kData + "/texts/" + t.source;
    if (!sourceFileExists(source)) continue;  // a stand-in: nothing to compare with
    auto expected = pagesOf(readAll(source));
    auto dumped = pagesOf(readAll(dir_ + "/texts/" + t.source));
    ASSERT_EQ(dumped.size(), expected.size()) << t.source;
    for (size_t p = 0; p < expected.size(); ++p) {
      ASSERT_EQ(dumped[p].size(), expected[p].size()) << t.source << " page " << p + 1;
      for (size_t k = 0; k < expected[p].size(); ++k)
        EXPECT_EQ(dumped[p][k], expected[p][k]) << t.source << " page " << p + 1 << " line " << k + 1
                                                << " (was data/ edited after the build?)";
    }
    ++compared;
  }
  // Texts without a source are skipped, so without this count a run that compared nothing would
  // pass.
  EXPECT_GT(compared, 0);
}

TEST_F(ContentDump, PicturesComeOutAsTheSourcesTheyWereBuiltFrom) {
  // Decoded pixels are compared rather than file bytes, as the same picture can be compressed into
  // different PNG files.
  for (const char* picture : {"pictures/header.png", "pictures/background.png", "pictures/opening.png", "labels/charts.png"}) {
    IndexedPicture source, dumped;
    std::string error;
    ASSERT_TRUE(readIndexedPng(kData + "/" + picture, source, error)) << error;
    ASSERT_TRUE(readIndexedPng(dir_ + "/" + picture, dumped, error)) << error;
    EXPECT_EQ(dumped.width, source.width) << picture;
    EXPECT_EQ(dumped.height, source.height) << picture;
    EXPECT_EQ(dumped.pixels, source.pixels) << picture;
  }
}

TEST(ContentDumpErrors, AShortImageOrAnUnwritableFolderIsAClearError) {
  std::string error;
  EXPECT_FALSE(dumpContent(kLoadImage, 1000, "/tmp/quovel_never_written", error));
  EXPECT_EQ(error, "the load image is too short");
  // The refusal must come before the folder is created, so a short image leaves nothing on disk.
  EXPECT_FALSE(std::filesystem::exists("/tmp/quovel_never_written"));
  std::string file = (std::filesystem::temp_directory_path() / "quovel_dump_target_is_a_file").string();
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // dump is pointed at it.
  std::ofstream(file) << "x";
  EXPECT_FALSE(dumpContent(kLoadImage, kLoadImageSize, file, error));
  EXPECT_EQ(error, file + " is a file; --dump-content needs a new or empty folder");
  std::filesystem::remove(file);
}
