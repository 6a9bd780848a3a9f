/*
 * Builds a load image from the source files of a content folder and writes it out as a binary and
 * as C++ source. buildLoadImage starts from zeros and takes each source through the same steps:
 * read, parse or convert, then put into its fixed place if the size is exactly right. Faults are
 * gathered in the Diagnostics and the other pieces are still tried, so one run can report several.
 * The magazine palette has to come before the pictures, whose colours are matched against it.
 * writeLoadImage takes the finished bytes and checks nothing in them.
 */
#include "content/issue/load_image_builder.h"

#include <cstring>
#include <filesystem>
#include <fstream>

#include "magazine/load_image.h"
#include "content/pictures/png_file.h"
#include "content/pictures/page_font.h"
#include "content/pictures/pictures.h"
#include "content/text/setup_rows.h"
#include "content/source_file.h"
#include "content/text/text_store.h"

namespace {
// Copies a converted piece into its place; a piece of another size than its place is a fault of
// the converter, reported rather than written.
void put(std::vector<uint8_t>& image, uint32_t offset, uint32_t bytes, const std::vector<uint8_t>& piece,
         const std::string& source, Diagnostics& d) {
  // The sizes must be equal, not merely small enough: the copy takes `bytes` bytes from the piece,
  // and a shorter or longer one would not fit the layout around it.
  if (piece.size() != bytes) {
    d.error(source, 0, "converted to " + std::to_string(piece.size()) + " bytes; its place in the image holds " +
                           std::to_string(bytes));
    return;
  }
  std::memcpy(image.data() + offset, piece.data(), bytes);
}

// Copies the closing zero as well. No size is checked here, so a text must fit its place in the
// image, zero included.
void putString(std::vector<uint8_t>& image, uint32_t offset, const char* text) {
  std::memcpy(image.data() + offset, text, std::strlen(text) + 1);
}

// Reads a text source; a missing one is an error.
bool readText(const std::string& path, std::string& content, Diagnostics& d) {
  std::string why;
  SourceStatus s = readSource(path, SourceKind::Text, content, why);
  if (s == SourceStatus::Read) return true;
  d.error(path, 0, s == SourceStatus::Missing ? "missing or unreadable" : why);
  return false;
}

// Reads a picture, indexed or true colour, and gives it the indices of the colours it may use;
// `otherPalette` gathers the pictures taken by index whose own palettes show other colours.
bool readPicture(const std::string& path, IndexedPicture& picture, PictureKind kind, const std::vector<uint8_t>& palette,
                 Diagnostics& d, std::vector<std::string>& otherPalette) {
  std::string error;
  if (!readPicturePng(path, picture, error)) {
    // The reader's message is already complete and goes in as it is, without the path and line
    // that d.error takes.
    d.errors.push_back(error);
    return false;
  }
  // The result is kept rather than returned at once, so that a picture with a differing palette is
  // noted even when its colours could not be matched.
  const bool matched = matchPictureColours(path, picture, kind, palette, d);
  if (picture.paletteDiffers) otherPalette.push_back(path);
  return matched;
}
}  // namespace

