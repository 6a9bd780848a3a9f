// PNG files. RGB pictures go through libpng's simplified interface; indexed ones through its full
// interface, which keeps the palette and the indices as they are stored.
#include "content/pictures/png_file.h"
#include "content/source_file.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace {
// Larger pictures than any screen or golden here are refused before anything is allocated.
constexpr png_uint_32 kMaxSide = 8192;
constexpr uint64_t kMaxPixels = 16u << 20;

struct PngFailure {
  char message[256];
};

void onError(png_structp png, png_const_charp message) {
  auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
  std::snprintf(failure->message, sizeof failure->message, "%s", message);
  png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

// libpng reports errors by a long jump back here: nothing with a destructor is created between
// the setjmp and the end of the reading, so none is skipped.
bool readPalettePng(std::FILE* file, IndexedPicture& picture, PngFailure& failure, bool& notIndexed) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &failure, onError, onWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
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
  if (width > 4096 || height > 4096) {
    std::snprintf(failure.message, sizeof failure.message, "%ux%u pixels is larger than any picture of the magazine",
                  static_cast<unsigned>(width), static_cast<unsigned>(height));
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_packing(png);  // 1, 2 and 4 bits per pixel become one byte per pixel
  int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  png_colorp colours = nullptr;
  int count = 0;
  png_get_PLTE(png, info, &colours, &count);
  picture.palette.resize(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) picture.palette[i] = {colours[i].red, colours[i].green, colours[i].blue};
  picture.width = static_cast<int>(width);
  picture.height = static_cast<int>(height);
  picture.pixels.resize(static_cast<size_t>(width) * height);
  for (int pass = 0; pass < passes; ++pass)
    for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, picture.pixels.data() + static_cast<size_t>(y) * width, nullptr);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// libpng reports errors by a long jump back here: nothing with a destructor is created between
// the setjmp and the end of the writing.
bool writePalettePng(std::FILE* file, int width, int height, const uint8_t* pixels, const PngPalette& palette,
                     PngFailure& failure) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, onError, onWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color colours[256];
  int count = static_cast<int>(palette.size());
  for (int i = 0; i < count; ++i) colours[i] = {palette[i][0], palette[i][1], palette[i][2]};
  png_set_PLTE(png, info, colours, count);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) png_write_row(png, pixels + static_cast<size_t>(y) * width);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

// The description of a width x height RGB picture for libpng's simplified writer.
png_image rgbImage(int width, int height) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = static_cast<png_uint_32>(width);
  img.height = static_cast<png_uint_32>(height);
  img.format = PNG_FORMAT_RGB;
  return img;
}

// 0x00RRGGBB pixels as the R, G, B bytes a PNG_FORMAT_RGB image holds.
std::vector<uint8_t> rgbBytes(const std::vector<uint32_t>& rgb) {
  std::vector<uint8_t> bytes(rgb.size() * 3);
  for (size_t i = 0; i < rgb.size(); ++i) {
    bytes[i * 3] = (rgb[i] >> 16) & 0xFF;
    bytes[i * 3 + 1] = (rgb[i] >> 8) & 0xFF;
    bytes[i * 3 + 2] = rgb[i] & 0xFF;
  }
  return bytes;
}
}  // namespace

bool writePngRgb(const std::string& path, int width, int height, const std::vector<uint32_t>& rgb, std::string& error) {
  if (width <= 0 || height <= 0 || static_cast<uint64_t>(width) * static_cast<uint64_t>(height) != rgb.size()) {
    error = "no picture to write to " + path;
    return false;
  }
  png_image img = rgbImage(width, height);
  const std::vector<uint8_t> bytes = rgbBytes(rgb);
  if (!png_image_write_to_file(&img, path.c_str(), 0, bytes.data(), 0, nullptr)) {
    error = "cannot write " + path + ": " + img.message;
    return false;
  }
  return true;
}

