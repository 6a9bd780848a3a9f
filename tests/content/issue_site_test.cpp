// The site of an issue: the page takes the issue's title, description and icon whatever the
// runtime's page held, the icons are PNGs that libpng reads back as the header's "Q", and the site
// holds every file the web runtime and a reader need.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "content/issue/issue_file.h"
#include "content/issue/issue_site.h"
#include "content/pictures/png_file.h"
#include "magazine/load_image.h"

namespace {
// Checks the three steps of making an issue's web site: issueTitle takes title and description
// from the load image, issuePage writes them into an HTML page, and issueSiteFiles returns the
// finished files in memory. Icons are written to a temporary file first, because readPngRgb takes
// a path, and their pixels are then compared with the header picture or with the icons the build
// generated. Tests that need another image change a copy and leave this one as it is.
const std::vector<uint8_t> kImage(kLoadImage, kLoadImage + kLoadImageSize);

// Zeros with the module's "SCRM" mark are enough here: the site test reads this program file back
// through readIssueFile, which accepts it.
std::vector<uint8_t> programFile() {
  std::vector<uint8_t> file(issue_file::kModuleOffset + 200, 0);
  std::memcpy(file.data() + issue_file::kModuleOffset + 44, "SCRM", 4);
  return file;
}

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  // The search moves on by one character, so overlapping matches count too: "aa" is found twice in
  // "aaa".
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}
}  // namespace

TEST(IssueSite, ThePageTakesTheIssuesTitleDescriptionAndIcon) {
  struct Case {
    const char* what;
    std::string page;
  };
  const Case cases[] = {
      {"the runtime's page", "<html>\n<head>\n<meta charset=\"utf-8\">\n<title>Quovel #1</title>\n<style></style>\n</head>\n"},
      {"a page made for another issue",
       "<head>\n<title>Other</title>\n<meta name=\"description\" content=\"old\">\n<link rel=\"icon\" href=\"old.png\">\n"
       "<link rel=\"icon\" href=\"old-96.png\" sizes=\"96x96\">\n</head>"},
      {"a page without a title", "<html><head><meta charset=\"utf-8\"></head><body></body></html>"},
  };
  for (const Case& c : cases) {
    // The title and description hold &, <, > and quotes so that the counts below also check the
    // escaping, in text and inside an attribute.
    const std::string page = issuePage(c.page, "A & B <1>", "Say \"hi\"");
    EXPECT_EQ(1u, count(page, "<title>A &amp; B &lt;1&gt;</title>")) << c.what << "\n" << page;
    EXPECT_EQ(1u, count(page, "<meta name=\"description\" content=\"Say &quot;hi&quot;\">")) << c.what << "\n" << page;
    EXPECT_EQ(1u, count(page, "<link rel=\"icon\" href=\"quovel-48.png\" sizes=\"48x48\" type=\"image/png\">")) << c.what << "\n" << page;
    EXPECT_EQ(1u, count(page, "<link rel=\"icon\" href=\"quovel-96.png\" sizes=\"96x96\" type=\"image/png\">")) << c.what << "\n" << page;
    // The counts above look for the exact new tags; these look only for how a tag begins, so an
    // old description, icon or title left in the page would raise them.
    EXPECT_EQ(1u, count(page, "<meta name=\"description\"")) << c.what;
    EXPECT_EQ(2u, count(page, "<link rel=\"icon\"")) << c.what;
    EXPECT_EQ(1u, count(page, "<title>")) << c.what;
  }
}

TEST(IssueSite, TheTitleAndDescriptionComeFromTheTextEdition) {
  std::string title, description;
  issueTitle(kImage, title, description);
  EXPECT_EQ("Quovel #1", title);
  EXPECT_FALSE(description.empty());
  EXPECT_LE(description.size(), 200u);
}

TEST(IssueSite, AnInformationPageThatNamesAnotherIssueGivesTheTitle) {
  std::vector<uint8_t> image = kImage;
  // The information page's rows are character and attribute pairs: its first line's "QUOVEL #1".
  uint8_t* row = image.data() + image::kInfoRows + 160;
  std::string text;
  // Every second byte is an attribute and is skipped, so a position in this string is a screen
  // column and its character lies at twice that offset in the row.
  for (int c = 0; c < 80; ++c) text += static_cast<char>(row[2 * c]);
  const size_t at = text.find("QUOVEL #1");
  ASSERT_NE(at, std::string::npos) << text;
  // Both names are nine characters long, so the rest of the row stays in place. Only the character
  // bytes change, not the colours.
  for (size_t i = 0; i < 9; ++i) row[2 * (at + i)] = static_cast<uint8_t>("ZINE #42!"[i]);
  std::string title, description;
  issueTitle(image, title, description);
  EXPECT_EQ("Zine #42!", title);  // named as the text edition names it
  // The description must begin with the name as the page writes it, in capitals, while the title
  // above has been recased.
  EXPECT_EQ(0u, description.find("ZINE #42! - the charts")) << description;
}

