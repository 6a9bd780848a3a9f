// The issue file: what is written reads back as the same two parts, and every damaged or foreign
// file is refused with a message that names it and says what is wrong.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "content/issue/issue_file.h"
#include "magazine/load_image.h"

namespace {
// Builds a sound issue file from the built-in load image and a made-up program file, reads it
// back, then damages copies of it one way at a time. The file is a 24-byte header followed by the
// two parts, and the header holds the version at byte 8, the image size at 12, the program size at
// 16 and the checksum at 20. The program file's bytes follow a running pattern, so shifted or
// swapped content would not compare equal, and it carries the "SCRM" mark of a Scream Tracker 3
// module 44 bytes into its module.
std::vector<uint8_t> programFile() {
  std::vector<uint8_t> file(issue_file::kModuleOffset + 300, 0);
  for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<uint8_t>(i * 7 + 3);
  std::memcpy(file.data() + issue_file::kModuleOffset + 44, "SCRM", 4);
  return file;
}
const std::vector<uint8_t> kImage(kLoadImage, kLoadImage + kLoadImageSize);

std::vector<uint8_t> goodFile() { return issueFileBytes(kImage, programFile()); }

// Writes the lowest byte first, the order of the header's numbers: 1000 becomes E8 03 00 00.
void putU32(std::vector<uint8_t>& f, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) f[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

std::string refusal(const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> image, program;
  std::string error;
  // An accepted file gives "read", which matches none of the expected messages, so a damaged file
  // that gets through fails its case.
  if (readIssueFile(bytes.data(), bytes.size(), "site/quovel.issue", image, program, error)) return "read";
  return error;
}
}  // namespace

TEST(IssueFile, ReadsBackTheTwoPartsItWasMadeOf) {
  std::vector<uint8_t> file = goodFile();
  ASSERT_EQ(file.size(), issue_file::kHeaderBytes + kImage.size() + programFile().size());
  EXPECT_EQ(0, std::memcmp(file.data(), "QVISSUE\x1a", 8));
  std::vector<uint8_t> image, program;
  std::string error;
  ASSERT_TRUE(readIssueFile(file.data(), file.size(), "x", image, program, error)) << error;
  EXPECT_EQ(image, kImage);
  EXPECT_EQ(program, programFile());
}

TEST(IssueFile, TheChecksumIsTheCrc32OfZipAndPng) {
  const char* text = "123456789";  // the check value of every CRC-32 catalogue
  EXPECT_EQ(0xCBF43926u, crc32Of(reinterpret_cast<const uint8_t*>(text), 9));
  // The third argument carries on from an earlier checksum: "1234" and then "56789" must give the
  // same value as the nine digits at once.
  EXPECT_EQ(0xCBF43926u, crc32Of(reinterpret_cast<const uint8_t*>(text) + 4, 5, crc32Of(reinterpret_cast<const uint8_t*>(text), 4)));
  std::vector<uint8_t> file = goodFile();
  // The top byte is widened to unsigned before the shift, since as an int a value of 80h or more
  // would run into the sign bit.
  uint32_t stored = file[20] | file[21] << 8 | file[22] << 16 | static_cast<uint32_t>(file[23]) << 24;
  // The checksum covers what follows the header, not the header itself, so the cases below can
  // change a header field without making it stale.
  EXPECT_EQ(stored, crc32Of(file.data() + 24, file.size() - 24));
}

TEST(IssueFile, DamagedAndForeignFilesAreRefusedWithWhatIsWrong) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::string message;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}, "site/quovel.issue: is empty, not an issue file"});
  std::string html = "\n<!doctype html><title>404 Not Found</title>";
  cases.push_back({"a server's error page", {html.begin(), html.end()},
                   "site/quovel.issue: is a web page or other markup, not an issue file (is the file missing on the server?)"});
  cases.push_back({"a zip", {'P', 'K', 3, 4, 20, 0, 0, 0}, "site/quovel.issue: is a zip archive, not an issue file: unpack it first"});
  std::string png = "\x89PNG\r\n\x1a\n and the rest";
  cases.push_back({"another kind of file", {png.begin(), png.end()},
                   "site/quovel.issue: is not an issue file (it does not begin with \"QVISSUE\")"});
  std::vector<uint8_t> good = goodFile();
  // Ten bytes hold the 8-byte magic and only part of the version, so the file is recognised but
  // its header cannot be read.
  cases.push_back({"only the magic", {good.begin(), good.begin() + 10},
                   "site/quovel.issue: is cut short: 10 bytes, not even its 24-byte header"});
  // The same vector serves several cases; it is set back to the good file before each change so
  // that a case holds one fault only.
  std::vector<uint8_t> v = good;
  putU32(v, 8, 2);
  cases.push_back({"a newer version", v, "site/quovel.issue: is an issue file of version 2; this program reads version 1 (a newer program made it)"});
  v = good;
  putU32(v, 12, 1000);
  cases.push_back({"a wrong image size", v, "site/quovel.issue: holds a load image of 1,000 bytes; an issue's is " +
                                                std::string("408,912 bytes")});
  v = good;
  putU32(v, 16, 5);
  cases.push_back({"a program file too short", v,
                   "site/quovel.issue: holds a program file of 5 bytes; it must be 106,096 bytes to 16,883,216 bytes"});
  // The full size is 24 + 408,912 + 106,300 = 515,236 bytes, so 1,000 fewer leave 514,236.
  cases.push_back({"cut short in the download", {good.begin(), good.end() - 1000},
                   "site/quovel.issue: is cut short: 514,236 bytes of the 515,236 bytes its header gives"});
  v = good;
  v.push_back(0);
  cases.push_back({"a byte too many", v, "site/quovel.issue: is damaged: 515,237 bytes, longer than the 515,236 bytes its header gives"});
  v = good;
  // Byte 100,000 lies inside the load image. No size changes, so only the checksum can show the
  // damage.
  v[100'000] ^= 0x10;
  // Taken after the bit is flipped, so this is the sum the reader will compute; the sum of the
  // good file is the one its header still holds.
  const std::string crcNow = [&] {
    char t[16];
    std::snprintf(t, sizeof t, "%08X", crc32Of(v.data() + 24, v.size() - 24));
    return std::string(t);
  }();
  cases.push_back({"one bit flipped", v, "site/quovel.issue: is damaged: its checksum is " + crcNow + ", its header says " + [&] {
                     char t[16];
                     std::snprintf(t, sizeof t, "%08X", crc32Of(good.data() + 24, good.size() - 24));
                     return std::string(t);
                   }()});
  for (const Case& c : cases) EXPECT_EQ(refusal(c.bytes), c.message) << c.what;
}
