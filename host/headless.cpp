#include "host/headless.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "content/cp437.h"
#include "content/png_file.h"

bool parseKeyScript(const std::string& text, std::vector<KeyEvent>& events, std::string& error) {
  std::string cleaned;
  bool comment = false;
  for (char c : text) {
    if (c == '#') comment = true;
    if (c == '\n') comment = false;
    if (comment) continue;
    cleaned.push_back(c == ',' || c == '\n' || c == '\t' || c == ';' ? ' ' : c);
  }
  std::istringstream in(cleaned);
  std::string token;
  while (in >> token) {
    size_t c1 = token.find(':');
    if (c1 == std::string::npos || c1 == 0) {
      error = "key script: \"" + token + "\" is not FRAME:KEY[:press|release]";
      return false;
    }
    std::string frameText = token.substr(0, c1);
    if (frameText.find_first_not_of("0123456789") != std::string::npos || frameText.size() > 12) {
      error = "key script: \"" + frameText + "\" is not a frame number";
      return false;
    }
    uint64_t frame = std::stoull(frameText);
    std::string rest = token.substr(c1 + 1);
    std::string action;
    size_t c2 = rest.find(':');
    if (c2 != std::string::npos) {
      action = rest.substr(c2 + 1);
      rest = rest.substr(0, c2);
    }
    Key key = keyByName(rest);
    if (key == Key::None) {
      error = "key script: unknown key \"" + rest + "\" (keys: Esc Enter Space Up Down Left Right CursorUp CursorDown CursorLeft CursorRight KeypadEnter A Z Tab Backspace F1 LeftShift)";
      return false;
    }
    if (action.empty() || action == "tap") {
      // A tap: both codes arrive together, so a reader acts on it once.
      events.push_back({frame, key, true});
      events.push_back({frame, key, false});
    } else if (action == "press" || action == "down" || action == "hold") {
      events.push_back({frame, key, true});
    } else if (action == "release" || action == "up") {
      events.push_back({frame, key, false});
    } else {
      error = "key script: \"" + action + "\" is not press, release or tap";
      return false;
    }
  }
  std::stable_sort(events.begin(), events.end(), [](const KeyEvent& a, const KeyEvent& b) { return a.frame < b.frame; });
  return true;
}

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
  outputs_.audio(interleaved, rateNum, rateDen, at);
}

void HeadlessBackend::deliverKeys(uint64_t frameNumber, TimePs now, Keyboard& keyboard) {
  while (nextKey_ < o_.keys.size() && o_.keys[nextKey_].frame <= frameNumber) {
    const KeyEvent& e = o_.keys[nextKey_++];
    if (e.press) keyboard.press(e.key, now);
    else keyboard.release(e.key, now);
  }
  if (stopSignal()) throw RunEnded{"the run was stopped by a signal"};
  if (o_.frames && frameNumber >= o_.frames) throw RunEnded{"the headless run reached its last frame"};
}

void HeadlessBackend::pace(TimePs) {}
