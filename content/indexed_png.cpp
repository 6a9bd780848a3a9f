/*
 * Reads a palette PNG through libpng and keeps its pixels as indices. readIndexedPng opens the
 * file, checks the signature and words the error; readPalettePng does the libpng work and hands
 * back its outcome through the ReadFailure and the notIndexed flag.
 */
#include "content/indexed_png.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>

namespace {
struct ReadFailure {
  char message[256];
};

// libpng requires that its error handler never returns, so the text is saved first, cut to 255
// characters, and the jump then ends the read.
void onError(png_structp png, png_const_charp message) {
  auto* failure = static_cast<ReadFailure*>(png_get_error_ptr(png));
  std::snprintf(failure->message, sizeof failure->message, "%s", message);
  png_longjmp(png, 1);
}

// With a null handler libpng would print its warnings to stderr.
void onWarning(png_structp, png_const_charp) {}

// libpng reports errors by a long jump back here: nothing with a destructor is created between
// the setjmp and the end of the reading, so none is skipped.
bool readPalettePng(std::FILE* file, IndexedPicture& picture, ReadFailure& failure, bool& notIndexed) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &failure, onError, onWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  // An error in a later libpng call lands here; both structures exist by now, so both are freed.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  png_uint_32 width = png_get_image_width(png, info);
  png_uint_32 height = png_get_image_height(png, info);
  if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE) {
    notIndexed = true;
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  // Tested before pixels is sized, so a header can ask for at most 4096 x 4096 = 16,777,216 bytes.
  if (width > 4096 || height > 4096) {
    std::snprintf(failure.message, sizeof failure.message, "%ux%u pixels is larger than any picture of the magazine",
                  static_cast<unsigned>(width), static_cast<unsigned>(height));
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_packing(png);  // 1, 2 and 4 bits per pixel become one byte per pixel
  int passes = png_set_interlace_handling(png);
  // Must follow the two settings above: it applies them to the row layout, which makes a row
  // exactly width bytes.
  png_read_update_info(png, info);
  png_colorp colours = nullptr;
  int count = 0;
  png_get_PLTE(png, info, &colours, &count);
  picture.palette.resize(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) picture.palette[i] = {colours[i].red, colours[i].green, colours[i].blue};
  picture.width = static_cast<int>(width);
  picture.height = static_cast<int>(height);
  picture.pixels.resize(static_cast<size_t>(width) * height);
  // An interlaced file takes seven passes over the same rows, each filling in more pixels; a plain
  // one takes one.
  for (int pass = 0; pass < passes; ++pass)
    for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, picture.pixels.data() + static_cast<size_t>(y) * width, nullptr);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}
}  // namespace

bool readIndexedPng(const std::string& path, IndexedPicture& picture, std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return error = path + ": cannot be read", false;
  unsigned char signature[8] = {};
  bool isPng = std::fread(signature, 1, 8, file) == 8 && png_sig_cmp(signature, 0, 8) == 0;
  // libpng checks the signature itself, so it has to start from byte 0 again.
  std::rewind(file);
  if (!isPng) {
    std::fclose(file);
    return error = path + ": not a PNG file", false;
  }
  ReadFailure failure{};
  bool notIndexed = false;
  picture = {};
  bool ok = readPalettePng(file, picture, failure, notIndexed);
  std::fclose(file);
  if (ok) return true;
  // Drops what was stored before the error, such as a palette with half the rows.
  picture = {};
  if (notIndexed) return error = path + ": not an indexed (palette) PNG; save it with a palette of colour indices", false;
  error = path + ": " + (failure.message[0] ? failure.message : "cannot be read as a PNG");
  return false;
}
