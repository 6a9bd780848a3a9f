// --dump-content: the load image's pieces as files in the formats the program keeps them in,
// plus the texts as UTF-8, for archivists and makers of new issues.
#pragma once
#include <cstdint>
#include <string>

bool dumpContent(const unsigned char* image, uint32_t imageBytes, const std::string& directory, std::string& error);

// Only the editable sources of the pictures, labels, font, marker, palette and setup screen, in
// the layout of data/ (the pictures as indexed PNGs with their palettes set up).
bool writeArtSources(const unsigned char* image, uint32_t bytes, const std::string& dir, std::string& error);
