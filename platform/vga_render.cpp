// What each scan line shows: planar 16-colour graphics (mode 12h), chained 256-colour graphics
// (mode 13h, each memory row on two scan lines) and text (mode 03h, 9-dot cells, the
// line-graphics rule for C0h-DFh, blink), through the attribute controller and the DAC.
// Also the BIOS's default palettes and its teletype output.
#include <algorithm>
#include <cstring>

#include "platform/private/vga_state.h"

namespace {
uint32_t rgbOf(const std::array<uint8_t, 3>& c) {
  auto up = [](uint8_t v) { return static_cast<uint32_t>((v << 2) | (v >> 4)); };  // 6 bits to 8
  return (up(c[0]) << 16) | (up(c[1]) << 8) | up(c[2]);
}
// The DAC index of a 4-bit attribute palette entry (hardware-facts §4.2).
uint8_t dacIndexOf(const Vga::State& s, uint8_t colour) {
  uint8_t pal = s.attr[colour & 0x0F] & 0x3F;
  uint8_t select = s.attr[0x14];
  uint8_t idx;
  if (s.attr[0x10] & 0x80) idx = static_cast<uint8_t>((pal & 0x0F) | ((select & 0x0F) << 4));
  else idx = static_cast<uint8_t>(pal | ((select & 0x0C) << 4));
  return idx & s.pelMask;
}
}  // namespace

void vgaBeginFrame(Vga::State& s) {
  FrameImage& f = s.frame;
  f.mode = s.mode;
  f.text = !(s.gc[6] & 0x01);
  f.hasPixels = s.renderPixels;
  if (f.text) {
    f.width = 80 * s.dotsPerChar;
    f.height = s.displayLines;
  } else if (s.mode == 0x13) {
    f.width = 320;
    f.height = s.displayLines;
  } else {
    f.width = s.displayChars * 8;
    f.height = s.displayLines;
  }
  if (static_cast<int>(f.lineStart.size()) != s.displayLines) f.lineStart.assign(s.displayLines, 0);
  if (f.hasPixels) f.rgb.assign(static_cast<size_t>(f.width) * f.height, 0);
  else f.rgb.clear();
}

