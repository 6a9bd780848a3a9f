// VGA registers, memory access and timing. What each line shows is vga_render.cpp's.
// Follows hardware-facts §1-§4. Deliberately not modelled: the horizontal phase of vertical events
// (lines change at the end of horizontal total), pel panning, the cursor and attribute blinking in
// graphics modes, read of the attribute palette while the screen is on, light pen, CGA shift modes.
#include "platform/vga.h"

#include <algorithm>
#include <cstring>

#include "platform/memory.h"
#include "platform/private/vga_state.h"
#include "platform/scheduler.h"

namespace {
// BIOS register tables (hardware-facts §1.2, §3.7).
struct ModeTable {
  // The arrays hold register values in index order and have the same lengths as the register
  // arrays in Vga::State, so setMode can copy them whole.
  uint8_t misc;
  uint8_t seq[5];
  uint8_t crtc[25];
  uint8_t gc[9];
  uint8_t attr[21];
};
// Text: 80 characters of 9 dots make 720 dots a line, with 400 displayed lines of 449.
constexpr ModeTable kMode03 = {
    0x67,
    {0x03, 0x00, 0x03, 0x00, 0x02},
    {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00, 0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F,
     0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF},
    {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x0C, 0x00, 0x0F,
     0x08, 0x00}};
// Planar graphics: 80 characters of 8 dots make 640, with 480 displayed lines of 525.
constexpr ModeTable kMode12 = {
    0xE3,
    {0x03, 0x01, 0x0F, 0x00, 0x06},
    {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0x0B, 0x3E, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xEA, 0x8C, 0xDF,
     0x28, 0x00, 0xE7, 0x04, 0xE3, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x0F, 0xFF},
    {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x01, 0x00, 0x0F,
     0x00, 0x00}};
// Sequencer 04h has bit 3 set here, which selects the chain-4 paths in readMemory and writeMemory.
// CRTC 09h is 41h, so each memory row covers two of the 400 lines.
constexpr ModeTable kMode13 = {
    0x63,
    {0x03, 0x01, 0x0F, 0x00, 0x0E},
    {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x41, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F,
     0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF},
    {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x41, 0x00, 0x0F,
     0x00, 0x00}};

constexpr uint32_t kPlaneBytes = 65536;

// The vertical values are wider than one register, so their bits 8 and 9 come from CRTC 07h. In
// mode 03h, BFh plus bit 8 gives 447, and retime adds 2 to reach 449 lines.
int verticalTotal(const Vga::State& s) {
  return s.crtc[6] | ((s.crtc[7] & 0x01) << 8) | ((s.crtc[7] & 0x20) << 4);
}
int verticalDisplayEnd(const Vga::State& s) {
  return s.crtc[0x12] | ((s.crtc[7] & 0x02) << 7) | ((s.crtc[7] & 0x40) << 3);
}
int verticalRetraceStart(const Vga::State& s) {
  return s.crtc[0x10] | ((s.crtc[7] & 0x04) << 6) | ((s.crtc[7] & 0x80) << 2);
}
// Bit 9 comes from CRTC 09h, not 07h. The mode tables give 1023, a line no frame of theirs
// reaches, so the split stays off until a program lowers it.
int lineCompare(const Vga::State& s) {
  return s.crtc[0x18] | ((s.crtc[7] & 0x10) << 4) | ((s.crtc[9] & 0x40) << 3);
}
// CPU bytes per unit of the Offset register: 2 x Offset x address size (§2.2).
uint32_t rowAdvance(const Vga::State& s) {
  // Doubleword addressing takes precedence over the byte/word bit. Offset 28h gives 160 bytes in
  // mode 03h (words), 80 in mode 12h (bytes) and 320 in mode 13h (doublewords).
  uint32_t size = (s.crtc[0x14] & 0x40) ? 4 : ((s.crtc[0x17] & 0x40) ? 1 : 2);
  return 2u * s.crtc[0x13] * size;
}
uint32_t startAddressBytes(const Vga::State& s) {
  // The start address counts in the same units as the rows: in text mode a start of 80 is byte
  // 160, one text row down.
  uint32_t start = (static_cast<uint32_t>(s.crtc[0x0C]) << 8) | s.crtc[0x0D];
  uint32_t size = (s.crtc[0x14] & 0x40) ? 4 : ((s.crtc[0x17] & 0x40) ? 1 : 2);
  return start * size;
}
}  // namespace

