/*
 * Streams 16-bit stereo samples into a WAV file whose length is not known at the start. Opening
 * writes the 44-byte header with the sizes of an empty file, writing appends samples and counts
 * frames, and closing goes back to fill in the sizes from that count; the destructor closes a file
 * still open.
 */
#include "host/wav_file.h"

namespace {
void put32(std::FILE* f, uint32_t v) {
  uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
  std::fwrite(b, 1, 4, f);
}
void put16(std::FILE* f, uint16_t v) {
  uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
  std::fwrite(b, 1, 2, f);
}
}  // namespace

WavWriter::~WavWriter() {
  std::string ignored;
  close(ignored);
}

bool WavWriter::open(const std::string& path, uint32_t rateHz, std::string& error) {
  f_ = std::fopen(path.c_str(), "wb");
  if (!f_) {
    error = "cannot write " + path;
    return false;
  }
  std::fwrite("RIFF", 1, 4, f_);
  put32(f_, 36);
  std::fwrite("WAVEfmt ", 1, 8, f_);
  put32(f_, 16);
  put16(f_, 1);
  put16(f_, 2);
  put32(f_, rateHz);
  // Bytes a second, at four bytes a frame: 48000 Hz gives 192000.
  put32(f_, rateHz * 4);
  put16(f_, 4);
  put16(f_, 16);
  std::fwrite("data", 1, 4, f_);
  put32(f_, 0);
  return true;
}

void WavWriter::write(const std::vector<int16_t>& interleaved) {
  if (!f_) return;
  for (int16_t s : interleaved) put16(f_, static_cast<uint16_t>(s));
  frames_ += interleaved.size() / 2;
}

bool WavWriter::close(std::string& error) {
  if (!f_) return true;
  uint64_t dataBytes = frames_ * 4;
  if (dataBytes > 0xFFFFFFF0u) dataBytes = 0xFFFFFFF0u;
  std::fseek(f_, 4, SEEK_SET);
  put32(f_, static_cast<uint32_t>(36 + dataBytes));
  // The data size is the header's last four bytes, 40 to 43.
  std::fseek(f_, 40, SEEK_SET);
  put32(f_, static_cast<uint32_t>(dataBytes));
  bool ok = std::fclose(f_) == 0;
  f_ = nullptr;
  if (!ok) error = "cannot finish the WAV file";
  return ok;
}
