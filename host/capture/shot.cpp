/*
 * Encodes a frame as a PNG and, in text mode, writes its cells beside it, converted from code page
 * 437 to UTF-8.
 */
#include "host/capture/shot.h"

#include "content/cp437.h"
#include "content/pictures/png_file.h"
#include "host/files/files.h"

std::string cp437ToUtf8(uint8_t c) {
  // A space for character 0 keeps the row 80 columns wide.
  if (c == 0) return " ";
  return utf8Of(cp437ToUnicode(c));
}

std::string cellsAsUtf8(const FrameImage& frame) {
  std::string out;
  for (int row = 0; row < 25; ++row) {
    // The low byte is the character: row 2, column 5 reads cell 165.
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
  // Through the file layer: a device or a link is written in place or followed, never replaced.
  std::vector<uint8_t> png;
  if (!encodePngRgb(frame.width, frame.height, frame.rgb, png, error)) return error = files::shownName(path) + ": " + error, false;
  // The PNG goes first, so a failure on the cells leaves it written.
  if (!files::writeWhole(path, png.data(), png.size(), error)) return false;
  if (frame.text && !files::writeWhole(cellsPathFor(path), cellsAsUtf8(frame), error)) return false;
  return true;
}
