/*
 * Brings pictures from a paint program to the magazine's colour indices, checks and packs them,
 * and parses the marker and palette tables. matchPictureColours has to run before a converter when
 * the source is true-colour, because it fills the pixel indices that the converters read. For the
 * header, the background and the labels it matches against the bytes from parseMagazinePalette, so
 * that table is parsed first. The converters check size and indices themselves, since matching
 * does not look at the size and lets an indexed picture through by index when there is no palette.
 * A false return comes with at least one error in Diagnostics.
 */
#include "content/pictures/pictures.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>

#include "content/text/text_source.h"

namespace {
std::string dimensions(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

bool checkSize(const std::string& file, const IndexedPicture& p, int width, int height, const std::string& what,
               Diagnostics& d) {
  if (p.width == width && p.height == height) return true;
  d.error(file, 0, "is " + dimensions(p.width, p.height) + " pixels; " + what + " is " + dimensions(width, height));
  return false;
}

// Every pixel's index must satisfy `allowed`; one message names the first offender and the count.
template <typename Allowed>
bool checkColours(const std::string& file, const IndexedPicture& p, Allowed allowed, const std::string& rule,
                  Diagnostics& d) {
  size_t bad = 0, first = 0;
  for (size_t i = 0; i < p.pixels.size(); ++i)
    if (!allowed(p.pixels[i]) && bad++ == 0) first = i;
  if (bad == 0) return true;
  int x = static_cast<int>(first % static_cast<size_t>(p.width)), y = static_cast<int>(first / static_cast<size_t>(p.width));
  d.error(file, 0, "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") has colour " +
                       std::to_string(p.pixels[first]) + "; " + rule + " (" + std::to_string(bad) +
                       (bad == 1 ? " pixel is" : " pixels are") + " outside)");
  return false;
}
// One colour a picture may use: the index it is stored as and the 6-bit components that source
// colours are compared with.
struct Allowed {
  uint8_t index;
  uint8_t rgb6[3];
};

constexpr uint8_t kSeeThrough = 2;
constexpr uint8_t kSeeThroughShown[3] = {63, 0, 63};  // magenta: 8-bit FF00FFh taken to 6 bits

std::string hex8(uint32_t rgb) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%06X", static_cast<unsigned>(rgb & 0xFFFFFF));
  return buf;
}

// Widens 6-bit components to 8 bits by repeating their top two bits at the bottom, so 63 becomes
// 255 and 32 becomes 130. Shifting right by 2 gives the 6-bit value back, so a colour quoted in a
// message is one that sameColour accepts.
uint32_t rgbOf6(const uint8_t* c) {
  auto eight = [](uint8_t v) { return static_cast<uint32_t>(v << 2 | v >> 4); };
  return eight(c[0]) << 16 | eight(c[1]) << 8 | eight(c[2]);
}

// Only the top six bits of a component count: FCh and FFh are both 63, so small rounding in a
// paint program does no harm. The masks also drop the alpha byte, so opacity has to be tested
// separately.
bool sameColour(uint32_t rgb8, const uint8_t* rgb6) {
  return (rgb8 >> 18 & 63) == rgb6[0] && (rgb8 >> 10 & 63) == rgb6[1] && (rgb8 >> 2 & 63) == rgb6[2];
}

// The colours a picture of this kind may use, as the magazine shows them.
std::vector<Allowed> allowedColours(PictureKind kind, const std::vector<uint8_t>& palette) {
  // The palette must have its full 48 bytes, since colour 15 reads bytes 45 to 47. The order of
  // the list matters: indexOfColour falls back on the first match when two entries have the same
  // colour.
  std::vector<Allowed> allowed;
  auto add = [&](int index) {
    Allowed a{static_cast<uint8_t>(index), {}};
    // A label's colour 2 is matched by magenta, not by what the palette holds for it.
    const uint8_t* c = kind == PictureKind::Label && index == kSeeThrough ? kSeeThroughShown : &palette[3 * index];
    std::copy(c, c + 3, a.rgb6);
    allowed.push_back(a);
  };
  if (kind == PictureKind::Header)
    for (int i = 0; i <= 9; ++i) add(i);
  if (kind == PictureKind::Background)
    for (int i = 10; i <= 14; ++i) add(i);
  if (kind == PictureKind::Label)
    for (int i : {0, 15, 2}) add(i);
  return allowed;
}

std::string kindName(PictureKind kind) {
  switch (kind) {
    case PictureKind::Header: return "the header picture";
    case PictureKind::Background: return "the background picture";
    case PictureKind::Label: return "a label";
    case PictureKind::Opening: break;
  }
  return "the opening picture";
}

