// A headless run as a video file with its sound, written through FFmpeg's libraries.
//   .mkv: FFV1 (lossless RGB) with FLAC, for archives; two runs of the same command give the same
//         bytes (no encoder strings, no random identifiers, one thread).
//   .mp4: H.264 (4:2:0) with AAC, for sharing.
// Every frame of the run is one frame of the video, at its own virtual time: the setup screen's
// frames at the text mode's 70.086 Hz, the magazine's at 59.94 Hz, in one file. A frame is shown
// from the retrace that began its scan to the one that ended it (its pts and duration in
// microseconds of virtual time from power-on; the .mkv container keeps milliseconds). Every mode
// fills one picture at 4:3, as a monitor shows it: 640 N x 480 N pixels, each taken from the
// nearest pixel of the frame (720x400 text, 320x400 double-scanned mode 13h and 640x480 alike).
// The sound is the card's output resampled to 48 kHz, its samples held to the virtual clock
// (silence where the card gave none).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "machine/frame.h"
#include "machine/time.h"

class VideoFile {
 public:
  static constexpr int kWidth = 640, kHeight = 480;  // the picture at scale 1
  static constexpr int kAudioRateHz = 48'000;

  VideoFile();
  ~VideoFile();
  VideoFile(const VideoFile&) = delete;
  VideoFile& operator=(const VideoFile&) = delete;

  // The container and codecs by the name's ending (.mkv or .mp4); scale 1 to 4.
  bool open(const std::string& path, int scale, std::string& error);
  // A finished frame (with pixels) at the retrace that ended it.
  void addFrame(const FrameImage& frame, TimePs at);
  // The card's stereo output since the last call, at rateNum / rateDen frames a second.
  void addAudio(const std::vector<int16_t>& interleaved, int64_t rateNum, int64_t rateDen, TimePs at);
  // Writes what is left and the file's index; false with a message when anything failed.
  bool close(std::string& error);

  // A progress line on stderr about once a second: virtual time done of the expected total (from
  // the number of frames the run will have, when known), and the speed.
  void showProgress(uint64_t expectedFrames);

  uint64_t framesWritten() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
