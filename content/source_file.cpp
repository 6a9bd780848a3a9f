/*
 * Failures come back as a plain false: the error_code overload keeps is_regular_file from
 * throwing, and directories are refused before opening.
 */
#include "content/source_file.h"

#include <filesystem>
#include <fstream>
#include <iterator>

bool sourceFileExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

bool readSourceFile(const std::string& path, std::string& content) {
  if (!sourceFileExists(path)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  content.assign(std::istreambuf_iterator<char>(in), {});
  return !in.bad();
}
