/*
 * Reads whole files in binary mode, so no line ends are translated, and builds on that the path
 * and bytes of the program file and the part behind its head.
 */
#include "tests/support/files.h"

#include <fstream>
#include <iterator>

#include "magazine/load_image.h"

std::vector<uint8_t> readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string builtProgramFilePath() { return std::string(QUOVEL_BINARY_DIR) + "/" + image::kProgramFileNameText; }
std::vector<uint8_t> builtProgramFile() { return readBytes(builtProgramFilePath()); }

std::vector<uint8_t> moduleOf(const std::vector<uint8_t>& programFile) {
  // A file of exactly the head's length carries no module either; anything shorter must not reach
  // the iterator sum.
  if (programFile.size() <= image::kModuleOffsetBytes) return {};
  return {programFile.begin() + image::kModuleOffsetBytes, programFile.end()};
}
