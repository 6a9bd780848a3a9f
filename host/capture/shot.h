// A frame as a PNG file and, in text mode, its 80 x 25 cells as UTF-8 text beside it.
#pragma once
#include <cstdint>
#include <string>

#include "machine/frame.h"

// Where a text-mode shot's cells go: beside the PNG, its whole name with ".cells.txt" added, so
// it is never the PNG itself whatever the PNG is called.
std::string cellsPathFor(const std::string& shotPath);
bool writeShot(const FrameImage& frame, const std::string& path, std::string& error);
// The 80 x 25 cells of a text-mode frame as 25 lines of UTF-8.
std::string cellsAsUtf8(const FrameImage& frame);
// Code page 437 character as UTF-8.
std::string cp437ToUtf8(uint8_t c);
