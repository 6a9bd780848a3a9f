// The maker's page's PNG reading (host/web/maker/png_pixels.h), with its image data inflated here
// by zlib as the page's DecompressionStream does, gives exactly the picture libpng gives the native
// program: every palette bit depth, interlaced or not, every row filter, true colour of each kind.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "content/pictures/png_file.h"
#include "host/web/maker/png_pixels.h"
#include "tests/support/files.h"

namespace {
// Writes small PNG files with libpng in many formats, then decodes each twice: from disk by the
// native reader and from memory by the page's decoder, which is handed image data already inflated
// by zlib. Both must agree on success, error text, size, pixels, palette and true colour data.
// Each variant goes through the indexed-only reading and the one that also takes true colour. A
// last test feeds the page's decoder bytes that are no complete PNG and checks the messages.
struct Variant {
  const char* what;
  int colour;      // PNG_COLOR_TYPE_...
  int depth;
  bool interlaced;
  int filters;     // PNG_FILTER_...
  bool transparency = false;
};

// A picture of 37 x 23 of every kind, its samples a pattern that uses the whole range.
std::vector<uint8_t> writeVariant(const Variant& v, const std::string& path) {
  // With an odd width, rows of packed samples end inside a byte: 37 pixels of 4 bits need 18.5
  // bytes and are stored in 19. Neither side is a multiple of 8, so the interlaced passes are cut
  // off unevenly too.
  const int width = 37, height = 23;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, file);
  png_set_IHDR(png, info, width, height, v.depth, v.colour, v.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(png, 0, v.filters);
  const int entries = v.colour == PNG_COLOR_TYPE_PALETTE ? 1 << v.depth : 0;
  if (entries) {
    png_color colours[256];
    // The casts wrap modulo 256: entry 7 has red 7 * 37 = 259, stored as 3.
    for (int i = 0; i < entries; ++i)
      colours[i] = {static_cast<png_byte>(i * 37), static_cast<png_byte>(255 - i), static_cast<png_byte>(i * 11)};
    colours[entries - 1] = colours[0];  // two entries of one colour: the index still tells them apart
    png_set_PLTE(png, info, colours, entries);
  }
  // The see-through colour is 3, 4, 5, the same values the pixel at (5, 5) is given below; the two
  // places must change together.
  if (v.transparency && v.colour == PNG_COLOR_TYPE_RGB) {
    png_color_16 key{};
    key.red = 3, key.green = 4, key.blue = 5;
    png_set_tRNS(png, info, nullptr, 0, &key);
  }
  png_write_info(png, info);
  // Lets the rows below hold one sample per byte at 1, 2 and 4 bits; libpng packs them while
  // writing.
  if (v.depth < 8) png_set_packing(png);
  if (v.depth == 16) png_set_swap(png);  // rows below are little-endian 16-bit samples
  const int channels = v.colour == PNG_COLOR_TYPE_RGB ? 3 : v.colour == PNG_COLOR_TYPE_RGBA ? 4 : v.colour == PNG_COLOR_TYPE_GA ? 2 : 1;
  const int bytesPerSample = v.depth == 16 ? 2 : 1;
  const int maxValue = (1 << v.depth) - 1;
  std::vector<std::vector<uint8_t>> rows(height, std::vector<uint8_t>(static_cast<size_t>(width * channels * bytesPerSample)));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < channels; ++c) {
        // The modulo keeps the sample within its depth: at (5, 5), channel 0, the sum is 35 + 65 +
        // 0 + 25 = 125, which gives 125 at 8 bits and 13 at 4 bits. The sum never passes 1417, so
        // 16-bit samples are multiplied by 1231 to reach the high byte: 125 * 1231 = 153875
        // becomes 22803.
        int value = ((x * 7 + y * 13 + c * 29 + x * y) * (v.depth == 16 ? 1231 : 1)) % (maxValue + 1);
        // Puts the see-through colour into the picture, so that the transparency entry has a pixel
        // to match.
        if (v.transparency && x == 5 && y == 5) value = c == 0 ? 3 : c == 1 ? 4 : 5;
        uint8_t* at = &rows[y][static_cast<size_t>((x * channels + c) * bytesPerSample)];
        if (bytesPerSample == 2) at[0] = static_cast<uint8_t>(value), at[1] = static_cast<uint8_t>(value >> 8);
        else at[0] = static_cast<uint8_t>(value);
      }
  // png_write_image wants an array of row pointers and makes the interlacing passes itself. The
  // pointers refer into rows, which must stay unchanged in size until the writing ends.
  std::vector<png_bytep> pointers;
  for (auto& r : rows) pointers.push_back(r.data());
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Closing flushes the buffered bytes; the file is read back only after that.
  std::fclose(file);
  return readBytes(path);
}

// uncompress takes the capacity in size and replaces it with the length produced. The buffer of 1
// MiB is a fixed ceiling, ample here: the largest variant has about 37 * 8 * 23 = 6808 bytes of
// samples. Much larger pictures would need a larger buffer, or the call fails.
std::vector<uint8_t> inflated(const std::vector<uint8_t>& z) {
  std::vector<uint8_t> out(1 << 20);
  uLongf size = out.size();
  EXPECT_EQ(Z_OK, uncompress(out.data(), &size, z.data(), z.size()));
  out.resize(size);
  return out;
}
}  // namespace

