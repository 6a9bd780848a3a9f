// A WAV file of 16-bit stereo frames, written as the card's output arrives.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class WavWriter {
 public:
  WavWriter() = default;
  ~WavWriter();
  // The rate is rounded to whole frames a second in the header (38,587.5 is written as 38,588).
  bool open(const std::string& path, uint32_t rateHz, std::string& error);
  void write(const std::vector<int16_t>& interleaved);
  bool close(std::string& error);
  uint64_t framesWritten() const { return frames_; }

 private:
  std::FILE* f_ = nullptr;
  uint64_t frames_ = 0;
};
