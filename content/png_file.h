// Writing and reading PNG files (libpng) for screenshots and golden images.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// RGB pixels as 0x00RRGGBB. Returns false with a message on failure.
bool writePngRgb(const std::string& path, int width, int height, const std::vector<uint32_t>& rgb, std::string& error);
bool readPngRgb(const std::string& path, int& width, int& height, std::vector<uint32_t>& rgb, std::string& error);
