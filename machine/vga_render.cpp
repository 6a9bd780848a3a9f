// What each character clock of a scan line shows: planar 16-colour graphics (mode 12h), 8-bit
// pixels from the chained planes (mode 13h, each memory row on two scan lines by the Maximum Scan
// Line), and text (mode 03h: 9-dot cells, the line-graphics rule for C0h-DFh, blink, the hardware
// cursor), through the attribute controller and the DAC (docs/hardware.md sections 3-5).
// Also the BIOS's default palettes and its teletype output.
#include <algorithm>
#include <cstring>
#if defined(__x86_64__)
#include <tmmintrin.h>
#endif

#include "machine/private/vga_state.h"

namespace {
using State = Vga::State;

// For a plane byte b: a 64-bit word whose byte x (x = 0 the leftmost pixel) is bit 7 - x of b.
// Four of them, shifted by the plane number and ORed, give eight 4-bit pixel values at once.
struct Spread {
  uint64_t v[256];
  constexpr Spread() : v() {
    for (int b = 0; b < 256; ++b)
      for (int x = 0; x < 8; ++x)
        if (b & (0x80 >> x)) v[b] |= uint64_t{1} << (8 * x);
  }
};
constexpr Spread kSpread;

// The DAC index of a 4-bit attribute colour (docs/hardware.md section 4.2): palette register, then Colour Select.
uint8_t dacIndexOf(const State& s, uint8_t colour) {
  uint8_t pal = s.attr[colour & 0x0F] & 0x3F;
  uint8_t select = s.attr[0x14];
  uint8_t index = (s.attr[0x10] & 0x80) ? static_cast<uint8_t>((pal & 0x0F) | ((select & 0x0F) << 4))
                                        : static_cast<uint8_t>(pal | ((select & 0x0C) << 4));
  return index & s.pelMask;
}

bool plainPixelLoop = false;

#if defined(__x86_64__)
// The same pixels eight at a time: each byte of the 16 palette colours in its own register, looked
// up with PSHUFB by the eight 4-bit values and interleaved back into four-byte pixels.
__attribute__((target("ssse3"))) void renderPlanarSsse3(State& s, uint32_t* out, int from, int to, uint32_t shift) {
  alignas(16) uint8_t bytes[4][16];
  for (int c = 0; c < 16; ++c)
    for (int b = 0; b < 4; ++b) bytes[b][c] = static_cast<uint8_t>(s.palette16[c] >> (8 * b));
  const __m128i b0 = _mm_load_si128(reinterpret_cast<const __m128i*>(bytes[0]));
  const __m128i b1 = _mm_load_si128(reinterpret_cast<const __m128i*>(bytes[1]));
  const __m128i b2 = _mm_load_si128(reinterpret_cast<const __m128i*>(bytes[2]));
  const __m128i b3 = _mm_load_si128(reinterpret_cast<const __m128i*>(bytes[3]));
  for (int k = from; k < to; ++k) {
    uint32_t w = s.vram[(static_cast<uint32_t>(static_cast<uint16_t>(s.rowStartMa + k)) << shift) & 0xFFFF];
    uint64_t c = kSpread.v[w & 0xFF] | (kSpread.v[(w >> 8) & 0xFF] << 1) | (kSpread.v[(w >> 16) & 0xFF] << 2) |
                 (kSpread.v[w >> 24] << 3);
    __m128i index = _mm_cvtsi64_si128(static_cast<long long>(c));
    __m128i low = _mm_unpacklo_epi8(_mm_shuffle_epi8(b0, index), _mm_shuffle_epi8(b1, index));
    __m128i high = _mm_unpacklo_epi8(_mm_shuffle_epi8(b2, index), _mm_shuffle_epi8(b3, index));
    __m128i* px = reinterpret_cast<__m128i*>(out + k * 8);
    _mm_storeu_si128(px, _mm_unpacklo_epi16(low, high));
    _mm_storeu_si128(px + 1, _mm_unpackhi_epi16(low, high));
  }
}
bool hostHasSsse3() {
  static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("ssse3"));
  return has;
}
#endif

