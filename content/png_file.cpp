// PNG files through libpng's simplified interface: RGB in and out, whatever the file's own format
// (palette, grey, alpha or 16-bit channels are converted by libpng on reading).
#include "content/png_file.h"

#include <png.h>

#include <new>

namespace {
// Larger pictures than any screen or golden here are refused before anything is allocated.
constexpr png_uint_32 kMaxSide = 8192;
// Tighter than the side limit alone: 8192 x 2048 is exactly 16,777,216 pixels and passes, 8192 x
// 8192 does not.
constexpr uint64_t kMaxPixels = 16u << 20;
}  // namespace

bool writePngRgb(const std::string& path, int width, int height, const std::vector<uint32_t>& rgb, std::string& error) {
  // The product is taken in 64 bits, as 65536 x 65536 would wrap to 0 in 32 bits and match an
  // empty rgb.
  if (width <= 0 || height <= 0 || static_cast<uint64_t>(width) * static_cast<uint64_t>(height) != rgb.size()) {
    error = "no picture to write to " + path;
    return false;
  }
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = static_cast<png_uint_32>(width);
  img.height = static_cast<png_uint_32>(height);
  img.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> bytes(rgb.size() * 3);
  for (size_t i = 0; i < rgb.size(); ++i) {
    bytes[i * 3] = (rgb[i] >> 16) & 0xFF;
    bytes[i * 3 + 1] = (rgb[i] >> 8) & 0xFF;
    bytes[i * 3 + 2] = rgb[i] & 0xFF;
  }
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
  // Only the header has been parsed so far, so the size is judged before the buffer exists. From
  // here on each early return must free what libpng holds for img.
  if (img.width == 0 || img.height == 0 || img.width > kMaxSide || img.height > kMaxSide ||
      static_cast<uint64_t>(img.width) * img.height > kMaxPixels) {
    error = path + ": a picture of " + std::to_string(img.width) + " x " + std::to_string(img.height) +
            " pixels is larger than this program reads";
    png_image_free(&img);
    return false;
  }
  // Replaces the file's own format, filled in by the begin call, so that libpng converts to three
  // bytes per pixel; PNG_IMAGE_SIZE below depends on it.
  img.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> bytes;
  try {
    bytes.resize(PNG_IMAGE_SIZE(img));
  } catch (const std::bad_alloc&) {
    error = path + ": not enough memory for the picture";
    png_image_free(&img);
    return false;
  }
  // With no background given, libpng composites transparent pixels onto what the buffer holds;
  // resize filled it with zeros, so they come out over black.
  if (!png_image_finish_read(&img, nullptr, bytes.data(), 0, nullptr)) {
    error = "cannot read " + path + ": " + img.message;
    png_image_free(&img);
    return false;
  }
  // The outputs are set only from here, so a refused or failed read leaves the caller's values as
  // they were.
  width = static_cast<int>(img.width);
  height = static_cast<int>(img.height);
  rgb.resize(static_cast<size_t>(width) * height);
  for (size_t i = 0; i < rgb.size(); ++i)
    rgb[i] = (static_cast<uint32_t>(bytes[i * 3]) << 16) | (static_cast<uint32_t>(bytes[i * 3 + 1]) << 8) | bytes[i * 3 + 2];
  return true;
}
