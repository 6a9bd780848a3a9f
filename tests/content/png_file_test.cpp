// The PNG files that shots and goldens of the VGA's frames are kept in: pixels come back as they
// went in, and a file that is no picture, or claims an absurd size, gives a message, not a crash.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "content/pictures/png_file.h"
#include "tests/support/files.h"

namespace {
std::string tempPath(const std::string& name) {
  return (std::filesystem::temp_directory_path() / ("quovel_png_" + std::to_string(::getpid()) + "_" + name)).string();
}

TEST(VgaPngFile, PixelsComeBackAsTheyWentIn) {
  std::string path = tempPath("roundtrip.png");
  std::vector<uint32_t> in = {0x000000, 0xFFFFFF, 0x123456, 0xFF0000, 0x00FF00, 0x0000FF};
  std::string error;
  ASSERT_TRUE(writePngRgb(path, 3, 2, in, error)) << error;
  int w = 0, h = 0;
  std::vector<uint32_t> out;
  ASSERT_TRUE(readPngRgb(path, w, h, out, error)) << error;
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 2);
  EXPECT_EQ(out, in);
  std::filesystem::remove(path);
}

TEST(VgaPngFile, WrongInputGivesAMessage) {
  std::string error;
  EXPECT_FALSE(writePngRgb(tempPath("x.png"), 4, 4, std::vector<uint32_t>(15), error));
  EXPECT_NE(error.find("no picture"), std::string::npos) << error;

  std::string path = tempPath("text.png");
  std::ofstream(path) << "not a picture at all";
  int w = 0, h = 0;
  std::vector<uint32_t> out;
  error.clear();
  EXPECT_FALSE(readPngRgb(path, w, h, out, error));
  EXPECT_NE(error.find(path), std::string::npos) << error;
  error.clear();
  EXPECT_FALSE(readPngRgb(tempPath("missing.png"), w, h, out, error));
  EXPECT_FALSE(error.empty());
  std::filesystem::remove(path);
}

TEST(VgaPngFile, APictureClaimingAnAbsurdSizeIsRefusedBeforeAnythingIsAllocated) {
  std::string path = tempPath("huge.png");
  std::string error;
  ASSERT_TRUE(writePngRgb(path, 1, 1, {0x808080}, error)) << error;
  std::vector<uint8_t> bytes = readBytes(path);
  // IHDR follows the 8-byte signature: length (4), "IHDR", width (4), height (4), ..., CRC.
  ASSERT_EQ(std::string(bytes.begin() + 12, bytes.begin() + 16), "IHDR");
  for (int i = 0; i < 8; ++i) bytes[16 + i] = i % 4 == 1 ? 0x01 : 0x00;  // 65,536 x 65,536
  uint32_t crc = static_cast<uint32_t>(crc32(0, bytes.data() + 12, 17));
  for (int i = 0; i < 4; ++i) bytes[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  int w = 0, h = 0;
  std::vector<uint32_t> out;
  EXPECT_FALSE(readPngRgb(path, w, h, out, error));
  EXPECT_NE(error.find("65536 x 65536"), std::string::npos) << error;
  EXPECT_TRUE(out.empty());
  std::filesystem::remove(path);
}
}  // namespace