void vgaRenderLine(Vga::State& s, int line, uint32_t lineStart) {
  FrameImage& f = s.frame;
  if (f.text) {
    // Cells of the row this line belongs to are recorded at its first scan line.
    int maxScan = (s.crtc[9] & 0x1F) + 1;
    int row = line / maxScan;
    int scan = line % maxScan;
    uint32_t cell0 = lineStart / 2;
    if (scan == 0 && row < 25)
      for (int c = 0; c < 80; ++c) {
        uint32_t a = (cell0 + c) & 0xFFFF;
        f.cells[row * 80 + c] = static_cast<uint16_t>(s.planes[0][a] | (s.planes[1][a] << 8));
      }
    if (!f.hasPixels || line >= f.height) return;
    uint32_t* out = &f.rgb[static_cast<size_t>(line) * f.width];
    bool blinkOn = (s.attr[0x10] & 0x08) != 0;
    bool blinkPhase = (s.frameNumber / 16) & 1;  // 32-frame period, 16 on and 16 off
    bool lineGraphics = (s.attr[0x10] & 0x04) != 0;
    uint16_t cursor = static_cast<uint16_t>((s.crtc[0x0E] << 8) | s.crtc[0x0F]);
    bool cursorOn = !(s.crtc[0x0A] & 0x20) && scan >= (s.crtc[0x0A] & 0x1F) && scan <= (s.crtc[0x0B] & 0x1F) &&
                    ((s.frameNumber / 8) & 1);
    for (int c = 0; c < 80; ++c) {
      uint32_t a = (cell0 + c) & 0xFFFF;
      uint8_t ch = s.planes[0][a];
      uint8_t at = s.planes[1][a];
      uint8_t fg = at & 0x0F;
      uint8_t bg = (at >> 4) & (blinkOn ? 0x07 : 0x0F);
      uint8_t bits = scan < 32 ? s.planes[2][ch * 32 + scan] : 0;
      if (blinkOn && (at & 0x80) && blinkPhase) bits = 0;
      if (cursorOn && a == cursor) bits = 0xFF;
      uint32_t fgc = rgbOf(s.dac[dacIndexOf(s, fg)]);
      uint32_t bgc = rgbOf(s.dac[dacIndexOf(s, bg)]);
      uint32_t* px = out + c * s.dotsPerChar;
      for (int x = 0; x < 8; ++x) px[x] = (bits & (0x80 >> x)) ? fgc : bgc;
      if (s.dotsPerChar == 9) {
        bool ninth = lineGraphics && ch >= 0xC0 && ch <= 0xDF && (bits & 1);
        px[8] = ninth ? fgc : bgc;
      }
    }
    return;
  }
  if (!f.hasPixels || line >= f.height) return;
  uint32_t* out = &f.rgb[static_cast<size_t>(line) * f.width];
  if (s.mode == 0x13 || (s.seq[4] & 0x08)) {
    for (int x = 0; x < f.width; ++x) {
      uint32_t o = lineStart + static_cast<uint32_t>(x);
      uint8_t v = s.planes[o & 3][(o >> 2) & 0xFFFF];
      out[x] = rgbOf(s.dac[v & s.pelMask]);
    }
    return;
  }
  // Planar: 8 pixels a byte, bit 7 leftmost, colour from the four planes.
  uint32_t palette[16];
  uint8_t enable = s.attr[0x12] & 0x0F;
  for (int c = 0; c < 16; ++c) palette[c] = rgbOf(s.dac[dacIndexOf(s, static_cast<uint8_t>(c & enable))]);
  int bytes = f.width / 8;
  for (int b = 0; b < bytes; ++b) {
    uint32_t a = (lineStart + static_cast<uint32_t>(b)) & 0xFFFF;
    uint8_t p0 = s.planes[0][a], p1 = s.planes[1][a], p2 = s.planes[2][a], p3 = s.planes[3][a];
    uint32_t* px = out + b * 8;
    for (int x = 0; x < 8; ++x) {
      int bit = 7 - x;
      int colour = ((p0 >> bit) & 1) | (((p1 >> bit) & 1) << 1) | (((p2 >> bit) & 1) << 2) | (((p3 >> bit) & 1) << 3);
      px[x] = palette[colour];
    }
  }
}

