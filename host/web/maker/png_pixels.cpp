/*
 * Turns a PNG file's bytes and its already inflated image data into palette indices or ARGB
 * pixels. The chunks are walked first for the header, palette and transparency; then the rows are
 * unfiltered and unpacked to one value a sample, pass by pass if interlaced, and last the samples
 * become the picture's pixels. The passes lie back to back in the data, so one read position runs
 * through them all and they must be taken in order.
 */
#include "host/web/maker/png_pixels.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstdio>


namespace {
constexpr uint32_t kMaxSide = 4096;  // as the native readers: larger than any picture of the magazine

uint32_t be32(const uint8_t* p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }

// Filled from the chunks before any pixel is unpacked. The palette is used for colour type 3 only,
// the transparency for types 0 and 2 only.
struct Header {
  uint32_t width = 0, height = 0;
  int depth = 0, colour = 0, interlace = 0;
  PngPalette palette;
  std::vector<uint8_t> transparency;  // tRNS as stored
};

// Samples a pixel by PNG colour type: grey 1, RGB 3, palette index 1, grey with alpha 2, and 4 for
// RGB with alpha (type 6).
int channelsOf(int colour) { return colour == 0 ? 1 : colour == 2 ? 3 : colour == 3 ? 1 : colour == 4 ? 2 : 4; }

// Picks whichever of left (a), above (b) and above left (c) is nearest to a + b - c. Ties go to a,
// then b, and the order matters, since the encoder chose by the same rule. With a=10, b=20, c=12
// the estimate is 18, the distances are 8, 2 and 6, and b is taken.
uint8_t paeth(int a, int b, int c) {
  int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return static_cast<uint8_t>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// One pass's rows (w x h) from data at `at`, filters undone: samples of `depth` bits, unpacked to
// one value per sample (16-bit ones kept whole).
bool unfilterPass(const std::vector<uint8_t>& data, size_t& at, uint32_t w, uint32_t h, const Header& hd,
                  std::vector<uint16_t>& samples) {
  const int channels = channelsOf(hd.colour);
  const size_t bitsPerPixel = static_cast<size_t>(channels) * static_cast<size_t>(hd.depth);
  // Rows start on a whole byte, so the bits are rounded up: three pixels of 4 bits take 2 bytes.
  const size_t rowBytes = (w * bitsPerPixel + 7) / 8;
  // The filters work on bytes, not samples: "left" is the same byte of the pixel before, or simply
  // the previous byte where pixels are smaller than a byte.
  const size_t bpp = std::max<size_t>(1, bitsPerPixel / 8);
  samples.assign(static_cast<size_t>(w) * h * static_cast<size_t>(channels), 0);
  // An empty pass has no bytes in the data, not even filter bytes, so the position must stay where
  // it is for the next pass.
  if (w == 0 || h == 0) return true;
  std::vector<uint8_t> prior(rowBytes, 0), row(rowBytes);
  for (uint32_t y = 0; y < h; ++y) {
    // Each row is one filter byte and then rowBytes of data; data that ends early fails here
    // before it is read.
    if (at + 1 + rowBytes > data.size()) return false;
    const int filter = data[at];
    const uint8_t* in = &data[at + 1];
    at += 1 + rowBytes;
    for (size_t i = 0; i < rowBytes; ++i) {
      // Neighbours are bytes already unfiltered, and count as 0 left of the row and above the
      // first one. The prior row starts at zero for each pass, as a pass never refers to the one
      // before.
      const int a = i >= bpp ? row[i - bpp] : 0, b = prior[i], c = i >= bpp ? prior[i - bpp] : 0;
      switch (filter) {
        case 0: row[i] = in[i]; break;
        // Sums wrap modulo 256, as the filters require: 250 + 10 gives 4.
        case 1: row[i] = static_cast<uint8_t>(in[i] + a); break;
        case 2: row[i] = static_cast<uint8_t>(in[i] + b); break;
        // The average is taken from the full int sum, before anything is cut to a byte.
        case 3: row[i] = static_cast<uint8_t>(in[i] + ((a + b) >> 1)); break;
        case 4: row[i] = static_cast<uint8_t>(in[i] + paeth(a, b, c)); break;
        default: return false;
      }
    }
    uint16_t* out = &samples[static_cast<size_t>(y) * w * static_cast<size_t>(channels)];
    const size_t count = static_cast<size_t>(w) * static_cast<size_t>(channels);
    for (size_t s = 0; s < count; ++s) {
      if (hd.depth == 16) out[s] = static_cast<uint16_t>(row[2 * s] << 8 | row[2 * s + 1]);
      else if (hd.depth == 8) out[s] = row[s];
      else {
        const size_t bit = s * static_cast<size_t>(hd.depth);
        // Small samples are packed from the high bits down: at depth 2, sample 1 starts at bit 2,
        // so the byte is shifted right by 8 - 2 - 2 = 4 and masked with 3.
        out[s] = static_cast<uint16_t>((row[bit / 8] >> (8 - hd.depth - bit % 8)) & ((1 << hd.depth) - 1));
      }
    }
    // The finished row becomes the one above. The old buffer can be reused uncleared because each
    // byte is written before a later one looks left at it.
    prior.swap(row);
  }
  return true;
}

// Every sample of the picture in rows top to bottom, the passes of an interlaced file put in place.
bool samplesOf(const std::vector<uint8_t>& data, const Header& hd, std::vector<uint16_t>& samples) {
  const size_t channels = static_cast<size_t>(channelsOf(hd.colour));
  size_t at = 0;
  if (!hd.interlace) return unfilterPass(data, at, hd.width, hd.height, hd, samples);
  // Adam7: the first column and row of each pass, and below them the steps between its pixels.
  static constexpr int kX0[7] = {0, 4, 0, 2, 0, 1, 0}, kY0[7] = {0, 0, 4, 0, 2, 0, 1};
  static constexpr int kDx[7] = {8, 8, 4, 4, 2, 2, 1}, kDy[7] = {8, 8, 8, 4, 4, 2, 2};
  samples.assign(static_cast<size_t>(hd.width) * hd.height * channels, 0);
  for (int p = 0; p < 7; ++p) {
    // Columns of the picture that fall in this pass, rounded up: width 10 gives (10 + 7) / 8 = 2
    // in the first pass, columns 0 and 8. A picture too narrow to reach the pass's first column
    // gets 0, which the test ensures before the unsigned subtraction could wrap.
    const uint32_t w = hd.width > static_cast<uint32_t>(kX0[p]) ? (hd.width - kX0[p] + kDx[p] - 1) / kDx[p] : 0;
    const uint32_t h = hd.height > static_cast<uint32_t>(kY0[p]) ? (hd.height - kY0[p] + kDy[p] - 1) / kDy[p] : 0;
    std::vector<uint16_t> pass;
    if (!unfilterPass(data, at, w, h, hd, pass)) return false;
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x)
        for (size_t c = 0; c < channels; ++c)
          samples[((static_cast<size_t>(kY0[p]) + y * kDy[p]) * hd.width + kX0[p] + x * kDx[p]) * channels + c] =
              pass[(static_cast<size_t>(y) * w + x) * channels + c];
  }
  return true;
}

}  // namespace

