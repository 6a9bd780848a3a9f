// The issue file: one issue (its load image and its program file "quovel#1.exe") in one file, so
// that the web runtime, built once, can read any issue from the folder it is served from. Layout
// (docs/issue-file.md), every number little-endian:
//   bytes 0-7    magic "QVISSUE" and 1Ah
//   bytes 8-11   version, 1
//   bytes 12-15  the load image's length in bytes (image::kImageBytes)
//   bytes 16-19  the program file's length in bytes (at least 106,096: the head and an S3M header)
//   bytes 20-23  CRC-32 (the one of zip and PNG) of every byte from 24 to the end
//   bytes 24-    the load image, then the program file
// Reading checks all of it and names what is wrong in words a reader of a web page understands.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "magazine/load_image.h"

namespace issue_file {
constexpr char kMagic[8] = {'Q', 'V', 'I', 'S', 'S', 'U', 'E', '\x1a'};
constexpr uint32_t kVersion = 1;
constexpr uint32_t kHeaderBytes = 24;
constexpr uint32_t kModuleOffset = image::kModuleOffsetBytes;  // where the program file carries its S3M module
constexpr uint32_t kSmallestProgramFile = kModuleOffset + 96;  // the head and an S3M header
constexpr uint32_t kLargestProgramFile = kModuleOffset + (16u << 20);
constexpr char kFileName[] = "quovel.issue";                 // its name beside the web runtime
}  // namespace issue_file

// CRC-32 (reflected, polynomial EDB88320h, as zip, PNG and gzip compute it), continued from `crc`.
uint32_t crc32Of(const uint8_t* bytes, size_t size, uint32_t crc = 0);

// The issue file of a load image and a program file.
std::vector<uint8_t> issueFileBytes(const std::vector<uint8_t>& image, const std::vector<uint8_t>& programFile);

// The two parts back; false with a message that begins with `name` when the bytes are not an issue
// file this program can run (foreign, cut short, damaged, of a newer version).
bool readIssueFile(const uint8_t* bytes, size_t size, const std::string& name, std::vector<uint8_t>& image,
                   std::vector<uint8_t>& programFile, std::string& error);