// Test: VgaPlanarFrame.TheVectorLoopGivesThePlainLoopsPixels
void renderPlanar(State& s, uint32_t* out, int from, int to, uint32_t shift) {
#if defined(__x86_64__)
  if (!plainPixelLoop && hostHasSsse3()) return renderPlanarSsse3(s, out, from, to, shift);
#endif
  const uint32_t* pal = s.palette16.data();
  for (int k = from; k < to; ++k) {
    uint32_t w = s.vram[(static_cast<uint32_t>(static_cast<uint16_t>(s.rowStartMa + k)) << shift) & 0xFFFF];
    uint64_t c = kSpread.v[w & 0xFF] | (kSpread.v[(w >> 8) & 0xFF] << 1) | (kSpread.v[(w >> 16) & 0xFF] << 2) |
                 (kSpread.v[w >> 24] << 3);
    uint32_t* px = out + k * 8;
    for (int x = 0; x < 8; ++x) px[x] = pal[(c >> (8 * x)) & 0x0F];
  }
}

// 8-bit pixels: each character clock fetches the four planes of one offset, four pixels of two
// dots each, plane 0 leftmost.
void renderPacked(State& s, uint32_t* out, int from, int to, uint32_t shift) {
  for (int k = from; k < to; ++k) {
    uint32_t w = s.vram[(static_cast<uint32_t>(static_cast<uint16_t>(s.rowStartMa + k)) << shift) & 0xFFFF];
    uint32_t* px = out + k * 4;
    for (int j = 0; j < 4; ++j) px[j] = s.dacRgb[s.index256[(w >> (8 * j)) & 0xFF]];
  }
}

/* A text cell: plane 0 holds the character, plane 1 its attribute, plane 2 the font (32 bytes a
   glyph). In 9-dot mode the ninth column repeats the glyph's eighth for C0h-DFh when Line Graphics
   Enable is set, and is background for every other character (docs/hardware.md section 5).
   Here: blink (32 frames, 16 shown and 16 in background colour) and the cursor (16 frames, 8 shown,
   covering all nine dots of its scan lines) count the frames this VGA has finished. */
void renderText(State& s, uint32_t* out, int from, int to, uint32_t shift) {
  const uint32_t* pal = s.palette16.data();
  const int dots = s.t.dotsPerChar;
  const bool lineGraphics = s.attr[0x10] & 0x04;
  const bool blinkEnabled = s.attr[0x10] & 0x08;
  const bool blinkHidden = blinkEnabled && (s.frameNumber & 16);
  const int scan = (s.crtc[9] & 0x80) ? s.rowScan >> 1 : s.rowScan;
  const int cursorStart = s.crtc[0x0A] & 0x1F, cursorEnd = s.crtc[0x0B] & 0x1F;
  const bool cursorLine = !(s.crtc[0x0A] & 0x20) && cursorStart <= cursorEnd && scan >= cursorStart &&
                          scan <= cursorEnd && !(s.frameNumber & 8);
  const uint16_t cursorMa = static_cast<uint16_t>((s.crtc[0x0E] << 8) | s.crtc[0x0F]);
  // Character Map Select (Sequencer 03h): attribute bit 3 chooses map A, else map B.
  auto mapBase = [](int m) { return static_cast<uint32_t>((m & 3) * 0x4000 + (m >> 2) * 0x2000); };
  const uint8_t select = s.seq[3];
  const uint32_t fontA = mapBase(((select >> 2) & 3) | ((select >> 3) & 4));
  const uint32_t fontB = mapBase((select & 3) | ((select >> 2) & 4));
  for (int k = from; k < to; ++k) {
    uint16_t ma = static_cast<uint16_t>(s.rowStartMa + k);
    uint32_t w = s.vram[(static_cast<uint32_t>(ma) << shift) & 0xFFFF];
    uint8_t ch = w & 0xFF;
    uint8_t at = (w >> 8) & 0xFF;
    uint32_t glyph = ((at & 0x08) ? fontA : fontB) + ch * 32u + static_cast<uint32_t>(scan & 31);
    uint8_t bits = static_cast<uint8_t>(s.vram[glyph & 0xFFFF] >> 16);
    uint32_t fg = pal[at & 0x0F];
    uint32_t bg = pal[blinkEnabled ? (at >> 4) & 0x07 : at >> 4];
    if (blinkHidden && (at & 0x80)) bits = 0;
    bool ninth = lineGraphics && ch >= 0xC0 && ch <= 0xDF && (bits & 1);
    if (cursorLine && ma == cursorMa) {
      bits = 0xFF;
      ninth = true;
    }
    uint32_t* px = out + k * dots;
    for (int x = 0; x < 8; ++x) px[x] = (bits & (0x80 >> x)) ? fg : bg;
    if (dots == 9) px[8] = ninth ? fg : bg;
  }
}
}  // namespace

