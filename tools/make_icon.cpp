// make_icon LOAD_IMAGE.bin OUT_DIR: the program's desktop icon, the built-in issue's icon as the content
// library cuts it from the header picture (issueIconRgba), written as quovel-96.png and
// quovel-48.png for the desktop's icon theme.
#include <png.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "content/issue/issue_site.h"
#include "magazine/load_image.h"

namespace {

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
  const std::vector<uint8_t> big = issueIconRgba(img, false), small = issueIconRgba(img, true);
  std::string dir = argv[2];
  return writeRgba(dir + "/quovel-96.png", kIconPixels, big) && writeRgba(dir + "/quovel-48.png", kIconPixels / 2, small) ? 0 : 1;
}
