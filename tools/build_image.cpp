// build_image DATA_DIR OUT_DIR: builds the magazine's load image from the editable sources in
// DATA_DIR (texts, font, pictures, labels, marker, palette, setup rows) and writes
// OUT_DIR/load_image.bin and OUT_DIR/load_image_blob.cpp. Every fault in a source is reported as
// "file:line: message" and fails the build; a missing text only warns and gets stand-in pages.
#include <cstdio>
#include <string>
#include <vector>

#include "content/issue/load_image_builder.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: build_image DATA_DIR OUT_DIR\n");
    return 2;
  }
  Diagnostics d;
  std::vector<uint8_t> image;
  bool built = buildLoadImage(argv[1], image, d);
  for (const std::string& w : d.warnings) std::fprintf(stderr, "warning: %s\n", w.c_str());
  for (const std::string& e : d.errors) std::fprintf(stderr, "error: %s\n", e.c_str());
  if (!built) {
    std::fprintf(stderr, "build_image: %zu error%s in the magazine's content; nothing written\n", d.errors.size(),
                 d.errors.size() == 1 ? "" : "s");
    return 1;
  }
  std::string error;
  if (!writeLoadImage(argv[2], image, error)) {
    std::fprintf(stderr, "build_image: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
