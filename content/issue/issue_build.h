// An issue built from a folder in the layout of data/ (texts, charts, pictures, labels, font,
// marker, palette, setup rows, tune): the load image the program runs with and the program file
// "quovel#1.exe" that carries its tune at byte 106,000, both in memory. The tune comes from the
// folder's tune source (tune/song.txt, instruments.txt, patterns/) or, without one, from the one
// S3M module in the folder or in its tune/ folder. Every fault of every source is collected.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "content/diagnostics.h"

struct BuiltIssue {
  std::vector<uint8_t> image;        // image::kImageBytes bytes, in the layout of magazine/load_image.h
  std::vector<uint8_t> programFile;  // the head, then the S3M module from byte 106,000
  std::string tuneFrom;              // the source the tune was made from, for messages
};

// The folder without trailing slashes ("data/" -> "data"), so that messages name files plainly.
std::string issueFolder(const std::string& dir);

// False when any source has an error (all of them are in d.errors).
bool buildIssue(const std::string& dir, BuiltIssue& issue, Diagnostics& d);
