// A headless run as a video file with its sound, written through FFmpeg's libraries (the video
// module, video_writer.h).
//   .mkv: lossless H.264 in RGB (x264 at QP 0: every decoded frame is the frame's own pixels)
//         with FLAC, for archives;
//   .mp4: H.264 4:4:4 at full range with AAC, for sharing; the colours of the 16-colour modes keep
//         their edges.
// Both are the same bytes from run to run and from machine to machine: a fixed number of encoder
// threads whatever the cores, no encoder strings, no random identifiers.
// Every frame of the run is at its own virtual time: the setup screen's frames at the text mode's
// 70.086 Hz, the magazine's at 59.94 Hz, in one file. A frame is shown from the retrace that began
// its scan to the one that ended it (its pts in microseconds of virtual time from power-on; the
// .mkv container keeps milliseconds), and a frame equal to the one before lengthens that one
// instead of being coded again: a still page is one frame for as long as it stays.
// Every mode fills one picture at 4:3, as a monitor shows it: 640 N x 480 N pixels, each taken
// from the nearest pixel of the frame (720x400 text, 320x400 double-scanned mode 13h and 640x480
// alike). The sound is the card's output resampled to 48 kHz, its samples held to the virtual
// clock (silence where the card gave none).
// Given the run's screens, the file has a chapter for each and a subtitle track with each
// screen's words for as long as it is shown; the title, the date and the group are its metadata,
// the picture and the sound its default tracks.
#pragma once
#include <memory>

#include "host/capture/video_writer.h"

class VideoFile final : public VideoWriter {
 public:
  VideoFile();
  ~VideoFile() override;
  VideoFile(const VideoFile&) = delete;
  VideoFile& operator=(const VideoFile&) = delete;

  bool open(const std::string& path, int scale, const VideoDetails& details, std::string& error) override;
  bool open(const std::string& path, int scale, std::string& error) { return open(path, scale, {}, error); }
  void addFrame(const FrameImage& frame, TimePs at) override;
  void addAudio(const std::vector<int16_t>& interleaved, int64_t rateNum, int64_t rateDen, TimePs at) override;
  bool close(std::string& error) override;
  void showProgress(uint64_t expectedFrames) override;
  uint64_t framesWritten() const override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