void Vga::usePlainPixelLoop(bool plain) { plainPixelLoop = plain; }

uint32_t vgaRgbOf(const std::array<uint8_t, 3>& c) {
  auto up = [](uint8_t v) { return static_cast<uint32_t>(((v & 0x3F) << 2) | ((v & 0x3F) >> 4)); };  // 6 bits to 8
  return (up(c[0]) << 16) | (up(c[1]) << 8) | up(c[2]);
}

void vgaRefreshPalette(State& s) {
  if (!s.paletteDirty) return;
  uint8_t enable = s.attr[0x12] & 0x0F;  // Colour Plane Enable
  for (int c = 0; c < 16; ++c) s.palette16[c] = s.dacRgb[dacIndexOf(s, static_cast<uint8_t>(c & enable))];
  // 8-bit colour: each half of the pixel goes through the low four bits of its palette register.
  for (int v = 0; v < 256; ++v)
    s.index256[v] = static_cast<uint8_t>((((s.attr[v >> 4] & 0x0F) << 4) | (s.attr[v & 0x0F] & 0x0F)) & s.pelMask);
  s.paletteDirty = false;
}

namespace {
/* The blink phases a text line's pixels depend on: the cursor's (8 frames) only on the scan lines
   of the row that holds it, while it is on; the characters' (16 frames) only in a row with a
   blinking attribute, while blink is enabled. Every other line looks the same in every phase. */
uint64_t textPhasesOf(State& s) {
  uint64_t phases = 0;
  const int scan = (s.crtc[9] & 0x80) ? s.rowScan >> 1 : s.rowScan;
  const int cursorStart = s.crtc[0x0A] & 0x1F, cursorEnd = s.crtc[0x0B] & 0x1F;
  const uint16_t cursorMa = static_cast<uint16_t>((s.crtc[0x0E] << 8) | s.crtc[0x0F]);
  if (!(s.crtc[0x0A] & 0x20) && cursorStart <= cursorEnd && scan >= cursorStart && scan <= cursorEnd &&
      static_cast<uint16_t>(cursorMa - s.rowStartMa) < static_cast<uint16_t>(s.t.displayChars))
    phases |= 1 | (((s.frameNumber >> 3) & 1) << 1);
  if (s.attr[0x10] & 0x08) {
    uint32_t shift = vgaAddressShift(s);
    uint32_t row = s.rowStartMa | (shift << 16) | (static_cast<uint32_t>(s.t.displayChars) << 20);
    State::BlinkScan& b = s.blinkScans[(row * 0x9E3779B1u) >> 26];
    if (b.generation != s.pixelGeneration || b.row != row) {
      b = {s.pixelGeneration, row, false};
      for (int k = 0; k < s.t.displayChars && !b.blinking; ++k) {
        uint16_t ma = static_cast<uint16_t>(s.rowStartMa + k);
        b.blinking = (s.vram[(static_cast<uint32_t>(ma) << shift) & 0xFFFF] >> 8) & 0x80;
      }
    }
    if (b.blinking) phases |= 4 | (((s.frameNumber >> 4) & 1) << 3);
  }
  return phases;
}

State::LineMemo memoOfLine(State& s) {
  uint64_t phases = s.scan == VgaScan::Text ? textPhasesOf(s) : 0;
  uint64_t where = s.rowStartMa | (static_cast<uint64_t>(s.rowScan & 0xFF) << 16) |
                   (static_cast<uint64_t>(s.scan) << 24) | (phases << 28);
  return {s.pixelGeneration, where};
}
}  // namespace

void vgaRememberLine(State& s) {
  auto& memo = s.lineMemo[s.memoBuffer];
  if (s.lineIndex >= static_cast<int>(memo.size())) return;
  // A line drawn under one generation throughout can be taken as it is; one that changed on the way
  // (part old, part new) cannot.
  bool whole = s.lineBeingDrawn.generation == s.pixelGeneration;
  memo[static_cast<size_t>(s.lineIndex)] = whole ? s.lineBeingDrawn : State::LineMemo{};
}

