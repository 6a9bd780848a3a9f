// --export-text FILE.md and --export-html DIR: the text edition of a load image, written out. The
// HTML page links its headings to the same places in the magazine when it is written into the web
// edition's site (DIR beside the magazine's index.html and quovel.js).
#pragma once
#include <cstdint>
#include <string>

bool exportTextEdition(const unsigned char* image, uint32_t imageBytes, const std::string& markdownPath,
                       const std::string& htmlDirectory, std::string& error);
