#include "host/capture/checked_file.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>

CheckedFile::~CheckedFile() {
  std::string ignored;
  close(ignored);
}

bool CheckedFile::open(const std::string& path, std::string& error) {
  path_ = path;
  error_.clear();
  f_ = std::fopen(path.c_str(), "w");
  if (!f_) return error = "cannot write " + path + " (" + std::strerror(errno) + ")", false;
  return true;
}

void CheckedFile::print(const char* format, ...) {
  if (!f_ || !error_.empty()) return;
  va_list args;
  va_start(args, format);
  int n = std::vfprintf(f_, format, args);
  va_end(args);
  if (n < 0 || std::ferror(f_)) error_ = "cannot write " + path_ + " (" + std::strerror(errno) + ")";
}

bool CheckedFile::close(std::string& error) {
  if (f_) {
    if (std::fflush(f_) != 0 && error_.empty()) error_ = "cannot write " + path_ + " (" + std::strerror(errno) + ")";
    if (std::fclose(f_) != 0 && error_.empty()) error_ = "cannot close " + path_ + " (" + std::strerror(errno) + ")";
    f_ = nullptr;
  }
  if (!error_.empty()) return error = error_, false;
  return true;
}
