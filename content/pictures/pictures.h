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
#include "content/pictures/png_file.h"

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

// Pictures from a paint program. The header, the background and the labels show the magazine's
// colours (magazinePalette, 48 bytes of 6-bit R, G, B): a source pixel has a colour the picture may
// use when its 8-bit components, taken to 6 bits (>> 2), are those of an allowed colour (a label's
// see-through colour 2 is shown as magenta FF00FFh, or left transparent in an RGBA file).
// - An indexed PNG whose used entries are the allowed colours at their own indices is kept as it
//   is; one whose palette a paint program renumbered but whose colours are all allowed gets the
//   indices of its colours; one whose indices are all allowed but whose palette shows other
//   colours is kept by index with a warning (the magazine shows magazine_palette.txt's colours).
// - A true-colour PNG gets the index of each pixel's colour.
// - Otherwise the first pixel whose colour the picture may not use is named with its position and
//   the colours allowed. The opening picture has its own palette: a true-colour source of up to
//   256 colours gets one in the order the colours first appear.
// Without a magazinePalette (its source is faulty) an indexed PNG is kept by index.
enum class PictureKind { Header, Background, Label, Opening };
bool matchPictureColours(const std::string& file, IndexedPicture& picture, PictureKind kind,
                         const std::vector<uint8_t>& magazinePalette, Diagnostics& d);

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