std::vector<uint8_t> pngImageData(const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> data;
  for (size_t at = 8; at + 12 <= bytes.size();) {
    const uint32_t length = be32(&bytes[at]);
    // The 12 bytes are the length, type and CRC around a chunk's body. The loop's condition keeps
    // the subtraction from wrapping, and comparing this way round avoids an overflow in at +
    // length. A chunk that runs past the end stops the walk, and what was gathered so far is
    // returned.
    if (length > bytes.size() - at - 12) break;
    const std::string type(bytes.begin() + static_cast<long>(at + 4), bytes.begin() + static_cast<long>(at + 8));
    if (type == "IDAT") data.insert(data.end(), bytes.begin() + static_cast<long>(at + 8), bytes.begin() + static_cast<long>(at + 8 + length));
    if (type == "IEND") break;
    at += 12 + length;
  }
  return data;
}

bool decodePng(const std::string& path, const std::vector<uint8_t>& bytes, const std::vector<uint8_t>* inflated,
               bool trueColourToo, IndexedPicture& picture, std::string& error) {
  picture = {};
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (bytes.size() < 8 || !std::equal(kSignature, kSignature + 8, bytes.begin())) return error = path + ": not a PNG file", false;
  Header hd;
  bool haveHeader = false;
  for (size_t at = 8; at + 12 <= bytes.size();) {
    const uint32_t length = be32(&bytes[at]);
    if (length > bytes.size() - at - 12) break;
    const std::string type(bytes.begin() + static_cast<long>(at + 4), bytes.begin() + static_cast<long>(at + 8));
    const uint8_t* body = &bytes[at + 8];
    if (type == "IHDR" && length >= 13) {
      hd.width = be32(body);
      hd.height = be32(body + 4);
      hd.depth = body[8];
      hd.colour = body[9];
      hd.interlace = body[12];
      haveHeader = true;
    } else if (type == "PLTE") {
      // Whole triplets only, 256 at most: a length of 7 gives two colours and its last byte is
      // ignored.
      for (uint32_t i = 0; i + 2 < length && hd.palette.size() < 256; i += 3) hd.palette.push_back({body[i], body[i + 1], body[i + 2]});
    } else if (type == "tRNS") {
      hd.transparency.assign(body, body + length);
    } else if (type == "IEND") {
      break;
    }
    at += 12 + length;
  }
  if (!haveHeader || !inflated || hd.width == 0 || hd.height == 0)
    return error = path + ": cannot be read as a PNG", false;
  if (hd.colour != 3) {
    if (!trueColourToo) return error = path + ": not an indexed (palette) PNG; save it with a palette of colour indices", false;
  }
  // Checked before unpacking, which allocates its buffers from the header's width and height.
  if (hd.width > kMaxSide || hd.height > kMaxSide)
    return error = path + ": " + std::to_string(hd.width) + "x" + std::to_string(hd.height) + " pixels is larger than any picture of the magazine", false;
  std::vector<uint16_t> samples;
  if (!samplesOf(*inflated, hd, samples)) return error = path + ": cannot be read as a PNG (its image data is damaged)", false;
  picture.width = static_cast<int>(hd.width);
  picture.height = static_cast<int>(hd.height);
  const size_t pixels = static_cast<size_t>(hd.width) * hd.height;
  if (hd.colour == 3) {
    picture.palette = hd.palette;
    picture.pixels.resize(pixels);
    // Indices are kept as stored and not scaled to 8 bits, since they point into the palette.
    for (size_t i = 0; i < pixels; ++i) picture.pixels[i] = static_cast<uint8_t>(samples[i]);
    return true;
  }
  // True colour, as 8-bit ARGB: 16-bit samples scaled, grey spread to R, G and B, the colour that
  // tRNS names see-through.
  const int channels = channelsOf(hd.colour);
  const int maxValue = (1 << hd.depth) - 1;
  // Scales to 0-255, rounded to nearest by adding half the divisor: at depth 4, 7 gives (1785 + 7)
  // / 15 = 119. The largest sample gives 255 at any depth.
  auto eight = [&](uint16_t v) { return static_cast<uint32_t>((v * 255u + static_cast<uint32_t>(maxValue) / 2) / static_cast<uint32_t>(maxValue)); };
  picture.trueColour = true;
  picture.argb.resize(pixels);
  for (size_t i = 0; i < pixels; ++i) {
    const uint16_t* s = &samples[i * static_cast<size_t>(channels)];
    const bool grey = hd.colour == 0 || hd.colour == 4;
    const uint32_t r = eight(s[0]), g = eight(grey ? s[0] : s[1]), b = eight(grey ? s[0] : s[2]);
    uint32_t a = 255;
    if (hd.colour == 4) a = eight(s[1]);
    if (hd.colour == 6) a = eight(s[3]);
    const auto& t = hd.transparency;
    // The tRNS colour is compared with the raw samples, two bytes a channel, not with the scaled
    // ones: at 16 bits 0x8000 and 0x8001 both scale to 128, but only the one named is see-through.
    if (hd.colour == 0 && t.size() >= 2 && s[0] == (t[0] << 8 | t[1])) a = 0;
    if (hd.colour == 2 && t.size() >= 6 && s[0] == (t[0] << 8 | t[1]) && s[1] == (t[2] << 8 | t[3]) && s[2] == (t[4] << 8 | t[5])) a = 0;
    picture.argb[i] = a << 24 | r << 16 | g << 8 | b;
  }
  return true;
}
