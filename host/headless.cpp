/*
 * Carries out a run that nobody watches: scripted keys go to the keyboard as their frames come up,
 * and finished frames and sound are passed both to the run's outputs and to the optional
 * callbacks. The run ends by a thrown RunEnded, not by a return value. writeShot saves one frame
 * as a PNG and, for a text screen, its characters too.
 */
#include "host/headless.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "content/cp437.h"
#include "content/png_file.h"

std::string cp437ToUtf8(uint8_t c) {
  if (c == 0) return " ";
  return utf8Of(cp437ToUnicode(c));
}

std::string cellsAsUtf8(const FrameImage& frame) {
  std::string out;
  for (int row = 0; row < 25; ++row) {
    for (int col = 0; col < 80; ++col) out += cp437ToUtf8(frame.cells[row * 80 + col] & 0xFF);
    out += '\n';
  }
  return out;
}

std::string cellsPathFor(const std::string& shotPath) { return shotPath + ".cells.txt"; }

bool writeShot(const FrameImage& frame, const std::string& path, std::string& error) {
  if (!frame.hasPixels) {
    error = "frame " + std::to_string(frame.number) + " has no pixels";
    return false;
  }
  if (!writePngRgb(path, frame.width, frame.height, frame.rgb, error)) return false;
  if (frame.text) {
    const std::string txt = cellsPathFor(path);
    std::ofstream out(txt, std::ios::binary);
    out << cellsAsUtf8(frame);
    if (!out) {
      error = "cannot write " + txt;
      return false;
    }
  }
  return true;
}

// The options are moved into o_ first, and outputs_ then reads o_; this relies on o_ being
// declared before outputs_.
HeadlessBackend::HeadlessBackend(HeadlessOptions options)
    : o_(std::move(options)), outputs_(o_.shots, o_.wavPath) {}
HeadlessBackend::~HeadlessBackend() = default;

bool HeadlessBackend::wantsPixels(uint64_t frameNumber) const {
  if (outputs_.wantsPixels(frameNumber)) return true;
  return o_.wantPixels && o_.wantPixels(frameNumber);
}

void HeadlessBackend::presentFrame(const FrameImage& frame, TimePs at) {
  outputs_.frame(frame);
  if (o_.onFrame) o_.onFrame(frame, at);
}

void HeadlessBackend::takeAudio(const std::vector<int16_t>& interleaved, int64_t rateNum, int64_t rateDen, TimePs at) {
  if (o_.onAudio) o_.onAudio(interleaved, rateNum, rateDen, at);
  outputs_.audio(interleaved, rateNum, rateDen, at);
}

void HeadlessBackend::deliverKeys(uint64_t frameNumber, TimePs now, Keyboard& keyboard) {
  // nextKey_ only moves forward, so the events must be in frame order. "<=" also delivers keys
  // whose frame has already passed.
  while (nextKey_ < o_.keys.size() && o_.keys[nextKey_].frame <= frameNumber) {
    const KeyEvent& e = o_.keys[nextKey_++];
    if (e.press) keyboard.press(e.key, now);
    else keyboard.release(e.key, now);
  }
  if (stopSignal()) throw RunEnded{"the run was stopped by a signal"};
  // With frames = 3 the call for frame 3 throws, after that frame's keys were given.
  if (o_.frames && frameNumber >= o_.frames) throw RunEnded{"the headless run reached its last frame"};
}

void HeadlessBackend::pace(TimePs) {}
