// PNG files through libpng: RGB pictures for screenshots and golden images, and indexed (palette)
// pictures for the content's sources, whose pixels are kept as the palette indices they hold.
// Every function returns false with a message naming the file when it cannot do its work.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

// RGB pixels as 0x00RRGGBB, rows top to bottom. Reading converts whatever the file holds
// (palette, grey, alpha or 16-bit channels) to RGB.
bool writePngRgb(const std::string& path, int width, int height, const std::vector<uint32_t>& rgb, std::string& error);
bool readPngRgb(const std::string& path, int& width, int& height, std::vector<uint32_t>& rgb, std::string& error);

using PngPalette = std::vector<std::array<uint8_t, 3>>;  // 8-bit R, G, B per entry

struct IndexedPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // one index per pixel, rows top to bottom
  PngPalette palette;           // the PNG's palette
  // A true-colour source (readPicturePng): no palette and no indices yet, its pixels as
  // 0xAARRGGBB; the colours are matched to a picture's own afterwards (pictures.h).
  bool trueColour = false;
  std::vector<uint32_t> argb;
  // Taken by index though its palette shows other colours than the magazine's (pictures.h).
  bool paletteDiffers = false;
};

// Refuses a file that is not an indexed PNG, with a message that says how to save it.
bool readIndexedPng(const std::string& path, IndexedPicture& picture, std::string& error);
// The same, and a true-colour PNG (RGB, RGBA, grey, any bit depth) as a paint program saves it.
bool readPicturePng(const std::string& path, IndexedPicture& picture, std::string& error);
// 8 bits per pixel, the palette as given (at most 256 entries).
bool writeIndexedPng(const std::string& path, int width, int height, const std::vector<uint8_t>& pixels,
                     const PngPalette& palette, std::string& error);

// The same pictures as PNG bytes in memory, for a writer that opens its own files (the host's
// file layer: a device or a link is never replaced, a file is renamed into place when complete).
bool encodePngRgb(int width, int height, const std::vector<uint32_t>& rgb, std::vector<uint8_t>& png, std::string& error);
bool encodeIndexedPng(int width, int height, const std::vector<uint8_t>& pixels, const PngPalette& palette,
                      std::vector<uint8_t>& png, std::string& error);
