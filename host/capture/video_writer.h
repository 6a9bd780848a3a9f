// The video writer as the program sees it. The writer itself (video_file.h, FFmpeg's libraries)
// lives in a module of its own, quovel-video.so, that the program loads only when a run writes a
// video: every other run starts without linking FFmpeg. The module is found beside the program
// (the build folder) or where the install puts it, relative to the program.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "machine/frame.h"
#include "machine/time.h"

// A screen the run will show, as a chapter and a stretch of the subtitle track: it begins with
// the first frame, from fromFrame on, that differs from the one before (the first frame the key
// that brings it changes), and lasts until the next screen begins.
struct VideoScreen {
  uint64_t fromFrame = 0;
  std::string chapter;  // "Charts › Top 60 Demos › page 2"
  std::string text;     // its words, one line each
  bool textFromScreen = false;  // a text-mode screen: its words are read off its last frame
};

struct VideoDetails {
  std::string title, group, date;  // the file's metadata (empty: left out)
  std::vector<VideoScreen> screens;  // in the order of their frames
  // The words of a text-mode frame, for the screens read off the screen.
  std::function<std::string(const FrameImage&)> readScreen;
};

class VideoWriter {
 public:
  static constexpr int kWidth = 640, kHeight = 480;  // the picture at scale 1
  static constexpr int kAudioRateHz = 48'000;
  virtual ~VideoWriter() = default;
  // The container and codecs by the name's ending (.mkv or .mp4); scale 1 to 4.
  virtual bool open(const std::string& path, int scale, const VideoDetails& details, std::string& error) = 0;
  // A finished frame (with pixels) at the retrace that ended it.
  virtual void addFrame(const FrameImage& frame, TimePs at) = 0;
  // The card's stereo output since the last call, at rateNum / rateDen frames a second.
  virtual void addAudio(const std::vector<int16_t>& interleaved, int64_t rateNum, int64_t rateDen, TimePs at) = 0;
  // Writes what is left and the file's index; false with a message when anything failed.
  virtual bool close(std::string& error) = 0;
  // A progress line on stderr about once a second: virtual time done of the expected total (from
  // the number of frames the run will have, when known), and the speed.
  virtual void showProgress(uint64_t expectedFrames) = 0;
  // Frames of the run written (a frame equal to the one before lengthens that one).
  virtual uint64_t framesWritten() const = 0;
};

// The module's one entry point: a new writer, or nullptr when the module was built for another
// version of this interface.
constexpr int kVideoWriterInterface = 1;
extern "C" VideoWriter* quovelNewVideoWriter(int interfaceVersion);
constexpr const char* kVideoModuleName = "quovel-video.so";

// Loads the module from the first of the folders that holds it; nullptr with a message naming
// where it was looked for when none does or it cannot be loaded.
std::unique_ptr<VideoWriter> loadVideoWriter(const std::vector<std::string>& folders, std::string& error);
