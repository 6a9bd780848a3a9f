#include "host/app/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {
std::string sizeText(uint64_t bytes) {
  if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MB";
  if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KB";
  return std::to_string(bytes) + " bytes";
}
}  // namespace

bool readFileLimited(const std::string& path, uint64_t maxBytes, std::vector<uint8_t>& data, std::string& error) {
  data.clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return error = "cannot read " + path + " (" + std::strerror(errno) + ")", false;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    error = "cannot read " + path + " (" + std::strerror(errno) + ")";
    ::close(fd);
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    return error = path + " is a folder, not a file", false;
  }
  const std::string tooLarge = path + " is larger than " + sizeText(maxBytes);
  if (S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) > maxBytes) {
    ::close(fd);
    return error = tooLarge, false;
  }
  // A device or a pipe has no size to look at: read at most one byte past the limit.
  uint8_t chunk[65536];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = "cannot read " + path + " (" + std::strerror(errno) + ")";
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    if (data.size() + static_cast<uint64_t>(n) > maxBytes) {
      ::close(fd);
      data.clear();
      return error = tooLarge, false;
    }
    data.insert(data.end(), chunk, chunk + n);
  }
  ::close(fd);
  return true;
}

bool readTextLimited(const std::string& path, uint64_t maxBytes, std::string& text, std::string& error) {
  std::vector<uint8_t> data;
  if (!readFileLimited(path, maxBytes, data, error)) return false;
  text.assign(data.begin(), data.end());
  return true;
}