std::string allowedList(PictureKind kind, const std::vector<Allowed>& allowed) {
  std::string list;
  for (const Allowed& a : allowed) {
    list += list.empty() ? "" : ", ";
    list += std::to_string(a.index) + " " + hex8(rgbOf6(a.rgb6));
    if (kind == PictureKind::Label)
      list += a.index == 0 ? " (outline)" : a.index == 15 ? " (face)" : " (see-through, or transparent)";
  }
  return list;
}

// The allowed index of a colour, or -1.
int indexOfColour(uint32_t argb, PictureKind kind, const std::vector<Allowed>& allowed, int preferred) {
  // A fully transparent label pixel is see-through whatever its colour bits are. The next line
  // refuses partly transparent pixels in all kinds, and fully transparent ones outside labels.
  if (kind == PictureKind::Label && (argb >> 24) == 0) return kSeeThrough;
  if ((argb >> 24) != 0xFF) return -1;
  int found = -1;
  for (const Allowed& a : allowed)
    if (sameColour(argb, a.rgb6)) {
      // Two palette entries may hold the same colour. If 3 and 7 do, a pixel stored as 7 stays 7
      // because its own index is preferred; without this it would become 3.
      if (a.index == preferred) return a.index;
      if (found < 0) found = a.index;
    }
  return found;
}

// Always returns false, so that a caller can report and fail in one statement.
bool namePixel(const std::string& file, const IndexedPicture& p, size_t first, size_t bad, const std::string& colour,
               PictureKind kind, const std::vector<Allowed>& allowed, Diagnostics& d) {
  int x = static_cast<int>(first % static_cast<size_t>(p.width)), y = static_cast<int>(first / static_cast<size_t>(p.width));
  d.error(file, 0, "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") has colour " + colour + "; " + kindName(kind) +
                       " may use " + allowedList(kind, allowed) + " (" + std::to_string(bad) +
                       (bad == 1 ? " pixel is" : " pixels are") + " outside)");
  return false;
}

// A true-colour opening picture: a palette of its colours in the order they first appear.
bool paletteFromColours(const std::string& file, IndexedPicture& p, Diagnostics& d) {
  std::map<uint32_t, uint8_t> index;
  p.pixels.assign(p.argb.size(), 0);
  p.palette.clear();
  for (size_t i = 0; i < p.argb.size(); ++i) {
    // Colours are told apart by all 8 bits here, so 000000h and 000003h take two of the 256 places
    // although both become 6-bit black later.
    uint32_t rgb = p.argb[i] & 0xFFFFFF;
    auto it = index.find(rgb);
    if (it == index.end()) {
      if (index.size() == 256) {
        int x = static_cast<int>(i % static_cast<size_t>(p.width)), y = static_cast<int>(i / static_cast<size_t>(p.width));
        d.error(file, 0, "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") brings a 257th colour, " + hex8(rgb) +
                             "; the opening picture has at most 256 colours (save it indexed, or with fewer colours)");
        return false;
      }
      // The index is the map's size before the insertion, and the palette grows in the same step,
      // so palette[k] is the colour with index k. The first colour gets 0 and the 256th gets 255,
      // the most a byte holds.
      it = index.emplace(rgb, static_cast<uint8_t>(index.size())).first;
      p.palette.push_back({static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb)});
    }
    p.pixels[i] = it->second;
  }
  return true;
}
}  // namespace

