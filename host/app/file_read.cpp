/*
 * Hands both size-limited reads to files::readWhole, which fills the caller's buffer and error.
 */
#include "host/app/file_read.h"

#include "host/files/files.h"

bool readFileLimited(const std::string& path, uint64_t maxBytes, std::vector<uint8_t>& data, std::string& error) {
  return files::readWhole(path, maxBytes, data, error);
}

bool readTextLimited(const std::string& path, uint64_t maxBytes, std::string& text, std::string& error) {
  // Every status other than Read, Missing included, becomes false.
  return files::readWhole(path, maxBytes, text, error) == files::ReadStatus::Read;
}
