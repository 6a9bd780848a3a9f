// Placeholder until the content pipeline lands: the pieces as raw files.
#include "platform/content_dump.h"

#include <filesystem>
#include <fstream>

#include "data/load_image.h"

// Returns false with error filled in, or true with error untouched. The directory is made before
// the length is checked, so a short image still leaves it behind.
bool dumpContent(const unsigned char* img, uint32_t bytes, const std::string& dir, std::string& error) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return error = "cannot create " + dir, false;
  if (bytes < image::kImageBytes) return error = "the load image is too short", false;
  std::ofstream(dir + "/TextStore.bin", std::ios::binary).write(reinterpret_cast<const char*>(img + image::kTextStore), image::kTextStoreBytes);
  return true;
}
