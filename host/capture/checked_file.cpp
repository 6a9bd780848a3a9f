/*
 * Gathers formatted text in memory and hands it to the file layer in blocks of about 64 KiB;
 * close() sends the remainder and completes the file.
 */
#include "host/capture/checked_file.h"

#include <cstdarg>
#include <cstdio>

// Never closed: abandoned (a file written under a temporary name leaves what was there before).
CheckedFile::~CheckedFile() = default;

bool CheckedFile::open(const std::string& path, std::string& error) {
  pending_.clear();
  open_ = out_.open(path, error);
  return open_;
}

void CheckedFile::flush() {
  if (!pending_.empty()) out_.write(pending_.data(), pending_.size());
  pending_.clear();
}

void CheckedFile::print(const char* format, ...) {
  if (!open_ || out_.failed()) return;
  char line[512];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (n < 0) return;
  if (static_cast<size_t>(n) < sizeof line) {
    pending_.append(line, static_cast<size_t>(n));
  } else {
    // n is the full length without the terminator: a 512-byte text lands here and needs 513. The
    // first pass used up args, so it is started again.
    std::string longer(static_cast<size_t>(n) + 1, '\0');
    va_start(args, format);
    std::vsnprintf(longer.data(), longer.size(), format, args);
    va_end(args);
    pending_.append(longer.data(), static_cast<size_t>(n));
  }
  if (pending_.size() >= 65536) flush();
}

bool CheckedFile::close(std::string& error) {
  if (!open_) return true;
  // Cleared first, so a second close() does nothing.
  open_ = false;
  flush();
  return out_.finish(error);
}
