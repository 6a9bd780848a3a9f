// The maker's page reads PNG files without an image library: the page inflates each file's image
// data with the browser's own DecompressionStream and hands the bytes over before a build
// (inflatedPngData); the readers of content/pictures/png_file.h (png_file_web.cpp) then take the
// file's chunks, undo the rows' filters and unpack the pixels here, with the native readers' messages.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "content/pictures/png_file.h"

// The image data of a PNG file: its IDAT chunks' bytes, one after the other (a zlib stream).
std::vector<uint8_t> pngImageData(const std::vector<uint8_t>& file);

// The picture in a PNG file's bytes, its image data given inflated (null: it could not be); the
// pixels as palette indices, or (trueColourToo) a true-colour picture as 8-bit ARGB. False with a
// message naming path, as the native readers give it, for what is not an indexed PNG or is damaged.
bool decodePng(const std::string& path, const std::vector<uint8_t>& file, const std::vector<uint8_t>* inflated,
               bool trueColourToo, IndexedPicture& picture, std::string& error);

// For the readers: the inflated image data (the IDAT chunks' zlib stream, inflated) of the PNG file at path.
void inflatedPngData(const std::string& path, std::vector<uint8_t> data);
void forgetInflatedPngData();
