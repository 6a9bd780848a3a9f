#include "host/capture/wav_file.h"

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
constexpr size_t kPieceBytes = 65536;
}  // namespace

// Never closed: abandoned (a file written under a temporary name leaves what was there before).
WavWriter::~WavWriter() = default;

bool WavWriter::flush() {
  if (bytes_.empty()) return !out_.failed();
  bool ok = out_.write(bytes_.data(), bytes_.size());
  bytes_.clear();
  return ok;
}

bool WavWriter::open(const std::string& path, uint32_t rateHz, std::string& error) {
  frames_ = 0;
  bytes_.clear();
  open_ = false;
  if (!out_.open(path, error)) return false;
  open_ = true;
  streaming_ = !out_.seekable();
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
  bytes_.assign(h, h + sizeof h);
  // The header goes out at once: a device that takes nothing is found before the run.
  if (!flush()) return error = out_.failure(), false;
  return true;
}

void WavWriter::write(const std::vector<int16_t>& interleaved) {
  if (!open_ || out_.failed()) return;
  size_t at = bytes_.size();
  bytes_.resize(at + interleaved.size() * 2);
  for (size_t i = 0; i < interleaved.size(); ++i) le16(&bytes_[at + 2 * i], static_cast<uint16_t>(interleaved[i]));
  frames_ += interleaved.size() / 2;
  if (bytes_.size() >= kPieceBytes) flush();
}

bool WavWriter::close(std::string& error) {
  if (!open_) return true;
  open_ = false;
  flush();
  if (!out_.failed() && !streaming_) {
    uint64_t dataBytes = frames_ * 4;
    if (dataBytes > kMostDataBytes) dataBytes = kMostDataBytes;
    uint8_t b[4];
    le32(b, static_cast<uint32_t>(36 + dataBytes));
    out_.writeAt(4, b, 4);
    le32(b, static_cast<uint32_t>(dataBytes));
    out_.writeAt(40, b, 4);
  }
  return out_.finish(error);
}