bool vgaLineStands(State& s) {
  const auto& memo = s.lineMemo[s.memoBuffer];
  if (!s.frame.hasPixels || s.lineIndex >= s.frame.height || s.lineIndex >= static_cast<int>(memo.size())) return false;
  const State::LineMemo& had = memo[static_cast<size_t>(s.lineIndex)];
  if (had.generation != s.pixelGeneration) return false;
  return had.where == memoOfLine(s).where;
}

void vgaRenderChars(State& s, int from, int to) {
  FrameImage& f = s.frame;
  if (!f.hasPixels || s.lineIndex >= f.height) return;
  if (from == 0) {
    s.lineBeingDrawn = memoOfLine(s);
    const auto& memo = s.lineMemo[s.memoBuffer];
    const State::LineMemo& had = memo[static_cast<size_t>(s.lineIndex)];
    s.lineReused = had.generation == s.lineBeingDrawn.generation && had.where == s.lineBeingDrawn.where;
  }
  if (s.lineReused) {
    if (s.pixelGeneration == s.lineBeingDrawn.generation) return;  // the buffer holds these pixels
    s.lineReused = false;  // changed within the line: the rest is drawn anew
  }
  int perChar = s.scan == VgaScan::Text ? s.t.dotsPerChar : s.scan == VgaScan::Packed ? 4 : 8;
  to = std::min(to, f.width / perChar);
  if (from >= to) return;
  uint32_t* out = &f.rgb[static_cast<size_t>(s.lineIndex) * f.width];
  // Sequencer 01h bit 5 turns the screen off; PAS = 0 shows the overscan colour (docs/hardware.md section 4.3).
  if ((s.seq[1] & 0x20) || !(s.attrIndex & 0x20)) {
    uint32_t c = (s.seq[1] & 0x20) ? 0 : s.dacRgb[s.attr[0x11] & s.pelMask];
    std::fill(out + from * perChar, out + to * perChar, c);
    return;
  }
  vgaRefreshPalette(s);
  uint32_t shift = vgaAddressShift(s);
  switch (s.scan) {
    case VgaScan::Planar: renderPlanar(s, out, from, to, shift); break;
    case VgaScan::Packed: renderPacked(s, out, from, to, shift); break;
    case VgaScan::Text: renderText(s, out, from, to, shift); break;
  }
}

void vgaRecordCells(State& s) {
  if (s.textRow >= 25) return;
  uint32_t shift = vgaAddressShift(s);
  int columns = std::min(80, s.t.displayChars);
  uint16_t* cells = &s.frame.cells[static_cast<size_t>(s.textRow * 80)];
  const uint32_t first = static_cast<uint32_t>(s.rowStartMa) << shift;
  if (first + (static_cast<uint32_t>(columns) << shift) <= 0x10000) {  // the row wraps around nothing
    const uint32_t* w = &s.vram[first];
    for (int c = 0; c < columns; ++c) cells[c] = static_cast<uint16_t>(w[static_cast<uint32_t>(c) << shift]);
  } else {
    for (int c = 0; c < columns; ++c) {
      uint32_t w = s.vram[(static_cast<uint32_t>(static_cast<uint16_t>(s.rowStartMa + c)) << shift) & 0xFFFF];
      cells[c] = static_cast<uint16_t>(w & 0xFFFF);
    }
  }
  ++s.textRow;
}

/* The BIOS's 256-colour palette for mode 13h: the 16 EGA colours, 16 greys, then nine rings of 24
   hues (blue, magenta, red, yellow, green, cyan and back), at three intensities, each at three
   saturations, and 8 blacks. A ring at levels L0 < L1 < L2 < L3 < L4 runs from (L0, L0, L4) through
   (L4, L0, L4), (L4, L0, L0), (L4, L4, L0), (L0, L4, L0), (L0, L4, L4) and back towards blue.
   For 03h and 12h the BIOS loads the EGA 64-colour set into entries 0-63 (docs/hardware.md section 4.2). */
