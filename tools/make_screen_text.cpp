// make_screen_text LOAD_IMAGE.bin OUT.json: what each of the magazine's screens says, for the web
// page's screen-reader text (content/issue/issue_screens.h); the web site of any issue carries the
// same, made by --export-web.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "content/issue/issue_screens.h"
#include "magazine/load_image.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_screen_text LOAD_IMAGE.bin OUT.json\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::vector<unsigned char> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string error, out;
  if (!in.good() && !in.eof()) error = "cannot read it";
  else if (!screenTextJson(image.data(), static_cast<uint32_t>(image.size()), out, error)) {}
  if (!error.empty()) {
    std::fprintf(stderr, "make_screen_text: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  std::ofstream file(argv[2], std::ios::binary);
  file << out;
  if (!file.flush()) {
    std::fprintf(stderr, "make_screen_text: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
