#include "host/capture/wav_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace {
void le32(uint8_t* b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
}
void le16(uint8_t* b, uint16_t v) {
  b[0] = static_cast<uint8_t>(v);
  b[1] = static_cast<uint8_t>(v >> 8);
}
constexpr uint32_t kUnknownSize = 0xFFFFFFFFu;  // a stream's sizes: to the end
constexpr uint64_t kMostDataBytes = 0xFFFFFFFFull - 36;  // what a RIFF chunk of 32-bit size can hold
}  // namespace

WavWriter::~WavWriter() {
  std::string ignored;
  close(ignored);
}

bool WavWriter::put(const void* data, size_t bytes) {
  if (!f_ || !error_.empty()) return false;
  if (std::fwrite(data, 1, bytes, f_) != bytes) {
    error_ = "cannot write " + path_ + " (" + std::strerror(errno) + ")";
    return false;
  }
  return true;
}

bool WavWriter::open(const std::string& path, uint32_t rateHz, std::string& error) {
  path_ = path == "-" ? "standard output" : path;
  error_.clear();
  frames_ = 0;
  if (path == "-") {
    f_ = stdout;
    ownsFile_ = false;
  } else {
    f_ = std::fopen(path.c_str(), "wb");
    ownsFile_ = true;
  }
  if (!f_) return error = "cannot write " + path + " (" + std::strerror(errno) + ")", false;
  struct stat st {};
  streaming_ = fstat(fileno(f_), &st) != 0 || !S_ISREG(st.st_mode);
  uint8_t h[44];
  std::memcpy(h, "RIFF", 4);
  le32(h + 4, streaming_ ? kUnknownSize : 36);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  le32(h + 16, 16);
  le16(h + 20, 1);  // PCM
  le16(h + 22, 2);  // stereo
  le32(h + 24, rateHz);
  le32(h + 28, rateHz * 4);
  le16(h + 32, 4);
  le16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  le32(h + 40, streaming_ ? kUnknownSize : 0);
  if (!put(h, sizeof h)) return error = error_, false;
  return true;
}

void WavWriter::write(const std::vector<int16_t>& interleaved) {
  if (!f_ || !error_.empty()) return;
  bytes_.resize(interleaved.size() * 2);
  for (size_t i = 0; i < interleaved.size(); ++i) le16(&bytes_[2 * i], static_cast<uint16_t>(interleaved[i]));
  if (put(bytes_.data(), bytes_.size())) frames_ += interleaved.size() / 2;
}

bool WavWriter::close(std::string& error) {
  if (!f_) return error_.empty() ? true : (error = error_, false);
  if (error_.empty() && !streaming_) {
    uint64_t dataBytes = frames_ * 4;
    if (dataBytes > kMostDataBytes) dataBytes = kMostDataBytes;
    uint8_t b[4];
    le32(b, static_cast<uint32_t>(36 + dataBytes));
    bool ok = std::fseek(f_, 4, SEEK_SET) == 0 && std::fwrite(b, 1, 4, f_) == 4;
    le32(b, static_cast<uint32_t>(dataBytes));
    ok = ok && std::fseek(f_, 40, SEEK_SET) == 0 && std::fwrite(b, 1, 4, f_) == 4;
    if (!ok) error_ = "cannot finish the header of " + path_ + " (" + std::strerror(errno) + ")";
  }
  if (std::fflush(f_) != 0 && error_.empty()) error_ = "cannot write " + path_ + " (" + std::strerror(errno) + ")";
  if (ownsFile_ && std::fclose(f_) != 0 && error_.empty())
    error_ = "cannot close " + path_ + " (" + std::strerror(errno) + ")";
  f_ = nullptr;
  if (!error_.empty()) return error = error_, false;
  return true;
}