// --- timing ---------------------------------------------------------------------------------------

/* The beam runs without pause from the last change of the timing registers: line k of the run
   starts k x (dots per line) dot clocks after the anchor, and line numbers within the frame
   count from 0 (the first displayed line) to the vertical total.
   Here: vertical events happen at line boundaries (the end of horizontal total), as the
   emulators the fact sheet names step them; a line's start address is fixed at the end of the
   line before with the Offset in force then. */
static void retime(Vga::State& s, TimePs now) {
  // Callers run catchUp before they change a register, because everything derived here replaces
  // what the earlier lines were timed with.
  s.dotHz = ((s.misc >> 2) & 3) == 1 ? 28'321'875 : 25'175'000;
  s.dotsPerChar = (s.seq[1] & 0x01) ? 8 : 9;
  s.charsPerLine = s.crtc[0] + 5;
  s.displayChars = s.crtc[1] + 1;
  s.totalLines = verticalTotal(s) + 2;
  s.displayLines = verticalDisplayEnd(s) + 1;
  s.retraceStart = verticalRetraceStart(s);
  // The register holds only the low four bits of the end line, so the first later line that
  // matches them ends the pulse, after 1 to 16 lines. Mode 03h starts at 412 (19Ch) and has Eh in
  // the register, so the end is 414.
  int end = s.retraceStart + 1;
  while ((end & 0x0F) != (s.crtc[0x11] & 0x0F)) ++end;
  s.retraceEnd = end;
  // Restart the beam at the top of a frame from now on.
  s.anchor = now;
  // Line numbers count from the anchor, so they restart together with it. The frame in progress is
  // dropped, and frameNumber does not advance.
  s.nextLineToEnd = 0;
  s.nextLineEndTime = s.lineStartTime(1);
  s.rowStart = startAddressBytes(s);
  s.currentLineStart = s.rowStart;
  s.rowScan = 0;
  // Sized for the new line count because catchUp indexes it by displayed line.
  s.frame.lineStart.assign(s.displayLines, 0);
  vgaBeginFrame(s);
  // The next retrace start ends the frame.
  s.events->schedule(EventSlot::Vga, s.lineStartTime(s.retraceStart));
}

// Processes every line whose end has passed by now: its pixels, then the next line's start.
static void catchUp(Vga::State& s, TimePs now) {
  // Every change to something the renderer reads must come after this loop has run up to the same
  // time. Lines already ended are then drawn from the old contents and later ones from the new. A
  // single call may process many lines, or none.
  while (s.nextLineEndTime <= now) {
    int64_t abs = s.nextLineToEnd;
    int line = static_cast<int>(abs % s.totalLines);
    if (line < s.displayLines) {
      s.frame.lineStart[line] = s.currentLineStart;
      vgaRenderLine(s, line, s.currentLineStart);
    }
    // The start of the next line.
    int maxScan = s.crtc[9] & 0x1F;
    bool doubled = s.crtc[9] & 0x80;
    int next = line + 1;
    // The start address registers are read only here and in retime, so a page flip written in
    // mid-frame shows from the next frame's first line.
    if (next >= s.totalLines) {
      s.rowStart = startAddressBytes(s);
      s.rowScan = 0;
    } else if (line == lineCompare(s)) {
      s.rowStart = 0;
      s.rowScan = 0;
    } else {
      // Mode 13h has a maximum scan line of 1 and no doubling, giving two lines a row; mode 03h
      // has 15, giving sixteen.
      int scansPerRow = (maxScan + 1) * (doubled ? 2 : 1);
      // The test is >= because a program can lower the maximum scan line in mid-row; the row then
      // ends at the next line end instead of running on.
      if (++s.rowScan >= scansPerRow) {
        s.rowScan = 0;
        // Addresses wrap at 256 KB, the size of the four planes together.
        s.rowStart = (s.rowStart + rowAdvance(s)) & 0x3FFFF;
      }
    }
    s.currentLineStart = s.rowStart;
    ++s.nextLineToEnd;
    s.nextLineEndTime = s.lineStartTime(s.nextLineToEnd + 1);
  }
}

