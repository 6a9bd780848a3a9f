// Reading the pictures' sources: indexed (palette) PNG files, whose pixels are kept as the palette
// indices they are stored with.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct IndexedPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;                  // one index per pixel, rows top to bottom
  std::vector<std::array<uint8_t, 3>> palette;  // the PNG's palette, 8-bit R, G, B
};

// False with a message when the file cannot be read or is not an indexed PNG.
bool readIndexedPng(const std::string& path, IndexedPicture& picture, std::string& error);
