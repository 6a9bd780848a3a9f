// The magazine's pictures and small tables, from their sources to the load image's formats:
// - HeaderPicture: data/pictures/header.png, 640 x 130, colours 0-9 -> 4 bits a pixel, high nibble left;
// - BackgroundPicture: data/pictures/background.png, 320 x 340, colours 10-14 -> a byte a pixel;
// - the five item labels: data/labels/*.png, 24 rows, colours 0 (outline), 15 (face), 2 (see-through);
// - openingPicture and openingPalette: data/pictures/opening.png, 320 x 99, its palette's 8-bit
//   components taken to 6 bits (>> 2);
// - ListMarker: data/list_marker.txt, 15 rows of 32 ('.' see-through 4, '#' outline 0, 'W' fill 15);
// - magazinePalette: data/magazine_palette.txt, 16 lines "colour R G B" of 6-bit values.
// The pictures' pixels are their PNG palette indices; for all but the opening picture the PNG's
// palette only serves viewing and editing (the magazine's colours are magazinePalette).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "content/diagnostics.h"
#include "content/png_file.h"

constexpr int kHeaderWidth = 640, kHeaderHeight = 130;
constexpr int kBackgroundWidth = 320, kBackgroundHeight = 340;
constexpr int kOpeningWidth = 320, kOpeningHeight = 99;
constexpr int kMarkerWidth = 32, kMarkerHeight = 15;

// The label sources in menu order, with their widths in pixels.
struct LabelSource {
  const char* file;  // below data/labels/
  int widthPixels;
  const char* reads;
};
constexpr LabelSource kLabelSources[5] = {
    {"editorial.png", 184, "EDITORIAL"},
    {"charts.png", 136, "CHARTS"},
    {"advertisements.png", 320, "ADVERTISEMENTS"},
    {"messages.png", 192, "MESSAGES"},
    {"credits.png", 312, "CREDITS+GREETS"},
};
constexpr int kLabelHeight = 24;

bool convertHeaderPicture(const std::string& file, const IndexedPicture& picture, std::vector<uint8_t>& bytes, Diagnostics& d);
bool convertBackgroundPicture(const std::string& file, const IndexedPicture& picture, std::vector<uint8_t>& bytes,
                              Diagnostics& d);
bool convertLabel(const std::string& file, const IndexedPicture& picture, int widthPixels, std::vector<uint8_t>& bytes,
                  Diagnostics& d);
bool convertOpeningPicture(const std::string& file, const IndexedPicture& picture, std::vector<uint8_t>& pixels,
                           std::vector<uint8_t>& palette, Diagnostics& d);
bool parseListMarker(const std::string& file, const std::string& content, std::vector<uint8_t>& bytes, Diagnostics& d);
bool parseMagazinePalette(const std::string& file, const std::string& content, std::vector<uint8_t>& bytes,
                          Diagnostics& d);