Vga::Vga(Scheduler& events, FrameSink sink) : s_(new State) {
  // The scheduler is borrowed and must outlive this object. No event is scheduled until a mode set
  // calls retime.
  s_->events = &events;
  s_->sink = std::move(sink);
  for (auto& p : s_->planes) p.assign(kPlaneBytes, 0);
}

// State is complete only where the private header is included, so the delete has to be in this
// file.
Vga::~Vga() { delete s_; }

uint8_t Vga::mode() const { return s_->mode; }

void Vga::setMode(uint8_t mode, TimePs now) {
  State& s = *s_;
  // Lines that ended under the old mode must be drawn before its registers and memory are
  // replaced.
  catchUp(s, now);
  // Bit 7 of the mode number asks to keep video memory: 92h sets mode 12h without clearing.
  bool keep = mode & 0x80;
  mode &= 0x7F;
  const ModeTable* t = mode == 0x12 ? &kMode12 : mode == 0x13 ? &kMode13 : &kMode03;
  // Any other number falls back to mode 03h, so s.mode only ever holds 03h, 12h or 13h, which the
  // renderer and the teletype code test for.
  if (mode != 0x12 && mode != 0x13) mode = 0x03;
  s.mode = mode;
  s.misc = t->misc;
  std::copy(std::begin(t->seq), std::end(t->seq), s.seq.begin());
  std::copy(std::begin(t->crtc), std::end(t->crtc), s.crtc.begin());
  std::copy(std::begin(t->gc), std::end(t->gc), s.gc.begin());
  std::copy(std::begin(t->attr), std::end(t->attr), s.attr.begin());
  s.pelMask = 0xFF;
  s.attrFlipFlopData = false;
  if (!keep) {
    if (mode == 0x03) {
      for (uint32_t i = 0; i < kPlaneBytes; ++i) {
        // Blank cells: a space in the character plane and light grey on black in the attribute
        // plane.
        s.planes[0][i] = 0x20;
        s.planes[1][i] = 0x07;
      }
    } else {
      for (int p = 0; p < 2; ++p) std::fill(s.planes[p].begin(), s.planes[p].end(), 0);
    }
    std::fill(s.planes[3].begin(), s.planes[3].end(), 0);
    // Plane 2 is left alone in text mode because it holds the font there.
    if (mode != 0x03) std::fill(s.planes[2].begin(), s.planes[2].end(), 0);
  }
  // This happens even when memory is kept, since text cannot be drawn without glyphs. Glyph 65
  // goes from ROM bytes 1040-1055 to plane bytes 2080-2095, and the 16 bytes after it are cleared.
  if (mode == 0x03 && s.romFont) {  // the BIOS loads the ROM font into plane 2, 32 bytes a glyph
    for (int g = 0; g < 256; ++g)
      for (int r = 0; r < 32; ++r) s.planes[2][g * 32 + r] = r < 16 ? s.romFont[g * 16 + r] : 0;
  }
  // Picks its palette by s.mode, so the mode must already be stored.
  vgaLoadDefaultDac(s);
  s.cursorRow = 0;
  s.cursorCol = 0;
  s.gfxCursorX = 0;
  s.gfxCursorY = 0;
  // Comes last: it derives the timing from the registers just loaded and begins a frame whose size
  // and kind depend on them and on the mode.
  retime(s, now);
}

// --- ports ---------------------------------------------------------------------------------------

static uint8_t inputStatus1(const Vga::State& s, TimePs now) {
  int64_t dots = scaleFloor(now - s.anchor, s.dotHz, kPsPerSecond);
  int64_t abs = dots / s.dotsPerLine();
  int line = static_cast<int>(abs % s.totalLines);
  int ch = static_cast<int>((dots % s.dotsPerLine()) / s.dotsPerChar);
  uint8_t v = 0;
  if (line >= s.displayLines || ch >= s.displayChars) v |= 0x01;  // display disabled
  if (line >= s.retraceStart && line < s.retraceEnd) v |= 0x08;   // vertical retrace
  return v;
}