bool matchPictureColours(const std::string& file, IndexedPicture& p, PictureKind kind, const std::vector<uint8_t>& magazinePalette,
                         Diagnostics& d) {
  if (kind == PictureKind::Opening) {
    if (p.trueColour) {
      p.trueColour = false;
      return paletteFromColours(file, p, d);
    }
    return true;
  }
  // 48 is 16 colours of three components. Without them an indexed picture can still go on by its
  // indices, but a true-colour one has nothing to match.
  const bool havePalette = magazinePalette.size() == 48;
  if (!havePalette) {
    if (!p.trueColour) return true;
    d.error(file, 0, "its colours cannot be matched while magazine_palette.txt has errors");
    return false;
  }
  const std::vector<Allowed> allowed = allowedColours(kind, magazinePalette);
  auto isAllowed = [&](int index) {
    return std::any_of(allowed.begin(), allowed.end(), [&](const Allowed& a) { return a.index == index; });
  };
  if (p.trueColour) {
    // The indices are built in a separate vector, so a refused picture keeps its contents. The 0
    // stored for an unmatched colour is only a filler, as such a pixel leads to the error below.
    std::vector<uint8_t> pixels(p.argb.size(), 0);
    size_t bad = 0, first = 0;
    for (size_t i = 0; i < p.argb.size(); ++i) {
      int index = indexOfColour(p.argb[i], kind, allowed, -1);
      if (index < 0 && bad++ == 0) first = i;
      pixels[i] = static_cast<uint8_t>(std::max(index, 0));
    }
    if (bad) {
      uint32_t c = p.argb[first];
      std::string colour = (c >> 24) == 0xFF ? hex8(c) : hex8(c) + " at " + std::to_string(c >> 24) + "/255 opacity";
      return namePixel(file, p, first, bad, colour, kind, allowed, d);
    }
    p.pixels = std::move(pixels);
    p.trueColour = false;
    p.argb.clear();
    return true;
  }
  // An indexed PNG: which of its entries are used, and what each of them is as an allowed colour.
  std::vector<bool> used(256, false);
  for (uint8_t v : p.pixels) used[v] = true;
  auto colourOf = [&](int index) -> uint32_t {
    // The 0 returned past the palette's end has alpha 0, which indexOfColour would take for
    // see-through in a label, so callers must compare the index with the palette size first.
    if (index >= static_cast<int>(p.palette.size())) return 0;
    const auto& c = p.palette[static_cast<size_t>(index)];
    return 0xFF000000u | static_cast<uint32_t>(c[0]) << 16 | static_cast<uint32_t>(c[1]) << 8 | c[2];
  };
  // These flags cover only the entries that pixels use, and are tried in this order: all in place
  // already, all translatable by colour, all at least valid as indices. In a header whose entries
  // 3 and 5 were swapped, 3 matches 5 and 5 matches 3, so asStored is false, byColour is true and
  // remap swaps them back.
  bool asStored = true, byColour = true, indicesAllowed = true;
  int remap[256];
  for (int i = 0; i < 256; ++i) {
    remap[i] = i;
    if (!used[i]) continue;
    bool inPalette = i < static_cast<int>(p.palette.size());
    int match = inPalette ? indexOfColour(colourOf(i), kind, allowed, i) : -1;
    indicesAllowed &= isAllowed(i);
    asStored &= isAllowed(i) && match == i;
    byColour &= match >= 0;
    if (match >= 0) remap[i] = match;
  }
  if (asStored) return true;
  if (byColour) {
    // Each pixel is looked up once in the finished table, so swapped entries cannot overwrite each
    // other. p.palette keeps the PNG's order, which the converters for these kinds do not read.
    for (uint8_t& v : p.pixels) v = static_cast<uint8_t>(remap[v]);
    return true;
  }
  if (indicesAllowed) {
    d.warning(file, 0, "its palette's colours are not " + kindName(kind) + "'s (" + allowedList(kind, allowed) +
                           "); it is taken by index and shows the colours of magazine_palette.txt");
    p.paletteDiffers = true;
    return true;
  }
  // byColour is false here, so at least one used entry has no match and the scan is bound to set
  // first.
  size_t bad = 0, first = 0;
  for (size_t i = 0; i < p.pixels.size(); ++i) {
    uint8_t v = p.pixels[i];
    bool fine = v < p.palette.size() && indexOfColour(colourOf(v), kind, allowed, v) >= 0;
    if (!fine && bad++ == 0) first = i;
  }
  uint8_t v = p.pixels[first];
  std::string colour = v < p.palette.size() ? hex8(colourOf(v)) + " (palette index " + std::to_string(v) + ")"
                                            : "index " + std::to_string(v) + ", past the PNG's palette";
  return namePixel(file, p, first, bad, colour, kind, allowed, d);
}

bool convertHeaderPicture(const std::string& file, const IndexedPicture& p, std::vector<uint8_t>& bytes, Diagnostics& d) {
  if (!checkSize(file, p, kHeaderWidth, kHeaderHeight, "the header picture", d)) return false;
  if (!checkColours(file, p, [](uint8_t c) { return c <= 9; }, "the header picture uses colours 0-9", d)) return false;
  bytes.assign(static_cast<size_t>(kHeaderWidth / 2) * kHeaderHeight, 0);
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<uint8_t>(p.pixels[2 * i] << 4 | p.pixels[2 * i + 1]);
  return true;
}

bool convertBackgroundPicture(const std::string& file, const IndexedPicture& p, std::vector<uint8_t>& bytes,
                              Diagnostics& d) {
  if (!checkSize(file, p, kBackgroundWidth, kBackgroundHeight, "the background picture", d)) return false;
  if (!checkColours(file, p, [](uint8_t c) { return c >= 10 && c <= 14; }, "the background picture uses colours 10-14", d))
    return false;
  bytes = p.pixels;
  return true;
}

