// make_icon LOAD_IMAGE.bin OUT_DIR: the program's icon, cut from the header picture of the load
// image the program carries (the "Q" of the logo: columns 62-129, rows 9-104, set in the middle of
// a 96 x 96 square), in the magazine's colours, with the header's black as see-through. Writes quovel-96.png (the square as
// it is) and quovel-48.png (each 2 x 2 block averaged), for the desktop's icon theme.
#include <png.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "magazine/load_image.h"

namespace {
constexpr int kHeaderWidth = 640;
constexpr int kCutX = 62, kCutY = 9, kCutWidth = 68, kCutSize = 96;
constexpr int kMargin = (kCutSize - kCutWidth) / 2;
static_assert(kCutX + kCutWidth <= kHeaderWidth && kCutY + kCutSize <= 130);

bool writeRgba(const std::string& path, int size, const std::vector<uint8_t>& rgba) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(size);
  png.height = static_cast<png_uint_32>(size);
  png.format = PNG_FORMAT_RGBA;
  if (!png_image_write_to_file(&png, path.c_str(), 0, rgba.data(), 0, nullptr)) {
    std::fprintf(stderr, "make_icon: cannot write %s: %s\n", path.c_str(), png.message);
    return false;
  }
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_icon LOAD_IMAGE.bin OUT_DIR\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::vector<uint8_t> img((std::istreambuf_iterator<char>(in)), {});
  if (img.size() < image::kImageBytes) {
    std::fprintf(stderr, "make_icon: %s is not a load image (%zu bytes)\n", argv[1], img.size());
    return 1;
  }
  // The header holds two pixels a byte, high nibble left; colours are 6-bit DAC values.
  std::vector<uint8_t> big(static_cast<size_t>(kCutSize) * kCutSize * 4);
  for (int y = 0; y < kCutSize; ++y)
    for (int x = 0; x < kCutSize; ++x) {
      if (x < kMargin || x >= kMargin + kCutWidth) continue;  // see-through
      size_t p = static_cast<size_t>(kCutY + y) * kHeaderWidth + static_cast<size_t>(kCutX + x - kMargin);
      uint8_t pair = img[image::kHeaderPicture + p / 2];
      uint8_t colour = p % 2 ? pair & 0x0F : pair >> 4;
      uint8_t* out = &big[(static_cast<size_t>(y) * kCutSize + static_cast<size_t>(x)) * 4];
      for (int k = 0; k < 3; ++k) {
        uint8_t six = img[image::kMagazinePalette + 3 * colour + k] & 0x3F;
        out[k] = static_cast<uint8_t>(six << 2 | six >> 4);
      }
      out[3] = colour == 0 ? 0 : 255;
    }
  // Halved: the colours of the opaque pixels of each 2 x 2 block averaged, the cover as alpha.
  constexpr int kSmall = kCutSize / 2;
  std::vector<uint8_t> small(static_cast<size_t>(kSmall) * kSmall * 4);
  for (int y = 0; y < kSmall; ++y)
    for (int x = 0; x < kSmall; ++x) {
      std::array<int, 3> sum{};
      int opaque = 0;
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
          const uint8_t* p = &big[(static_cast<size_t>(2 * y + dy) * kCutSize + static_cast<size_t>(2 * x + dx)) * 4];
          if (!p[3]) continue;
          ++opaque;
          for (int k = 0; k < 3; ++k) sum[k] += p[k];
        }
      uint8_t* out = &small[(static_cast<size_t>(y) * kSmall + static_cast<size_t>(x)) * 4];
      for (int k = 0; k < 3; ++k) out[k] = static_cast<uint8_t>(opaque ? sum[k] / opaque : 0);
      out[3] = static_cast<uint8_t>(opaque * 255 / 4);
    }
  std::string dir = argv[2];
  return writeRgba(dir + "/quovel-96.png", kCutSize, big) && writeRgba(dir + "/quovel-48.png", kSmall, small) ? 0 : 1;
}