bool readPngRgb(const std::string& path, int& width, int& height, std::vector<uint32_t>& rgb, std::string& error) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) {
    error = "cannot read " + path + ": " + img.message;
    return false;
  }
  if (img.width == 0 || img.height == 0 || img.width > kMaxSide || img.height > kMaxSide ||
      static_cast<uint64_t>(img.width) * img.height > kMaxPixels) {
    error = path + ": a picture of " + std::to_string(img.width) + " x " + std::to_string(img.height) +
            " pixels is larger than this program reads";
    png_image_free(&img);
    return false;
  }
  img.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> bytes;
  try {
    bytes.resize(PNG_IMAGE_SIZE(img));
  } catch (const std::bad_alloc&) {
    error = path + ": not enough memory for the picture";
    png_image_free(&img);
    return false;
  }
  if (!png_image_finish_read(&img, nullptr, bytes.data(), 0, nullptr)) {
    error = "cannot read " + path + ": " + img.message;
    png_image_free(&img);
    return false;
  }
  width = static_cast<int>(img.width);
  height = static_cast<int>(img.height);
  rgb.resize(static_cast<size_t>(width) * height);
  for (size_t i = 0; i < rgb.size(); ++i)
    rgb[i] = (static_cast<uint32_t>(bytes[i * 3]) << 16) | (static_cast<uint32_t>(bytes[i * 3 + 1]) << 8) | bytes[i * 3 + 2];
  return true;
}

namespace {
// A true-colour PNG (RGB, RGBA, grey, grey with alpha, any bit depth) through libpng's full
// interface, as 8-bit RGBA. The samples are taken as they are stored, whatever gamma the file
// names or leaves out: 16-bit ones are scaled to 8 bits (0x2424 -> 0x24), never converted from
// linear light, just as 8-bit ones are kept. libpng reports errors by a long jump back here:
// nothing with a destructor is created between the setjmp and the end of the reading (`bytes`
// belongs to the caller).
// Test: ContentPictures.SixteenBitPicturesKeepTheirColours
bool readTrueColourFile(std::FILE* file, IndexedPicture& picture, std::vector<uint8_t>& bytes, PngFailure& failure) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &failure, onError, onWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  if (width == 0 || height == 0 || width > 4096 || height > 4096) {
    std::snprintf(failure.message, sizeof failure.message, "%ux%u pixels is larger than any picture of the magazine",
                  static_cast<unsigned>(width), static_cast<unsigned>(height));
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  const png_byte type = png_get_color_type(png, info);
  png_set_expand(png);  // low bit depths to 8, a tRNS chunk to alpha
  if (png_get_bit_depth(png, info) == 16) png_set_scale_16(png);
  if (!(type & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
  if (!(type & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS)) png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != 4u * width) {
    std::snprintf(failure.message, sizeof failure.message, "a colour format this program does not read");
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  bytes.resize(4u * static_cast<size_t>(width) * height);
  for (int pass = 0; pass < passes; ++pass)
    for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, bytes.data() + 4u * static_cast<size_t>(y) * width, nullptr);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  picture.width = static_cast<int>(width);
  picture.height = static_cast<int>(height);
  return true;
}

bool readTrueColour(std::FILE* file, const std::string& path, IndexedPicture& picture, std::string& error) {
  PngFailure failure{};
  std::vector<uint8_t> bytes;
  if (!readTrueColourFile(file, picture, bytes, failure))
    return error = path + ": " + (failure.message[0] ? failure.message : "cannot be read as a PNG"), false;
  picture.trueColour = true;
  picture.argb.resize(static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height));
  for (size_t i = 0; i < picture.argb.size(); ++i)
    picture.argb[i] = static_cast<uint32_t>(bytes[4 * i + 3]) << 24 | static_cast<uint32_t>(bytes[4 * i]) << 16 |
                      static_cast<uint32_t>(bytes[4 * i + 1]) << 8 | bytes[4 * i + 2];
  return true;
}

bool readPng(const std::string& path, IndexedPicture& picture, bool trueColourToo, std::string& error) {
  // The picture is read whole through the file layer and decoded from memory, so that nothing
  // put in its place after the layer looked at it (a FIFO, a device) is ever opened.
  std::string why;
  std::string content;
  if (SourceStatus s = readSource(path, SourceKind::Picture, content, why); s != SourceStatus::Read)
    return error = path + ": " + (s == SourceStatus::Missing ? "cannot be read" : why), false;
  if (content.empty()) return error = path + ": not a PNG file", false;
  std::FILE* file = fmemopen(content.data(), content.size(), "rb");
  if (!file) return error = path + ": cannot be read", false;
  unsigned char signature[8] = {};
  bool isPng = std::fread(signature, 1, 8, file) == 8 && png_sig_cmp(signature, 0, 8) == 0;
  std::rewind(file);
  if (!isPng) {
    std::fclose(file);
    return error = path + ": not a PNG file", false;
  }
  PngFailure failure{};
  bool notIndexed = false;
  picture = {};
  bool ok = readPalettePng(file, picture, failure, notIndexed);
  if (ok) return std::fclose(file), true;
  picture = {};
  if (notIndexed && trueColourToo) {
    std::rewind(file);
    ok = readTrueColour(file, path, picture, error);
    std::fclose(file);
    if (!ok) picture = {};
    return ok;
  }
  std::fclose(file);
  if (notIndexed) return error = path + ": not an indexed (palette) PNG; save it with a palette of colour indices", false;
  error = path + ": " + (failure.message[0] ? failure.message : "cannot be read as a PNG");
  return false;
}
}  // namespace