bool buildLoadImage(const std::string& dataDir, std::vector<uint8_t>& image, Diagnostics& d) {
  // Errors already in `d` are not this build's: the result at the end depends only on whether the
  // number has grown. Warnings do not count.
  size_t errorsBefore = d.errors.size();
  // A piece that fails leaves zeros in its place, so the image is fit for use only when the
  // function returns true.
  image.assign(image::kImageBytes, 0);
  auto path = [&](const std::string& source) { return dataDir + "/" + source; };

  std::vector<uint8_t> piece;
  if (buildTextStore(dataDir, piece, d)) put(image, image::kTextStore, image::kTextStoreBytes, piece, path("texts"), d);

  std::string content;
  SourceFont font;
  // The conditions run from left to right: nothing is parsed unless it was read, and nothing is
  // put unless it was parsed. `content` is shared by the text sources and filled anew by each
  // read.
  if (readText(path(kFontSource), content, d) && parsePageFontSource(path(kFontSource), content, font, d))
    put(image, image::kPageFont, image::kPageFontBytes, pageFontBytes(font), path(kFontSource), d);

  // The palette first: the pictures' colours are matched against it.
  std::vector<uint8_t> magazine;
  // If the palette cannot be read or parsed, the list is emptied, so the pictures are matched
  // against no palette rather than a half-filled one.
  if (readText(path(kMagazinePaletteSource), content, d) &&
      parseMagazinePalette(path(kMagazinePaletteSource), content, magazine, d))
    put(image, image::kMagazinePalette, image::kMagazinePaletteBytes, magazine, path(kMagazinePaletteSource), d);
  else
    magazine.clear();

  // One picture and one piece buffer serve all the pictures in turn; each is put into the image
  // before the next is read.
  IndexedPicture picture;
  std::vector<std::string> otherPalette;
  if (readPicture(path(kHeaderSource), picture, PictureKind::Header, magazine, d, otherPalette) && convertHeaderPicture(path(kHeaderSource), picture, piece, d))
    put(image, image::kHeaderPicture, image::kHeaderPictureBytes, piece, path(kHeaderSource), d);
  if (readPicture(path(kBackgroundSource), picture, PictureKind::Background, magazine, d, otherPalette) &&
      convertBackgroundPicture(path(kBackgroundSource), picture, piece, d))
    put(image, image::kBackgroundPicture, image::kBackgroundPictureBytes, piece, path(kBackgroundSource), d);
  // The labels have widths of their own, so the expected size is asked for per label. The order of
  // kLabelSources must be that of image::kLabel, as one index serves both.
  for (int item = 0; item < 5; ++item) {
    std::string label = path(std::string(kLabelsFolder) + "/" + kLabelSources[item].file);
    if (readPicture(label, picture, PictureKind::Label, magazine, d, otherPalette) && convertLabel(label, picture, kLabelSources[item].widthPixels, piece, d))
      put(image, image::kLabel[item], image::labelBytes(item), piece, label, d);
  }
  std::vector<uint8_t> palette;
  if (readPicture(path(kOpeningSource), picture, PictureKind::Opening, magazine, d, otherPalette) &&
      convertOpeningPicture(path(kOpeningSource), picture, piece, palette, d)) {
    // The opening picture gives two pieces, its pixels and a palette of its own, both put only
    // after the one conversion has succeeded.
    put(image, image::kOpeningPicture, image::kOpeningPictureBytes, piece, path(kOpeningSource), d);
    put(image, image::kOpeningPalette, image::kOpeningPaletteBytes, palette, path(kOpeningSource), d);
  }

  // Test: IssueMessages.ChangingThePaletteSaysHowToBringThePicturesAlong
  if (!otherPalette.empty()) {
    // One warning names all these pictures together, in the order they were read, and the build
    // can still succeed.
    std::string names;
    for (const std::string& p : otherPalette) names += (names.empty() ? "" : ", ") + p;
    d.warning(path(kMagazinePaletteSource), 0,
              names + (otherPalette.size() == 1 ? " shows" : " show") +
                  " its colours by index, though a paint program shows other ones. To bring the pictures' palettes along "
                  "after a change of this palette: quovel --issue FOLDER --dump-content NEW writes every picture with it; "
                  "copy NEW/pictures/ and NEW/labels/ over these");
  }
  if (readText(path(kListMarkerSource), content, d) && parseListMarker(path(kListMarkerSource), content, piece, d))
    put(image, image::kListMarker, image::kListMarkerBytes, piece, path(kListMarkerSource), d);
  if (readText(path(kSetupRowsSource), content, d) && parseSetupRows(path(kSetupRowsSource), content, piece, d))
    put(image, image::kSetupRows, image::kSetupRowsBytes, piece, path(kSetupRowsSource), d);
  if (readText(path(kInfoPageSource), content, d) && parseInfoPage(path(kInfoPageSource), content, piece, d))
    put(image, image::kInfoRows, image::kInfoRowsBytes, piece, path(kInfoPageSource), d);

  // These texts are constants and do not come from the folder, so they are put in even when
  // sources have failed.
  putString(image, image::kExitMessage, image::kExitMessageText);
  putString(image, image::kFileMissingMessage, image::kFileMissingMessageText);
  putString(image, image::kNoMemoryMessage, image::kNoMemoryMessageText);
  putString(image, image::kProgramFileName, image::kProgramFileNameText);
  putString(image, image::kLineBreak, image::kLineBreakText);
  return d.errors.size() == errorsBefore;
}

bool writeLoadImage(const std::string& outDir, const std::vector<uint8_t>& image, std::string& error) {
  std::error_code ec;
  // The error code is taken only to keep this call from throwing; if the folder cannot be made,
  // opening the file below fails and is reported there.
  std::filesystem::create_directories(outDir, ec);
  std::string binPath = outDir + "/load_image.bin";
  std::ofstream bin(binPath, std::ios::binary);
  bin.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  // A stream that did not open ignores the write and stays failed, so this one test covers both.
  if (!bin) return error = "cannot write " + binPath, false;

  std::string cppPath = outDir + "/load_image_blob.cpp";
  std::string text;
  // A byte takes at most four characters, as in "255,". This is only an estimate to save copying,
  // as the string grows when line breaks need more.
  text.reserve(image.size() * 4 + 256);
  text += "// Written by build_image from data/; edit the sources there, not this file.\n";
  text += "#include \"magazine/load_image.h\"\n\nalignas(16) const unsigned char kLoadImage[] = {";
  for (size_t i = 0; i < image.size(); ++i) {
    // Forty numbers to a line; the first break, at 0, comes right after the opening brace.
    if (i % 40 == 0) text += "\n";
    text += std::to_string(image[i]);
    text += ',';
  }
  // The comma left after the last number is allowed in a C++ initializer, so the loop needs no
  // special case for it.
  text += "\n};\nconst unsigned int kLoadImageSize = " + std::to_string(image.size()) + ";\n";
  std::ofstream cpp(cppPath, std::ios::binary);
  cpp.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (!cpp) return error = "cannot write " + cppPath, false;
  return true;
}
