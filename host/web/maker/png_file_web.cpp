// The PNG readers of content/pictures/png_file.h in the maker's page: the file as the page wrote
// it into the program's memory, its image data as the page inflated it (png_pixels.h).
#include <map>

#include "content/pictures/png_file.h"
#include "content/source_file.h"
#include "host/web/maker/png_pixels.h"

namespace {
std::map<std::string, std::vector<uint8_t>> inflated;

bool readPng(const std::string& path, IndexedPicture& picture, bool trueColourToo, std::string& error) {
  picture = {};
  // Read as the native reader reads it (content/pictures/png_file.cpp), with its messages.
  std::string why, content;
  if (SourceStatus s = readSource(path, SourceKind::Picture, content, why); s != SourceStatus::Read)
    return error = path + ": " + (s == SourceStatus::Missing ? "cannot be read" : why), false;
  const std::vector<uint8_t> bytes(content.begin(), content.end());
  auto data = inflated.find(path);
  return decodePng(path, bytes, data == inflated.end() ? nullptr : &data->second, trueColourToo, picture, error);
}
}  // namespace

void inflatedPngData(const std::string& path, std::vector<uint8_t> data) { inflated[path] = std::move(data); }
void forgetInflatedPngData() { inflated.clear(); }

bool readIndexedPng(const std::string& path, IndexedPicture& picture, std::string& error) {
  return readPng(path, picture, false, error);
}
bool readPicturePng(const std::string& path, IndexedPicture& picture, std::string& error) {
  return readPng(path, picture, true, error);
}
bool writeIndexedPng(const std::string& path, int, int, const std::vector<uint8_t>&, const PngPalette&, std::string& error) {
  return error = "cannot write " + path + ": the page writes no pictures", false;
}
bool writePngRgb(const std::string& path, int, int, const std::vector<uint32_t>&, std::string& error) {
  return error = "cannot write " + path + ": the page writes no pictures", false;
}
bool readPngRgb(const std::string& path, int&, int&, std::vector<uint32_t>&, std::string& error) {
  return error = "cannot read " + path + ": the page reads pictures as the issue's sources only", false;
}