uint8_t Vga::readPort(uint16_t port, TimePs now) {
  State& s = *s_;
  switch (port) {
    case 0x3DA:
    case 0x3BA:
      // Reading the status makes the next write to 3C0h an index. Programs do this first because
      // index and data share that port.
      s.attrFlipFlopData = false;
      return inputStatus1(s, now);
    case 0x3C0: return s.attrIndex;
    case 0x3C1: return (s.attrIndex & 0x1F) < 0x15 ? s.attr[s.attrIndex & 0x1F] : 0;
    case 0x3C4: return s.seqIndex;
    case 0x3C5: return s.seqIndex < 5 ? s.seq[s.seqIndex] : 0xFF;
    case 0x3C6: return s.pelMask;
    case 0x3C7: return s.dacStep ? 0 : 3;
    case 0x3C8: return s.dacWriteIndex;
    case 0x3C9: {
      uint8_t v = s.dac[s.dacReadIndex][s.dacReadStep];
      // After red, green and blue the index moves on by itself, wrapping from 255 to 0, so a whole
      // palette can be read with one index write.
      if (++s.dacReadStep == 3) {
        s.dacReadStep = 0;
        ++s.dacReadIndex;
      }
      return v;
    }
    case 0x3CC: return s.misc;
    case 0x3CE: return s.gcIndex;
    case 0x3CF: return s.gcIndex < 9 ? s.gc[s.gcIndex] : 0xFF;
    case 0x3D4: return s.crtcIndex;
    case 0x3D5: return s.crtcIndex < 0x19 ? s.crtc[s.crtcIndex] : 0xFF;
    default: return 0xFF;
  }
}

void Vga::writePort(uint16_t port, uint8_t value, TimePs now) {
  State& s = *s_;
  switch (port) {
    case 0x3C0:
      if (!s.attrFlipFlopData) {
        s.attrIndex = value & 0x3F;
      } else if ((s.attrIndex & 0x1F) < 0x15) {
        // An attribute change affects the picture, so ended lines are drawn first. An index alone
        // changes nothing visible.
        catchUp(s, now);
        s.attr[s.attrIndex & 0x1F] = value;
      }
      s.attrFlipFlopData = !s.attrFlipFlopData;
      return;
    case 0x3C2:
      catchUp(s, now);
      // Only a change of the clock select bits restarts the beam; restarting on every write would
      // drop the frame in progress.
      if (((value >> 2) & 3) != ((s.misc >> 2) & 3)) {
        s.misc = value;
        retime(s, now);
      } else {
        s.misc = value;  // the sync polarities change no timing (hardware-facts §1.1)
      }
      return;
    case 0x3C4: s.seqIndex = value & 7; return;
    case 0x3C5:
      if (s.seqIndex < 5) {
        catchUp(s, now);
        // Only bit 0 matters to the timing, as it chooses 8 or 9 dots a character. The comparison
        // must precede the store.
        bool timing = s.seqIndex == 1 && ((s.seq[1] ^ value) & 0x01);
        s.seq[s.seqIndex] = value;
        if (timing) retime(s, now);
      }
      return;
    case 0x3C6: catchUp(s, now); s.pelMask = value; return;
    // Setting either index also drops a partly written colour, so the next data write is red
    // again.
    case 0x3C7: s.dacReadIndex = value; s.dacReadStep = 0; s.dacStep = 0; return;
    case 0x3C8: s.dacWriteIndex = value; s.dacStep = 0; return;
    case 0x3C9:
      s.dacPending[s.dacStep] = value & 0x3F;
      if (++s.dacStep == 3) {  // the entry changes as a whole at the blue write
        catchUp(s, now);
        s.dac[s.dacWriteIndex] = s.dacPending;
        s.dacStep = 0;
        ++s.dacWriteIndex;
      }
      return;
    case 0x3CE: s.gcIndex = value & 0x0F; return;
    case 0x3CF:
      if (s.gcIndex < 9) {
        // The other Graphics Controller registers steer only CPU access, not what a line shows, so
        // they need no catch-up.
        if (s.gcIndex == 6) catchUp(s, now);
        s.gc[s.gcIndex] = value;
      }
      return;
    case 0x3D4: s.crtcIndex = value & 0x1F; return;
    case 0x3D5: {
      if (s.crtcIndex >= 0x19) return;
      catchUp(s, now);
      uint8_t i = s.crtcIndex;
      // CRTC 11h bit 7 protects 00h-07h, except bit 4 of 07h (Line Compare bit 8).
      if ((s.crtc[0x11] & 0x80) && i <= 7) {
        if (i == 7) s.crtc[7] = static_cast<uint8_t>((s.crtc[7] & ~0x10) | (value & 0x10));
        return;
      }
      uint8_t old = s.crtc[i];
      s.crtc[i] = value;
      // The horizontal and vertical timing registers restart the beam. Of 07h the Line Compare bit
      // is excluded, and of 09h only bit 5 counts. Start address, offset, cursor and split changes
      // go through without a restart, so programs can scroll and split in mid-frame.
      bool timing = (i <= 7 && i != 7) || i == 0x10 || i == 0x11 || i == 0x12 || i == 0x15 || i == 0x16 ||
                    (i == 7 && ((old ^ value) & ~0x10)) || (i == 9 && ((old ^ value) & 0x20));
      // Rewriting the same value must not restart the frame.
      if (timing && old != value) retime(s, now);
      return;
    }
    default: return;
  }
}

