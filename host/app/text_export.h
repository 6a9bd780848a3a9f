// --export-text FILE.md and --export-html DIR: the text edition of a load image, written out.
#pragma once
#include <cstdint>
#include <string>

bool exportTextEdition(const unsigned char* image, uint32_t imageBytes, const std::string& markdownPath,
                       const std::string& htmlDirectory, std::string& error);
