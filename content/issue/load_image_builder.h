// The whole load image from the data/ folder, in the layout of magazine/load_image.h, and the two files
// the program is built with: load_image.bin and load_image_blob.cpp (the image as a C++ array).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "content/diagnostics.h"

// Source files below data/ for the pieces other than the texts.
constexpr char kFontSource[] = "font/page_font.txt";
constexpr char kHeaderSource[] = "pictures/header.png";
constexpr char kBackgroundSource[] = "pictures/background.png";
constexpr char kOpeningSource[] = "pictures/opening.png";
constexpr char kLabelsFolder[] = "labels";
constexpr char kListMarkerSource[] = "list_marker.txt";
constexpr char kMagazinePaletteSource[] = "magazine_palette.txt";
constexpr char kSetupRowsSource[] = "setup/setup_rows.txt";
constexpr char kInfoPageSource[] = "setup/info_page.txt";

// Fills `image` (image::kImageBytes bytes) from dataDir; false when any source has an error.
bool buildLoadImage(const std::string& dataDir, std::vector<uint8_t>& image, Diagnostics& d);

bool writeLoadImage(const std::string& outDir, const std::vector<uint8_t>& image, std::string& error);