// --- memory ----------------------------------------------------------------------------------------

// Where a CPU address lands: plane offset, or -1 outside the window the Graphics Controller maps.
static int64_t windowOffset(const Vga::State& s, uint32_t linear) {
  // Mode 03h has 0Eh in this register, which selects map 3: 32 KB at B8000h. Modes 12h and 13h
  // have 05h, map 1: 64 KB at A0000h.
  uint8_t map = (s.gc[6] >> 2) & 3;
  uint32_t base = map == 0 ? 0xA0000 : map == 1 ? 0xA0000 : map == 2 ? 0xB0000 : 0xB8000;
  uint32_t size = map == 0 ? 0x20000 : map == 1 ? 0x10000 : 0x8000;
  if (linear < base || linear >= base + size) return -1;
  return linear - base;
}

uint8_t Vga::readMemory(uint32_t linear, TimePs now) {
  State& s = *s_;
  (void)now;
  // No catchUp is needed, as a read changes only the latches and those are not displayed.
  int64_t o = windowOffset(s, linear);
  if (o < 0) return 0xFF;
  if (s.seq[4] & 0x08) {  // chain-4 (mode 13h): the low two bits choose the plane
    // A0005h is offset 5: plane 1, byte 1. vgaRenderLine splits addresses the same way.
    uint32_t a = static_cast<uint32_t>(o >> 2) & 0xFFFF;
    for (int p = 0; p < 4; ++p) s.latch[p] = s.planes[p][a];
    return s.planes[o & 3][a];
  }
  if (!(s.seq[4] & 0x04)) {  // odd/even (text mode): even addresses plane 0, odd plane 1
    // B8003h is offset 3: plane 1, byte 1, the attribute of the second character.
    uint32_t a = static_cast<uint32_t>(o >> 1) & 0xFFFF;
    for (int p = 0; p < 4; ++p) s.latch[p] = s.planes[p][a];
    return s.planes[o & 1][a];
  }
  uint32_t a = static_cast<uint32_t>(o) & 0xFFFF;
  // All four latches load whichever plane is returned; the next planar write takes its unmasked
  // bits from them.
  for (int p = 0; p < 4; ++p) s.latch[p] = s.planes[p][a];
  if (s.gc[5] & 0x08) {  // read mode 1: colour compare
    uint8_t result = 0xFF;
    for (int p = 0; p < 4; ++p) {
      // A plane whose Color Don't Care bit is 0 is skipped, so with all four at 0 the result is
      // FFh. A result bit is 1 where every compared plane matches: plane byte F0h against a wanted
      // 1 leaves F0h.
      if (!(s.gc[7] & (1 << p))) continue;
      uint8_t want = (s.gc[2] & (1 << p)) ? 0xFF : 0x00;
      result &= static_cast<uint8_t>(~(s.planes[p][a] ^ want));
    }
    return result;
  }
  return s.planes[s.gc[4] & 3][a];
}

