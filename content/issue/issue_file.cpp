/*
 * Packs a load image and a program file behind a fixed header, and takes such a file apart again.
 * The writer runs one CRC across both parts in turn, so the reader can check it in a single pass
 * over everything after the header. The reader goes from the magic to the version, the lengths and
 * the checksum, each test relying on those before it, and fills the caller's vectors only once all
 * have passed.
 */
#include "content/issue/issue_file.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "magazine/load_image.h"

namespace {
std::array<uint32_t, 256> crcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    // Each entry is the CRC remainder of one byte value, worked out bit by bit from the low end:
    // 128 shifts down to 1 in seven steps, and the eighth makes it EDB88320h.
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

uint32_t readU32(const uint8_t* p) {
  // Put together byte by byte, so neither the host's byte order nor the alignment of p matters;
  // the casts keep the top byte's shift out of signed int.
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

void putU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

std::string hex32(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", v);
  return text;
}

std::string bytesText(uint64_t n) {
  std::string digits = std::to_string(n), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits left are a multiple of three: 106096 gets one at i = 3,
    // giving "106,096". Testing i first keeps a comma from leading.
    if (i && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out + (n == 1 ? " byte" : " bytes");
}
}  // namespace

uint32_t crc32Of(const uint8_t* bytes, size_t size, uint32_t crc) {
  static const std::array<uint32_t, 256> table = crcTable();
  // Undoes the complement of the return below, so one call's result can be passed in to carry on
  // over the next block; the default 0 starts from all ones.
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

std::vector<uint8_t> issueFileBytes(const std::vector<uint8_t>& image, const std::vector<uint8_t>& programFile) {
  std::vector<uint8_t> out(issue_file::kMagic, issue_file::kMagic + sizeof issue_file::kMagic);
  putU32(out, issue_file::kVersion);
  putU32(out, static_cast<uint32_t>(image.size()));
  putU32(out, static_cast<uint32_t>(programFile.size()));
  uint32_t crc = crc32Of(image.data(), image.size());
  crc = crc32Of(programFile.data(), programFile.size(), crc);
  putU32(out, crc);
  out.insert(out.end(), image.begin(), image.end());
  out.insert(out.end(), programFile.begin(), programFile.end());
  return out;
}

bool readIssueFile(const uint8_t* bytes, size_t size, const std::string& name, std::vector<uint8_t>& image,
                   std::vector<uint8_t>& programFile, std::string& error) {
  using namespace issue_file;
  // The comma operator stores the message and then yields false, so one return statement does
  // both.
  auto fail = [&](const std::string& why) { return error = name + ": " + why, false; };
  if (size == 0) return fail("is empty, not an issue file");
  const bool magic = size >= sizeof kMagic && std::memcmp(bytes, kMagic, sizeof kMagic) == 0;
  if (!magic) {
    // What a web server sends in place of a missing file, or any other file under this name.
    size_t i = 0;
    while (i < size && i < 64 && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n')) ++i;
    if (i < size && bytes[i] == '<') return fail("is a web page or other markup, not an issue file (is the file missing on the server?)");
    if (size >= 4 && std::memcmp(bytes, "PK\3\4", 4) == 0) return fail("is a zip archive, not an issue file: unpack it first");
    // A file that ends inside the magic, such as the three bytes "QVI", counts as cut short rather
    // than foreign.
    if (size < sizeof kMagic && std::memcmp(bytes, kMagic, size) == 0) return fail("is cut short: " + bytesText(size) + ", not even its header");
    return fail("is not an issue file (it does not begin with \"QVISSUE\")");
  }
  if (size < kHeaderBytes) return fail("is cut short: " + bytesText(size) + ", not even its " + std::to_string(kHeaderBytes) + "-byte header");
  // Judged before the lengths, so that a file of another version is reported as that and not as
  // one with a wrong length.
  const uint32_t version = readU32(bytes + 8);
  if (version != kVersion)
    return fail("is an issue file of version " + std::to_string(version) + "; this program reads version " +
                std::to_string(kVersion) + (version > kVersion ? " (a newer program made it)" : ""));
  const uint32_t imageBytes = readU32(bytes + 12), programBytes = readU32(bytes + 16), crc = readU32(bytes + 20);
  if (imageBytes != image::kImageBytes)
    return fail("holds a load image of " + bytesText(imageBytes) + "; an issue's is " + bytesText(image::kImageBytes));
  if (programBytes < kSmallestProgramFile || programBytes > kLargestProgramFile)
    return fail("holds a program file of " + bytesText(programBytes) + "; it must be " + bytesText(kSmallestProgramFile) +
                " to " + bytesText(kLargestProgramFile));
  // The total must match exactly, because the program file is later taken as everything from the
  // image's end to the end of the buffer.
  const uint64_t expected = uint64_t{kHeaderBytes} + imageBytes + programBytes;
  if (size < expected) return fail("is cut short: " + bytesText(size) + " of the " + bytesText(expected) + " its header gives");
  if (size > expected) return fail("is damaged: " + bytesText(size) + ", longer than the " + bytesText(expected) + " its header gives");
  const uint32_t actual = crc32Of(bytes + kHeaderBytes, size - kHeaderBytes);
  if (actual != crc) return fail("is damaged: its checksum is " + hex32(actual) + ", its header says " + hex32(crc));
  image.assign(bytes + kHeaderBytes, bytes + kHeaderBytes + imageBytes);
  programFile.assign(bytes + kHeaderBytes + imageBytes, bytes + size);
  return true;
}
