// A text file written line by line through the file layer (host/files), every write checked: the
// first failure (a full disk, /dev/full, a closed pipe) is kept, later writes are skipped, and
// close() names the file. A regular file takes its place only when it is complete.
#pragma once
#include <string>

#include "host/files/files.h"

class CheckedFile {
 public:
  CheckedFile() = default;
  ~CheckedFile();  // without close(): abandoned, what the path named is left as it was
  CheckedFile(const CheckedFile&) = delete;
  CheckedFile& operator=(const CheckedFile&) = delete;
  bool open(const std::string& path, std::string& error);
  bool isOpen() const { return open_; }
  void print(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Flushes and closes; false with a message naming the file when any write or the close failed.
  bool close(std::string& error);

 private:
  void flush();
  files::Output out_;
  bool open_ = false;
  std::string pending_;
};