TEST(MakerPngReading, GivesWhatLibpngGivesTheNativeProgram) {
  const Variant variants[] = {
      {"palette, 1 bit", PNG_COLOR_TYPE_PALETTE, 1, false, PNG_FILTER_NONE},
      {"palette, 2 bits, interlaced", PNG_COLOR_TYPE_PALETTE, 2, true, PNG_ALL_FILTERS},
      {"palette, 4 bits, each filter", PNG_COLOR_TYPE_PALETTE, 4, false, PNG_ALL_FILTERS},
      {"palette, 4 bits, interlaced", PNG_COLOR_TYPE_PALETTE, 4, true, PNG_FILTER_PAETH},
      {"palette, 8 bits, sub", PNG_COLOR_TYPE_PALETTE, 8, false, PNG_FILTER_SUB},
      {"palette, 8 bits, up", PNG_COLOR_TYPE_PALETTE, 8, false, PNG_FILTER_UP},
      {"palette, 8 bits, average", PNG_COLOR_TYPE_PALETTE, 8, false, PNG_FILTER_AVG},
      {"palette, 8 bits, Paeth, interlaced", PNG_COLOR_TYPE_PALETTE, 8, true, PNG_FILTER_PAETH},
      {"RGB, 8 bits", PNG_COLOR_TYPE_RGB, 8, false, PNG_ALL_FILTERS},
      {"RGB, 8 bits, a colour see-through", PNG_COLOR_TYPE_RGB, 8, false, PNG_ALL_FILTERS, true},
      {"RGBA, 8 bits, interlaced", PNG_COLOR_TYPE_RGBA, 8, true, PNG_ALL_FILTERS},
      {"grey, 8 bits", PNG_COLOR_TYPE_GRAY, 8, false, PNG_ALL_FILTERS},
      {"grey and alpha, 8 bits", PNG_COLOR_TYPE_GA, 8, false, PNG_ALL_FILTERS},
      {"grey, 1 bit", PNG_COLOR_TYPE_GRAY, 1, false, PNG_ALL_FILTERS},
      {"grey, 4 bits, interlaced", PNG_COLOR_TYPE_GRAY, 4, true, PNG_ALL_FILTERS},
      {"grey, 16 bits", PNG_COLOR_TYPE_GRAY, 16, false, PNG_ALL_FILTERS},
      {"RGB, 16 bits", PNG_COLOR_TYPE_RGB, 16, false, PNG_ALL_FILTERS},
      {"RGBA, 16 bits, interlaced", PNG_COLOR_TYPE_RGBA, 16, true, PNG_ALL_FILTERS},
  };
  // The process id keeps test runs that go on at the same time from overwriting each other's file.
  // The variants share the one path, each replacing the last.
  const std::string path = (std::filesystem::temp_directory_path() / ("quovel_png_pixels_" + std::to_string(::getpid()) + ".png")).string();
  for (const Variant& v : variants) {
    const std::vector<uint8_t> file = writeVariant(v, path);
    const std::vector<uint8_t> data = inflated(pngImageData(file));
    for (bool trueColourToo : {false, true}) {
      IndexedPicture native, page;
      std::string nativeError, pageError;
      const bool nativeRead = trueColourToo ? readPicturePng(path, native, nativeError) : readIndexedPng(path, native, nativeError);
      const bool pageRead = decodePng(path, file, &data, trueColourToo, page, pageError);
      // A refusal by both readers counts as agreement, as long as the messages are equal too.
      // ASSERT stops here on a mismatch, because comparing a decoded picture with an undecoded one
      // would only add noise.
      ASSERT_EQ(nativeRead, pageRead) << v.what << ": " << nativeError << " / " << pageError;
      EXPECT_EQ(nativeError, pageError) << v.what;
      if (!nativeRead) continue;
      EXPECT_EQ(native.width, page.width) << v.what;
      EXPECT_EQ(native.height, page.height) << v.what;
      EXPECT_EQ(native.pixels, page.pixels) << v.what;
      EXPECT_EQ(native.palette, page.palette) << v.what;
      EXPECT_EQ(native.trueColour, page.trueColour) << v.what;
      EXPECT_EQ(native.argb, page.argb) << v.what;
    }
  }
  std::filesystem::remove(path);
}

TEST(MakerPngReading, RefusesWhatIsNotAPngOrIsDamagedByName) {
  IndexedPicture picture;
  std::string error;
  const std::vector<uint8_t> text = {'h', 'e', 'l', 'l', 'o', ' ', 'p', 'n', 'g'};
  EXPECT_FALSE(decodePng("a/b.png", text, nullptr, true, picture, error));
  EXPECT_EQ("a/b.png: not a PNG file", error);
  // These eight bytes are the complete PNG signature with no chunk after it, so the file gets past
  // the "not a PNG" check and must fail with the other message. The path only labels the error:
  // the bytes are passed in and no a/b.png has to exist.
  const std::vector<uint8_t> onlySignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  EXPECT_FALSE(decodePng("a/b.png", onlySignature, nullptr, true, picture, error));
  EXPECT_EQ("a/b.png: cannot be read as a PNG", error);
}