void vgaLoadDefaultDac(Vga::State& s) {
  if (s.mode == 0x13) {
    // The BIOS's 256-colour set: the 16 EGA colours, 16 greys, then hue rings at three
    // saturations and three intensities.
    for (int i = 0; i < 16; ++i) {
      s.dac[i] = {static_cast<uint8_t>(0x2A * ((i >> 2) & 1) + 0x15 * ((i >> 3) & 1)),
                  static_cast<uint8_t>(0x2A * ((i >> 1) & 1) + 0x15 * ((i >> 3) & 1)),
                  static_cast<uint8_t>(0x2A * (i & 1) + 0x15 * ((i >> 3) & 1))};
    }
    // EGA brown is 14h
    s.dac[6] = {0x2A, 0x15, 0x00};
    constexpr uint8_t greys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
    for (int i = 0; i < 16; ++i) s.dac[16 + i] = {greys[i], greys[i], greys[i]};
    constexpr uint8_t levels[3][5] = {{0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63}};
    int idx = 32;
    for (int intensity = 0; intensity < 3; ++intensity) {
      uint8_t scale[3] = {63, 28, 16};
      for (int sat = 0; sat < 3; ++sat) {
        const uint8_t* L = levels[sat];
        // 24 hues around the colour wheel
        uint8_t ring[24][3];
        int k = 0;
        for (int j = 0; j < 5; ++j) { ring[k][0] = L[4]; ring[k][1] = L[0]; ring[k][2] = L[j]; ++k; }
        for (int j = 3; j >= 0; --j) { ring[k][0] = L[j]; ring[k][1] = L[0]; ring[k][2] = L[4]; ++k; }
        for (int j = 1; j < 5; ++j) { ring[k][0] = L[0]; ring[k][1] = L[j]; ring[k][2] = L[4]; ++k; }
        for (int j = 3; j >= 0; --j) { ring[k][0] = L[0]; ring[k][1] = L[4]; ring[k][2] = L[j]; ++k; }
        for (int j = 1; j < 5; ++j) { ring[k][0] = L[j]; ring[k][1] = L[4]; ring[k][2] = L[0]; ++k; }
        for (int j = 3; j >= 1; --j) { ring[k][0] = L[4]; ring[k][1] = L[j]; ring[k][2] = L[0]; ++k; }
        for (int h = 0; h < 24 && idx < 248; ++h) {
          s.dac[idx++] = {static_cast<uint8_t>(ring[h][0] * scale[intensity] / 63),
                          static_cast<uint8_t>(ring[h][1] * scale[intensity] / 63),
                          static_cast<uint8_t>(ring[h][2] * scale[intensity] / 63)};
        }
      }
    }
    while (idx < 256) s.dac[idx++] = {0, 0, 0};
    return;
  }
  // EGA 64-colour set in the first 64 entries (hardware-facts §4.2); the rest black.
  for (int i = 0; i < 256; ++i) {
    if (i < 64) {
      s.dac[i] = {static_cast<uint8_t>(0x2A * ((i >> 2) & 1) + 0x15 * ((i >> 5) & 1)),
                  static_cast<uint8_t>(0x2A * ((i >> 1) & 1) + 0x15 * ((i >> 4) & 1)),
                  static_cast<uint8_t>(0x2A * (i & 1) + 0x15 * ((i >> 3) & 1))};
    } else {
      s.dac[i] = {0, 0, 0};
    }
  }
}

void vgaTeletype(Vga::State& s, uint8_t ch) {
  auto newline = [&]() {
    s.cursorCol = 0;
    if (++s.cursorRow >= (s.mode == 0x12 ? 30 : 25)) s.cursorRow = s.mode == 0x12 ? 29 : 24;  // no scrolling here
  };
  if (ch == '\r') {
    s.cursorCol = 0;
    return;
  }
  if (ch == '\n') {
    newline();
    return;
  }
  if (ch == 7) return;
  if (ch == 8) {
    if (s.cursorCol) --s.cursorCol;
    return;
  }
  if (s.mode == 0x03) {
    uint32_t a = (s.cursorRow * 80u + s.cursorCol) & 0xFFFF;
    s.planes[0][a] = ch;
  } else if (s.mode == 0x12 && s.romFont) {
    // Graphics-mode TTY: the glyph in colour 7 (light grey) on black, 16 scan lines a row.
    for (int r = 0; r < 16; ++r) {
      uint32_t a = (s.cursorRow * 16u + r) * 80u + s.cursorCol;  // the BIOS's 80-byte rows
      if (a >= 65536) break;
      uint8_t bits = s.romFont[ch * 16 + r];
      for (int p = 0; p < 4; ++p) s.planes[p][a] = (7 >> p) & 1 ? bits : 0;
    }
  } else if (s.mode == 0x13 && s.romFont) {
    for (int r = 0; r < 8; ++r)
      for (int x = 0; x < 8; ++x) {
        uint32_t o = (s.cursorRow * 8u + r) * 320u + s.cursorCol * 8u + x;
        if (o >= 64000) continue;
        if (s.romFont[ch * 16 + r * 2] & (0x80 >> x)) s.planes[o & 3][o >> 2] = 7;
      }
  }
  if (++s.cursorCol >= (s.mode == 0x13 ? 40 : 80)) newline();
}