void vgaLoadDefaultDac(State& s) {
  auto ega = [](int i) {
    return std::array<uint8_t, 3>{static_cast<uint8_t>(0x2A * ((i >> 2) & 1) + 0x15 * ((i >> 5) & 1)),
                                  static_cast<uint8_t>(0x2A * ((i >> 1) & 1) + 0x15 * ((i >> 4) & 1)),
                                  static_cast<uint8_t>(0x2A * (i & 1) + 0x15 * ((i >> 3) & 1))};
  };
  for (auto& e : s.dac) e = {0, 0, 0};
  if (s.mode == 0x13) {
    // The 16 colours of the 16-colour modes: their attribute palette's EGA entries.
    constexpr uint8_t kSixteen[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                      0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
    for (int i = 0; i < 16; ++i) s.dac[i] = ega(kSixteen[i]);
    constexpr uint8_t kGreys[16] = {0x00, 0x05, 0x08, 0x0B, 0x0E, 0x11, 0x14, 0x18,
                                    0x1C, 0x20, 0x24, 0x28, 0x2D, 0x32, 0x38, 0x3F};
    for (int i = 0; i < 16; ++i) s.dac[16 + i] = {kGreys[i], kGreys[i], kGreys[i]};
    // Levels by intensity (high, medium, low), then saturation (high, medium, low).
    constexpr uint8_t kLevels[3][3][5] = {
        {{0x00, 0x10, 0x1F, 0x2F, 0x3F}, {0x1F, 0x27, 0x2F, 0x37, 0x3F}, {0x2D, 0x31, 0x36, 0x3A, 0x3F}},
        {{0x00, 0x07, 0x0E, 0x15, 0x1C}, {0x0E, 0x11, 0x15, 0x18, 0x1C}, {0x14, 0x16, 0x18, 0x1A, 0x1C}},
        {{0x00, 0x04, 0x08, 0x0C, 0x10}, {0x08, 0x0A, 0x0C, 0x0E, 0x10}, {0x0B, 0x0C, 0x0D, 0x0F, 0x10}}};
    // The ring as level numbers (red, green, blue) for each of its 24 hues.
    constexpr uint8_t kRing[24][3] = {{0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3},
                                      {4, 0, 2}, {4, 0, 1}, {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0},
                                      {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0}, {0, 4, 0}, {0, 4, 1},
                                      {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4}};
    int index = 32;
    for (const auto& intensity : kLevels)
      for (const auto& level : intensity)
        for (const auto& hue : kRing) s.dac[index++] = {level[hue[0]], level[hue[1]], level[hue[2]]};
  } else {
    for (int i = 0; i < 64; ++i) s.dac[i] = ega(i);
  }
  for (int i = 0; i < 256; ++i) s.dacRgb[i] = vgaRgbOf(s.dac[i]);
  s.paletteDirty = true;
}

void vgaPlaceCursor(State& s) {
  if (s.mode != 0x03) return;  // graphics modes have no hardware cursor
  uint16_t address = static_cast<uint16_t>(s.cursorRow * 80 + s.cursorCol);
  s.crtc[0x0E] = address >> 8;
  s.crtc[0x0F] = address & 0xFF;
}

namespace {
// The BIOS's drawing reaches the planes directly: it neither changes the program's registers nor
// its latches. (The ROM would leave its own register values behind; the magazine sets its own.)
uint8_t planeByte(const State& s, uint32_t offset, int p) { return static_cast<uint8_t>(s.vram[offset & 0xFFFF] >> (8 * p)); }
void setPlaneByte(State& s, uint32_t offset, int p, uint8_t v) {
  uint32_t& w = s.vram[offset & 0xFFFF];
  w = (w & ~(0xFFu << (8 * p))) | (static_cast<uint32_t>(v) << (8 * p));
}
// Mode 13h pixels by their CPU address (chain-4).
uint8_t packedPixel(const State& s, uint32_t a) { return planeByte(s, a & 0xFFFC, static_cast<int>(a & 3)); }
void setPackedPixel(State& s, uint32_t a, uint8_t v) { setPlaneByte(s, a & 0xFFFC, static_cast<int>(a & 3), v); }

int ttyColumns(const State& s) { return s.mode == 0x13 ? 40 : 80; }
int ttyRows(const State& s) { return s.mode == 0x12 ? 30 : 25; }

// Scrolls the whole screen up by one character row; the new bottom row is blank.
void scrollUp(State& s) {
  if (s.mode == 0x03) {
    // The new row takes the attribute of the cell under the cursor.
    uint8_t at = planeByte(s, (s.cursorRow * 80u + s.cursorCol) * 2, 1);
    for (uint32_t cell = 0; cell < 24 * 80; ++cell) {
      uint32_t to = cell * 2, from = (cell + 80) * 2;
      s.vram[to] = (s.vram[to] & 0xFFFF0000u) | (s.vram[from] & 0xFFFF);
    }
    for (uint32_t cell = 24 * 80; cell < 25 * 80; ++cell)
      s.vram[cell * 2] = (s.vram[cell * 2] & 0xFFFF0000u) | 0x20 | (static_cast<uint32_t>(at) << 8);
  } else if (s.mode == 0x12) {
    constexpr uint32_t kRowBytes = 80 * 16, kScreenBytes = 80 * 480;
    std::memmove(&s.vram[0], &s.vram[kRowBytes], (kScreenBytes - kRowBytes) * sizeof(uint32_t));
    std::fill(s.vram.begin() + (kScreenBytes - kRowBytes), s.vram.begin() + kScreenBytes, 0);
  } else {
    constexpr uint32_t kRowBytes = 320 * 8, kScreenBytes = 320 * 200;
    for (uint32_t a = 0; a < kScreenBytes - kRowBytes; ++a) setPackedPixel(s, a, packedPixel(s, a + kRowBytes));
    for (uint32_t a = kScreenBytes - kRowBytes; a < kScreenBytes; ++a) setPackedPixel(s, a, 0);
  }
}

void newLine(State& s) {
  if (s.cursorRow + 1 >= ttyRows(s)) {
    scrollUp(s);
    s.cursorRow = static_cast<uint8_t>(ttyRows(s) - 1);
  } else {
    ++s.cursorRow;
  }
}

// One character at the BIOS cursor. In graphics modes the cell is drawn whole, glyph in the colour
// and the rest in 0; colour bit 7 XORs the glyph onto what is there.
void drawCharacter(State& s, uint8_t ch, uint8_t colour) {
  if (s.mode == 0x03) {
    setPlaneByte(s, (s.cursorRow * 80u + s.cursorCol) * 2, 0, ch);
    return;
  }
  if (!s.romFont) return;
  const uint8_t* glyph = s.romFont + ch * 16;
  bool xorInk = colour & 0x80;
  if (s.mode == 0x12) {
    // The BIOS's rows are 80 bytes whatever the Offset register says.
    for (uint32_t y = 0; y < 16; ++y) {
      uint32_t offset = (s.cursorRow * 16u + y) * 80u + s.cursorCol;
      for (int p = 0; p < 4; ++p) {
        uint8_t ink = (colour >> p) & 1 ? glyph[y] : 0;
        setPlaneByte(s, offset, p, xorInk ? static_cast<uint8_t>(planeByte(s, offset, p) ^ ink) : ink);
      }
    }
    return;
  }
  // Mode 13h uses an 8x8 cell: here the 8x16 font's even rows stand in for the BIOS's 8x8 font.
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 8; ++x) {
      uint32_t a = (s.cursorRow * 8u + y) * 320u + s.cursorCol * 8u + x;
      bool on = glyph[y * 2] & (0x80 >> x);
      uint8_t ink = on ? (colour & 0x7F) : 0;
      setPackedPixel(s, a, xorInk ? static_cast<uint8_t>(packedPixel(s, a) ^ ink) : ink);
    }
}
}  // namespace

void vgaTeletype(State& s, uint8_t ch, uint8_t colour) {
  switch (ch) {
    case 0x07: break;  // bell
    case 0x08:
      if (s.cursorCol) --s.cursorCol;
      break;
    case 0x0A: newLine(s); break;
    case 0x0D: s.cursorCol = 0; break;
    default:
      drawCharacter(s, ch, colour);
      if (s.cursorCol + 1 >= ttyColumns(s)) {
        s.cursorCol = 0;
        newLine(s);
      } else {
        ++s.cursorCol;
      }
      break;
  }
  vgaPlaceCursor(s);
}
