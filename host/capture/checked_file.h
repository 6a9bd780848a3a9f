// A text file written line by line with every write checked: the first failure (a full disk,
// /dev/full, a closed pipe) is kept, later writes are skipped, and close() names the file.
#pragma once
#include <cstdio>
#include <string>

class CheckedFile {
 public:
  CheckedFile() = default;
  ~CheckedFile();
  CheckedFile(const CheckedFile&) = delete;
  CheckedFile& operator=(const CheckedFile&) = delete;
  bool open(const std::string& path, std::string& error);
  bool isOpen() const { return f_ != nullptr; }
  void print(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Flushes and closes; false with a message naming the file when any write or the close failed.
  bool close(std::string& error);

 private:
  std::FILE* f_ = nullptr;
  std::string path_;
  std::string error_;
};