bool readIndexedPng(const std::string& path, IndexedPicture& picture, std::string& error) {
  return readPng(path, picture, false, error);
}

bool readPicturePng(const std::string& path, IndexedPicture& picture, std::string& error) {
  return readPng(path, picture, true, error);
}

bool writeIndexedPng(const std::string& path, int width, int height, const std::vector<uint8_t>& pixels,
                     const PngPalette& palette, std::string& error) {
  if (width <= 0 || height <= 0 || static_cast<uint64_t>(width) * static_cast<uint64_t>(height) != pixels.size() ||
      palette.empty() || palette.size() > 256) {
    error = "no indexed picture to write to " + path;
    return false;
  }
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return error = "cannot write " + path, false;
  PngFailure failure{};
  bool ok = writePalettePng(file, width, height, pixels.data(), palette, failure);
  ok = std::fclose(file) == 0 && ok;
  if (!ok) error = "cannot write " + path + (failure.message[0] ? std::string(": ") + failure.message : "");
  return ok;
}

namespace {
// A stream into memory that the writers above take as a FILE*, so that both paths make the same bytes.
struct MemoryStream {
  char* data = nullptr;
  size_t size = 0;
  std::FILE* file = nullptr;
  MemoryStream() { file = open_memstream(&data, &size); }
  ~MemoryStream() {
    if (file) std::fclose(file);
    std::free(data);
  }
  bool finish(std::vector<uint8_t>& out) {
    bool ok = file && std::fclose(file) == 0;
    file = nullptr;
    if (ok) out.assign(reinterpret_cast<uint8_t*>(data), reinterpret_cast<uint8_t*>(data) + size);
    return ok;
  }
};
}  // namespace

bool encodePngRgb(int width, int height, const std::vector<uint32_t>& rgb, std::vector<uint8_t>& png, std::string& error) {
  if (width <= 0 || height <= 0 || static_cast<uint64_t>(width) * static_cast<uint64_t>(height) != rgb.size())
    return error = "no picture to write", false;
  png_image img = rgbImage(width, height);
  const std::vector<uint8_t> bytes = rgbBytes(rgb);
  MemoryStream m;
  if (!m.file) return error = "no memory for the picture", false;
  if (!png_image_write_to_stdio(&img, m.file, 0, bytes.data(), 0, nullptr))
    return error = std::string("the picture cannot be encoded: ") + img.message, false;
  if (!m.finish(png)) return error = "no memory for the picture", false;
  return true;
}

bool encodeIndexedPng(int width, int height, const std::vector<uint8_t>& pixels, const PngPalette& palette,
                      std::vector<uint8_t>& png, std::string& error) {
  if (width <= 0 || height <= 0 || static_cast<uint64_t>(width) * static_cast<uint64_t>(height) != pixels.size() ||
      palette.empty() || palette.size() > 256)
    return error = "no indexed picture to write", false;
  MemoryStream m;
  if (!m.file) return error = "no memory for the picture", false;
  PngFailure failure{};
  if (!writePalettePng(m.file, width, height, pixels.data(), palette, failure))
    return error = std::string("the picture cannot be encoded") + (failure.message[0] ? std::string(": ") + failure.message : ""),
           false;
  if (!m.finish(png)) return error = "no memory for the picture", false;
  return true;
}
