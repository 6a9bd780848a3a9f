// A WAV file of 16-bit stereo frames, written as the card's output arrives, through the file layer
// (host/files: a regular file takes its place when it is complete, a device or a FIFO is written
// in place). Every write is checked: the first that fails is kept and named by close(). A file that can seek gets its sizes
// filled in at close; a stream that cannot (a pipe, a terminal) gets the sizes players read as
// "until the end of the stream" (FFFFFFFFh), since they can never be written back.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/files/files.h"

class WavWriter {
 public:
  WavWriter() = default;
  ~WavWriter();  // without close(): abandoned, what the path named is left as it was
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;
  // The rate is rounded to whole frames a second in the header (38,587.5 is written as 38,588).
  // "-" is standard output.
  bool open(const std::string& path, uint32_t rateHz, std::string& error);
  void write(const std::vector<int16_t>& interleaved);
  // Finishes the header and closes the file; false with a message naming the file when any write,
  // the header or the close failed.
  bool close(std::string& error);
  uint64_t framesWritten() const { return frames_; }
  bool streaming() const { return streaming_; }
  bool failed() const { return out_.failed(); }

 private:
  bool flush();
  files::Output out_;
  bool open_ = false;
  bool streaming_ = false;
  uint64_t frames_ = 0;
  std::vector<uint8_t> bytes_;  // written in pieces of 64 KB
};
