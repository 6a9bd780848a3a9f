// The maker's page reads PNG files without an image library: the page inflates each file's image
// data with the browser's own DecompressionStream and hands the bytes over before a build
// (inflatedPngData); the readers of content/pictures/png_file.h then take the file's chunks,
// undo the rows' filters and unpack the pixels here, with the native readers' messages.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The inflated image data (the IDAT chunks' zlib stream, inflated) of the PNG file at path.
void inflatedPngData(const std::string& path, std::vector<uint8_t> data);
void forgetInflatedPngData();