void Vga::writeMemory(uint32_t linear, uint8_t value, TimePs now) {
  State& s = *s_;
  int64_t o = windowOffset(s, linear);
  if (o < 0) return;
  catchUp(s, now);
  uint8_t mapMask = s.seq[2] & 0x0F;
  if (s.seq[4] & 0x08) {
    uint32_t a = static_cast<uint32_t>(o >> 2) & 0xFFFF;
    int p = static_cast<int>(o & 3);
    // The chained and odd/even paths store the byte as it is; rotate, function, bit mask and write
    // mode apply only to the planar path below.
    if (mapMask & (1 << p)) s.planes[p][a] = value;
    return;
  }
  if (!(s.seq[4] & 0x04)) {
    uint32_t a = static_cast<uint32_t>(o >> 1) & 0xFFFF;
    int p = static_cast<int>(o & 1);
    if (mapMask & (1 << p)) s.planes[p][a] = value;
    return;
  }
  uint32_t a = static_cast<uint32_t>(o) & 0xFFFF;
  uint8_t writeMode = s.gc[5] & 3;
  uint8_t rotate = s.gc[3] & 7;
  uint8_t func = (s.gc[3] >> 3) & 3;
  uint8_t mask = s.gc[8];
  auto combine = [&](uint8_t src, uint8_t latch) -> uint8_t {
    switch (func) {
      case 1: return src & latch;
      case 2: return src | latch;
      case 3: return src ^ latch;
      default: return src;
    }
  };
  // Rotates right: 01h by 3 gives 20h. The & 7 turns the left shift for a rotate of 0 into 0,
  // which leaves the value unchanged.
  uint8_t rotated = static_cast<uint8_t>((value >> rotate) | (value << ((8 - rotate) & 7)));
  for (int p = 0; p < 4; ++p) {
    if (!(mapMask & (1 << p))) continue;
    uint8_t l = s.latch[p];
    uint8_t result;
    switch (writeMode) {
      case 0: {
        // Planes enabled for set/reset take a solid 0 or 1 from gc[0] in place of the CPU byte.
        uint8_t src = (s.gc[1] & (1 << p)) ? ((s.gc[0] & (1 << p)) ? 0xFF : 0x00) : rotated;
        uint8_t c = combine(src, l);
        // Bits outside the mask come from the latch, not from memory, so a program must read the
        // byte first to preserve them. Mask 80h, source FFh and latch 01h give 81h.
        result = static_cast<uint8_t>((c & mask) | (l & ~mask));
        break;
      }
      // Copies the latches, so one read and one write move eight pixels in all four planes. The
      // bit mask plays no part.
      case 1: result = l; break;
      case 2: {
        // The low four bits of the CPU byte are a colour, one bit for each plane, spread over all
        // eight pixels.
        uint8_t src = (value & (1 << p)) ? 0xFF : 0x00;
        uint8_t c = combine(src, l);
        result = static_cast<uint8_t>((c & mask) | (l & ~mask));
        break;
      }
      default: {
        // The CPU byte narrows the bit mask, and the colour comes from set/reset without its
        // enable register. Rotated F0h with mask 3Ch changes only the bits in 30h.
        uint8_t m = rotated & mask;
        uint8_t src = (s.gc[0] & (1 << p)) ? 0xFF : 0x00;
        uint8_t c = combine(src, l);
        result = static_cast<uint8_t>((c & m) | (l & ~m));
        break;
      }
    }
    s.planes[p][a] = result;
  }
}

// --- frames ----------------------------------------------------------------------------------------