bool convertLabel(const std::string& file, const IndexedPicture& p, int widthPixels, std::vector<uint8_t>& bytes,
                  Diagnostics& d) {
  if (!checkSize(file, p, widthPixels, kLabelHeight, "this item label", d)) return false;
  if (!checkColours(file, p, [](uint8_t c) { return c == 0 || c == 2 || c == 15; },
                    "a label uses colours 0 (outline), 15 (face) and 2 (see-through)", d))
    return false;
  bytes = p.pixels;
  return true;
}

bool convertOpeningPicture(const std::string& file, const IndexedPicture& p, std::vector<uint8_t>& pixels,
                           std::vector<uint8_t>& palette, Diagnostics& d) {
  if (!checkSize(file, p, kOpeningWidth, kOpeningHeight, "the opening picture", d)) return false;
  size_t entries = p.palette.size();
  // Without this check a pixel past the PNG's palette would silently show the black that fills the
  // rest of the 768 bytes.
  if (!checkColours(file, p, [entries](uint8_t c) { return c < entries; },
                    "the PNG's palette has only " + std::to_string(entries) + " entries", d))
    return false;
  pixels = p.pixels;
  palette.assign(768, 0);
  for (size_t i = 0; i < entries && i < 256; ++i)
    for (int k = 0; k < 3; ++k) palette[3 * i + k] = static_cast<uint8_t>(p.palette[i][k] >> 2);
  return true;
}

bool parseListMarker(const std::string& file, const std::string& content, std::vector<uint8_t>& bytes, Diagnostics& d) {
  size_t errorsBefore = d.errors.size();
  std::vector<std::string> lines = splitLines(content);
  bytes.clear();
  int rows = 0;
  for (size_t n = 0; n < lines.size(); ++n) {
    const std::string& line = lines[n];
    int lineNumber = static_cast<int>(n) + 1;
    if (line.empty()) continue;
    // The sixteenth row ends the parse, so a long file brings one message about its length and not
    // one for each extra row.
    if (++rows > kMarkerHeight) {
      d.error(file, lineNumber, "the marker has 15 rows");
      break;
    }
    if (line.size() != kMarkerWidth || line.find_first_not_of(".#W") != std::string::npos) {
      d.error(file, lineNumber, "a marker row is 32 characters of '.' (see-through), '#' (outline) and 'W' (fill)");
      continue;
    }
    // Fifteen good rows give 15 x 32 = 480 bytes.
    for (char c : line) bytes.push_back(c == '.' ? 4 : c == '#' ? 0 : 15);
  }
  if (rows < kMarkerHeight) d.error(file, 0, "has " + std::to_string(rows) + " rows; the marker has 15");
  return d.errors.size() == errorsBefore;
}

bool parseMagazinePalette(const std::string& file, const std::string& content, std::vector<uint8_t>& bytes,
                          Diagnostics& d) {
  size_t errorsBefore = d.errors.size();
  std::vector<std::string> lines = splitLines(content);
  bytes.clear();
  int next = 0;
  for (size_t n = 0; n < lines.size(); ++n) {
    const std::string& line = lines[n];
    int lineNumber = static_cast<int>(n) + 1;
    if (line.find_first_not_of(' ') == std::string::npos || line[0] == '#') continue;
    std::istringstream in(line);
    int colour = -1, rgb[3] = {-1, -1, -1};
    std::string rest;
    if (!(in >> colour >> rgb[0] >> rgb[1] >> rgb[2]) || (in >> rest && rest[0] != '#')) {
      d.error(file, lineNumber, "expected \"colour R G B\", four numbers");
      continue;
    }
    // next moves on only for an accepted line, so a malformed line for colour 5 makes the lines
    // for 6 to 15 count as out of order too.
    if (colour != next) {
      d.error(file, lineNumber, "colour " + std::to_string(colour) + " out of order; colour " + std::to_string(next) + " comes next");
      continue;
    }
    ++next;
    for (int v : rgb)
      if (v < 0 || v > 63) d.error(file, lineNumber, "component " + std::to_string(v) + " is not a 6-bit value (0-63)");
    if (next > 16) d.error(file, lineNumber, "the palette has 16 colours, 0 to 15");
    for (int v : rgb) bytes.push_back(static_cast<uint8_t>(v));
  }
  if (next < 16) d.error(file, 0, "has " + std::to_string(next) + " colours; the palette has 16, 0 to 15");
  return d.errors.size() == errorsBefore;
}