TEST(IssueSite, TheLargeIconIsAPngOfTheHeadersLogo) {
  std::vector<SiteFile> files;
  std::string error;
  ASSERT_TRUE(issueSiteFiles(kImage, programFile(), "<title>x</title>", files, error)) << error;
  const SiteFile* icon = nullptr;
  for (const SiteFile& f : files)
    if (f.path == issue_site::kLargeIconName) icon = &f;
  ASSERT_NE(icon, nullptr);
  const auto path = std::filesystem::temp_directory_path() / ("quovel_site_icon_" + std::to_string(::getpid()) + ".png");
  // The stream is a temporary that closes at the end of this statement, so the bytes are on disk
  // before the PNG is read.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(icon->bytes.data()), static_cast<std::streamsize>(icon->bytes.size()));
  int width = 0, height = 0;
  std::vector<uint32_t> rgb;
  ASSERT_TRUE(readPngRgb(path.string(), width, height, rgb, error)) << error;
  std::filesystem::remove(path);
  ASSERT_EQ(96, width);
  ASSERT_EQ(96, height);
  // Pixel (x, y) of the icon is header pixel (62 + x - 14, 9 + y) in the magazine's colours.
  int differ = 0, lit = 0;
  for (int y = 0; y < 96; ++y)
    for (int x = 14; x < 82; ++x) {
      // The header picture is 640 pixels wide with two pixels to a byte, the left one in the high
      // half. The icon's pixel (14, 0) is p = 9 * 640 + 62 = 5,822, the high half of byte 2,911.
      const size_t p = static_cast<size_t>(9 + y) * 640 + static_cast<size_t>(62 + x - 14);
      const uint8_t pair = kLoadImage[image::kHeaderPicture + p / 2];
      const uint8_t colour = p % 2 ? pair & 0x0F : pair >> 4;
      // Pixels of colour 0 are passed over, so nothing is said here about what the icon shows in
      // their place.
      if (colour == 0) continue;
      ++lit;
      uint32_t expected = 0;
      for (int k = 0; k < 3; ++k) {
        const uint8_t six = kLoadImage[image::kMagazinePalette + 3 * colour + k] & 0x3F;
        // Palette values have six bits. Repeating the top two bits at the bottom spreads them over
        // the full eight: 63 becomes 255 and 32 becomes 130.
        expected = expected << 8 | static_cast<uint8_t>(six << 2 | six >> 4);
      }
      differ += rgb[static_cast<size_t>(y) * 96 + static_cast<size_t>(x)] != expected;
    }
  // Guards the comparison itself: with few or no lit pixels, a count of zero differences would
  // prove little.
  EXPECT_GT(lit, 1000);
  EXPECT_EQ(0, differ);
}

TEST(IssueSite, TheBuiltInIssuesIconsAreTheDesktopsIcons) {
  std::vector<SiteFile> files;
  std::string error;
  ASSERT_TRUE(issueSiteFiles(kImage, programFile(), "<title>x</title>", files, error)) << error;
  for (const SiteFile& f : files) {
    if (f.path != issue_site::kIconName && f.path != issue_site::kLargeIconName) continue;
    const auto path = std::filesystem::temp_directory_path() / ("quovel_site_" + std::to_string(::getpid()) + f.path);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(f.bytes.data()), static_cast<std::streamsize>(f.bytes.size()));
    int w = 0, h = 0, dw = 0, dh = 0;
    std::vector<uint32_t> site, desktop;
    ASSERT_TRUE(readPngRgb(path.string(), w, h, site, error)) << error;
    std::filesystem::remove(path);
    // The desktop's icons come from the build directory's gen folder under the same file names, so
    // they must have been generated before this test runs.
    ASSERT_TRUE(readPngRgb(QUOVEL_BINARY_DIR "/gen/" + f.path, dw, dh, desktop, error)) << error;
    EXPECT_EQ(w, dw) << f.path;
    EXPECT_EQ(h, dh) << f.path;
    EXPECT_EQ(site, desktop) << f.path;
  }
}

TEST(IssueSite, TheSiteHoldsThePageTheIssueFileTheIconsTheReadmeAndTheTextEdition) {
  std::vector<SiteFile> files;
  std::string error;
  ASSERT_TRUE(issueSiteFiles(kImage, programFile(), "<title>x</title>", files, error)) << error;
  std::vector<std::string> names;
  for (const SiteFile& f : files) names.push_back(f.path);
  // The order is part of the check, and the lines below rely on it: files[1] is the issue file and
  // files[4] the readme.
  EXPECT_EQ((std::vector<std::string>{"index.html", "quovel.issue", "quovel-48.png", "quovel-96.png", "README.txt", "screens.json", "text/index.html"}), names);
  std::vector<uint8_t> image, program;
  ASSERT_TRUE(readIssueFile(files[1].bytes.data(), files[1].bytes.size(), "quovel.issue", image, program, error)) << error;
  EXPECT_EQ(image, kImage);
  EXPECT_EQ(program, programFile());
  const std::string readme(files[4].bytes.begin(), files[4].bytes.end());
  EXPECT_NE(readme.find("python3 -m http.server"), std::string::npos);
  // 1,000 bytes is not the size of a load image, so no site may be made from it.
  EXPECT_FALSE(issueSiteFiles(std::vector<uint8_t>(1000), programFile(), "", files, error));
}