TimePs Vga::nextStatusChange(TimePs now) const {
  const State& s = *s_;
  int64_t dots = scaleFloor(now - s.anchor, s.dotHz, kPsPerSecond);
  int64_t abs = dots / s.dotsPerLine();
  int line = static_cast<int>(abs % s.totalLines);
  int ch = static_cast<int>((dots % s.dotsPerLine()) / s.dotsPerChar);
  // From within the displayed part the next change is at its right edge. From anywhere else the
  // status can change only at a line start, so the loop tests those for up to one frame.
  if (line < s.displayLines && ch < s.displayChars)  // display enable ends within this line
    return s.anchor + tickStart(abs * s.dotsPerLine() + static_cast<int64_t>(s.displayChars) * s.dotsPerChar, s.dotHz);
  uint8_t here = inputStatus1(s, now);
  for (int k = 1; k <= s.totalLines; ++k) {
    TimePs t = s.lineStartTime(abs + k);
    if (inputStatus1(s, t) != here) return t;
  }
  return kNever;
}

void Vga::onRetraceStart(TimePs deadline) {
  State& s = *s_;
  // The frame's remaining lines must be drawn before it is handed over.
  catchUp(s, deadline);
  s.frame.number = s.frameNumber++;
  s.frame.mode = s.mode;
  FrameImage& f = s.frame;
  // Runs before vgaBeginFrame, which clears the pixels for the next frame.
  s.sink(f, deadline);
  // The switch set by setRenderPixels takes effect only here, so no frame is begun with one
  // setting and continued with the other.
  s.renderPixels = s.renderNext;
  vgaBeginFrame(s);
  // The next retrace start, one frame later.
  int64_t abs = scaleFloor(deadline - s.anchor, s.dotHz, kPsPerSecond) / s.dotsPerLine();
  int64_t frameIndex = abs / s.totalLines;
  s.events->schedule(EventSlot::Vga, s.lineStartTime((frameIndex + 1) * s.totalLines + s.retraceStart));
}

void Vga::setRenderPixels(bool on) { s_->renderNext = on; }

void Vga::biosSetCursor(uint8_t row, uint8_t column, TimePs now) {
  State& s = *s_;
  // The renderer draws the cursor from these registers, so ended lines must be finished with the
  // old position.
  catchUp(s, now);
  s.cursorRow = row;
  s.cursorCol = column;
  uint16_t addr = static_cast<uint16_t>(row * 80 + column);
  s.crtc[0x0E] = addr >> 8;
  s.crtc[0x0F] = addr & 0xFF;
}

void Vga::biosTeletype(uint8_t ch, TimePs now) {
  catchUp(*s_, now);
  vgaTeletype(*s_, ch);
}

// Only the pointer is kept, so the 4096 bytes must stay valid. Text mode copies the font at a mode
// set, so a later call shows there only after the next one.
void Vga::setRomFont(const uint8_t* glyphs8x16) { s_->romFont = glyphs8x16; }

uint8_t Vga::plane(int p, uint16_t offset) const { return s_->planes[p & 3][offset]; }
uint8_t Vga::crtc(uint8_t index) const { return index < 0x19 ? s_->crtc[index] : 0xFF; }
uint8_t Vga::graphics(uint8_t index) const { return index < 9 ? s_->gc[index] : 0xFF; }
uint8_t Vga::sequencer(uint8_t index) const { return index < 5 ? s_->seq[index] : 0xFF; }
uint8_t Vga::attribute(uint8_t index) const { return index < 0x15 ? s_->attr[index] : 0xFF; }
std::array<uint8_t, 3> Vga::dac(uint8_t index) const { return s_->dac[index]; }
uint64_t Vga::frames() const { return s_->frameNumber; }
uint8_t Vga::latch(int p) const { return s_->latch[p & 3]; }
// Mode 03h has 900 x 449 = 404100 dots, about 14.27 ms or 70 frames a second.
TimePs Vga::framePeriodPs() const { return tickStart(s_->dotsPerLine() * s_->totalLines, s_->dotHz); }

Vga::Beam Vga::beamAt(TimePs now) const {
  const State& s = *s_;
  int64_t dots = scaleFloor(now - s.anchor, s.dotHz, kPsPerSecond);
  int64_t abs = dots / s.dotsPerLine();
  return {static_cast<int>(abs % s.totalLines), static_cast<int>((dots % s.dotsPerLine()) / s.dotsPerChar)};
}
