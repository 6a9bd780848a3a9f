// VGA registers, CPU access to video memory, the beam's timing and the scan-out of each line; the
// BIOS's mode set and cursor. What a character clock of a line shows is vga_render.cpp's.
// Follows docs/hardware.md sections 1-4 (decoding rules of section 1.2, Input Status 1 of section 1.6, line addressing of
// section 2, the memory pipeline of section 3, the DAC of section 4).
#include "machine/vga.h"

#include <algorithm>
#include <cstddef>

#include "machine/private/vga_state.h"
#include "machine/scheduler.h"

namespace {
// BIOS register tables (docs/hardware.md section 1.2, section 3.7), as INT 10h function 00h loads them.
struct ModeTable {
  uint8_t misc;
  uint8_t seq[5];
  uint8_t crtc[25];
  uint8_t gc[9];
  uint8_t attr[21];
};
constexpr ModeTable kMode03 = {
    0x67,
    {0x03, 0x00, 0x03, 0x00, 0x02},
    {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00, 0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F,
     0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF},
    {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x0C, 0x00, 0x0F,
     0x08, 0x00}};
constexpr ModeTable kMode12 = {
    0xE3,
    {0x03, 0x01, 0x0F, 0x00, 0x06},
    {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0x0B, 0x3E, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xEA, 0x8C, 0xDF,
     0x28, 0x00, 0xE7, 0x04, 0xE3, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x0F, 0xFF},
    {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x01, 0x00, 0x0F,
     0x00, 0x00}};
constexpr ModeTable kMode13 = {
    0x63,
    {0x03, 0x01, 0x0F, 0x00, 0x0E},
    {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x41, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F,
     0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF},
    {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x41, 0x00, 0x0F,
     0x00, 0x00}};

constexpr uint32_t kPlaneBytes = 65536;
constexpr int64_t kDot25MHz = 25'175'000;  // Misc bits 3-2 = 00
constexpr int64_t kDot28MHz = 28'321'875;  // Misc bits 3-2 = 01: exactly 9/8 of the 25 MHz clock

using State = Vga::State;

// FFh in the byte of each plane whose bit is set in the 4-bit value.
constexpr uint32_t planesOf(uint8_t bits) {
  return ((bits & 1) ? 0x000000FFu : 0) | ((bits & 2) ? 0x0000FF00u : 0) | ((bits & 4) ? 0x00FF0000u : 0) |
         ((bits & 8) ? 0xFF000000u : 0);
}

int verticalTotal(const State& s) { return s.crtc[6] | ((s.crtc[7] & 0x01) << 8) | ((s.crtc[7] & 0x20) << 4); }
int verticalDisplayEnd(const State& s) { return s.crtc[0x12] | ((s.crtc[7] & 0x02) << 7) | ((s.crtc[7] & 0x40) << 3); }
int verticalRetraceStart(const State& s) { return s.crtc[0x10] | ((s.crtc[7] & 0x04) << 6) | ((s.crtc[7] & 0x80) << 2); }
int lineCompare(const State& s) { return s.crtc[0x18] | ((s.crtc[7] & 0x10) << 4) | ((s.crtc[9] & 0x40) << 3); }
uint16_t startAddressMa(const State& s) { return static_cast<uint16_t>((s.crtc[0x0C] << 8) | s.crtc[0x0D]); }
int scansPerRow(const State& s) { return ((s.crtc[9] & 0x1F) + 1) * ((s.crtc[9] & 0x80) ? 2 : 1); }
// The CPU-visible byte address of the current line's start (memory address x address size).
uint32_t lineStartBytes(const State& s) { return (static_cast<uint32_t>(s.rowStartMa) << vgaAddressShift(s)) & 0xFFFF; }

VgaTiming timingOf(const State& s) {
  VgaTiming t;
  t.dotHz = ((s.misc >> 2) & 3) == 1 ? kDot28MHz : kDot25MHz;
  t.dotsPerChar = (s.seq[1] & 0x01) ? 8 : 9;
  t.clocksPerChar = t.dotsPerChar * ((s.seq[1] & 0x08) ? 2 : 1);  // Sequencer 01h bit 3 halves the dot clock
  t.charsPerLine = s.crtc[0] + 5;
  t.displayChars = std::min(s.crtc[1] + 1, t.charsPerLine);
  t.totalLines = verticalTotal(s) + 2;
  t.displayLines = std::min(verticalDisplayEnd(s) + 1, t.totalLines);
  t.retraceStart = verticalRetraceStart(s);
  int end = t.retraceStart + 1;
  while ((end & 0x0F) != (s.crtc[0x11] & 0x0F)) ++end;
  t.retraceEnd = std::min(end, t.totalLines);
  return t;
}
// The line at whose start a frame ends: the first line of vertical retrace, or the top of the
// frame for timings whose retrace lies past the vertical total (it never comes).
int frameEndLine(const VgaTiming& t) { return t.retraceStart < t.totalLines ? t.retraceStart : 0; }
bool inRetrace(const VgaTiming& t, int line) { return line >= t.retraceStart && line < t.retraceEnd; }

// --- the beam ------------------------------------------------------------------------------------

/* Line n after the anchor begins at anchor + ceil(n x clocksPerLine x 1e12 / dotHz) picoseconds,
   and character k of it at anchor + ceil((n x clocksPerLine + k x clocksPerChar) x 1e12 / dotHz).
   Here: the numerator of the current line is kept as lineQ x dotHz + lineR and stepped one line at
   a time, so every boundary is exact and no step needs more than 64 bits. */
TimePs charStartPs(const State& s, int k) {
  int64_t x = s.lineR + static_cast<int64_t>(k) * s.t.clocksPerChar * kPsPerSecond;
  return s.anchor + s.lineQ + (x + s.t.dotHz - 1) / s.t.dotHz;
}
// ceil(q + r / dotHz) for 0 <= r < 2 dotHz, without dividing.
TimePs ceilWithin(const State& s, int64_t q, int64_t r) { return q + (r > 0 ? 1 : 0) + (r > s.t.dotHz ? 1 : 0); }
void setLineTimes(State& s) {
  s.lineBeginPs = s.anchor + s.lineQ + (s.lineR > 0 ? 1 : 0);
  s.displayEndPs = s.anchor + ceilWithin(s, s.lineQ + s.displayPsQ, s.lineR + s.displayPsR);
  int64_t q = s.lineQ + s.linePsQ, r = s.lineR + s.linePsR;
  if (r >= s.t.dotHz) {
    r -= s.t.dotHz;
    ++q;
  }
  s.lineEndPs = s.anchor + q + (r > 0 ? 1 : 0);
}
void setLinePeriods(State& s) {
  int64_t perLine = s.t.clocksPerLine() * kPsPerSecond;
  s.linePsQ = perLine / s.t.dotHz;
  s.linePsR = perLine % s.t.dotHz;
  int64_t display = static_cast<int64_t>(s.t.displayChars) * s.t.clocksPerChar * kPsPerSecond;
  s.displayPsQ = display / s.t.dotHz;
  s.displayPsR = display % s.t.dotHz;
}
// Character clocks of the current line begun by now (lineBeginPs <= now < lineEndPs).
int charAt(const State& s, TimePs now) {
  int64_t dots = ((now - s.anchor - s.lineQ) * s.t.dotHz - s.lineR) / kPsPerSecond;
  return static_cast<int>(dots / s.t.clocksPerChar);
}
// Start of character k of line n after the anchor, for any n: n lines are n x linePsQ whole
// picoseconds and n x linePsR / dotHz more.
TimePs charStartAt(const State& s, int64_t n, int k) {
  int64_t x = n * s.linePsR + static_cast<int64_t>(k) * s.t.clocksPerChar * kPsPerSecond;
  return s.anchor + n * s.linePsQ + (x + s.t.dotHz - 1) / s.t.dotHz;
}
TimePs lineBeginAt(const State& s, int64_t n) { return charStartAt(s, n, 0); }
struct Position {
  int64_t n;      // lines since the anchor
  int line;       // line within the frame
  int character;  // character clock within the line
};
Position positionAt(const State& s, TimePs now) {
  int64_t clocks = scaleFloor(std::max<TimePs>(now - s.anchor, 0), s.t.dotHz, kPsPerSecond);
  int64_t n = clocks / s.t.clocksPerLine();
  int line = static_cast<int>((s.anchorLine + n) % s.t.totalLines);
  return {n, line, static_cast<int>((clocks % s.t.clocksPerLine()) / s.t.clocksPerChar)};
}

void updateCatchUp(State& s) {
  bool drawing = s.frame.hasPixels && s.lineIndex < s.frame.height && s.drawnChars < s.t.displayChars;
  s.catchUpPs = drawing ? charStartPs(s, s.drawnChars) : s.lineEndPs;
}

void scheduleRetrace(State& s) {
  int k = frameEndLine(s.t) - s.lineIndex;
  if (k <= 0) k += s.t.totalLines;
  s.events->schedule(EventSlot::Vga, lineBeginAt(s, s.linesSinceAnchor + k));
}

// --- frames ----------------------------------------------------------------------------------------

struct Geometry {
  VgaScan scan;
  int width, height;
};
Geometry geometryOf(const State& s) {
  VgaScan scan = !(s.gc[6] & 0x01) ? VgaScan::Text : (s.gc[5] & 0x40) ? VgaScan::Packed : VgaScan::Planar;
  int perChar = scan == VgaScan::Text ? s.t.dotsPerChar : scan == VgaScan::Packed ? 4 : 8;
  return {scan, s.t.displayChars * perChar, s.t.displayLines};
}

void beginFrame(State& s) {
  Geometry g = geometryOf(s);
  FrameImage& f = s.frame;
  s.scan = g.scan;
  f.mode = s.mode;
  if (f.text) f.cells.fill(0);  // a frame that was not text recorded none
  f.text = g.scan == VgaScan::Text;
  f.width = g.width;
  f.height = g.height;
  f.hasPixels = s.renderNext;
  f.lineStart.assign(static_cast<size_t>(g.height), 0);
  auto& memo = s.lineMemo[s.memoBuffer];
  size_t pixels = static_cast<size_t>(g.width) * g.height;
  if (!f.hasPixels) {
    // Nothing is known of a buffer without pixels: its memo is empty until it is drawn into again
    // (here, or when pixels are asked for before its first line).
    f.rgb.clear();
    memo.clear();
  } else if (f.rgb.size() != pixels || memo.size() != static_cast<size_t>(g.height)) {
    f.rgb.assign(pixels, 0);
    memo.assign(static_cast<size_t>(g.height), {});
  }
  s.lineReused = false;
  s.frameHasLines = false;
  s.drawnChars = 0;
  if (s.lineIndex < f.height) f.lineStart[s.lineIndex] = lineStartBytes(s);  // begun in the middle of the display
}

// A frame whose geometry no longer matches the registers starts again (the lines it had are lost,
// as a monitor loses them while it resynchronises).
void checkGeometry(State& s) {
  Geometry g = geometryOf(s);
  if (g.scan != s.scan || g.width != s.frame.width || g.height != s.frame.height) {
    beginFrame(s);
    updateCatchUp(s);
  }
}

/* std::swap of the two frames, but for the cells: a frame that is not text holds none (all zero:
   only text frames record cells, and beginFrame clears a text frame's), so b takes a's cells (or
   none), and a keeps cells only where it now carries b's text flag, which beginFrame clears. */
void handOver(FrameImage& a, FrameImage& b) {
  std::swap(a.number, b.number);
  std::swap(a.mode, b.mode);
  std::swap(a.width, b.width);
  std::swap(a.height, b.height);
  std::swap(a.hasPixels, b.hasPixels);
  a.rgb.swap(b.rgb);
  std::swap(a.sameAsPrevious, b.sameAsPrevious);
  if (a.text) {
    b.cells = a.cells;
    if (!b.text) a.cells.fill(0);
  } else if (b.text) {
    b.cells.fill(0);
  }
  std::swap(a.text, b.text);
  a.lineStart.swap(b.lineStart);
}

void emitFrame(State& s) {
  s.frame.number = s.frameNumber++;
  s.frame.mode = s.mode;
  // Equal to the frame before when every line was drawn from what the other buffer's was.
  const auto& mine = s.lineMemo[s.memoBuffer];
  const auto& before = s.lineMemo[s.memoBuffer ^ 1];
  bool same = s.frame.hasPixels && s.done.hasPixels && mine.size() == before.size() && !mine.empty() &&
              s.frame.width == s.done.width && s.frame.height == s.done.height;
  for (size_t i = 0; same && i < mine.size(); ++i)
    same = mine[i].generation != 0 && mine[i].generation == before[i].generation && mine[i].where == before[i].where;
  s.frame.sameAsPrevious = same;
  handOver(s.frame, s.done);
  s.memoBuffer ^= 1;
  beginFrame(s);
  scheduleRetrace(s);
  s.sink(s.done, s.lineBeginPs);
}

// The end of the current line: what is left of it is drawn, the next line's start address is
// fixed with the registers as they are now, and at the start of vertical retrace the frame ends.
void endLine(State& s) {
  int line = s.lineIndex;
  if (line < s.frame.height) {
    if (s.frame.hasPixels && s.drawnChars < s.t.displayChars) vgaRenderChars(s, s.drawnChars, s.t.displayChars);
    if (s.frame.hasPixels) vgaRememberLine(s);
    if (s.scan == VgaScan::Text && s.rowScan == 0) vgaRecordCells(s);
    s.frameHasLines = true;
  }
  int next = line + 1;
  if (next >= s.t.totalLines) {
    next = 0;
    s.rowStartMa = s.latchedStartMa;
    s.rowScan = 0;
    s.textRow = 0;
  } else if (line == lineCompare(s)) {  // lines 0..LC the picture, LC+1 on from 0 (docs/hardware.md section 2.4)
    s.rowStartMa = 0;
    s.rowScan = 0;
  } else if (++s.rowScan >= scansPerRow(s)) {  // the Offset in force at the row's end (docs/hardware.md section 2.3)
    s.rowScan = 0;
    s.rowStartMa = static_cast<uint16_t>(s.rowStartMa + 2 * s.crtc[0x13]);
  }
  s.lineIndex = next;
  ++s.linesSinceAnchor;
  s.lineQ += s.linePsQ;
  s.lineR += s.linePsR;
  if (s.lineR >= s.t.dotHz) {
    s.lineR -= s.t.dotHz;
    ++s.lineQ;
  }
  setLineTimes(s);
  s.drawnChars = 0;
  if (next < s.frame.height) s.frame.lineStart[static_cast<size_t>(next)] = lineStartBytes(s);
  /* The Start Address is latched once a frame, at the start of vertical retrace (docs/hardware.md
     section 2.1). Here: the latched value is the one the next frame's line 0 starts from. */
  if (next == frameEndLine(s.t)) {
    s.latchedStartMa = startAddressMa(s);
    emitFrame(s);
  }
  updateCatchUp(s);
}

/* endLine for lines that need no drawing, as many as have ended by now: the same steps in the
   same order, with what they need of the registers (which nothing can write meanwhile) decoded
   once. How many lines end is found at once from the time (the line that the beam is in by now, as
   positionAt finds it), up to the end of the frame, and the line times are moved on by that many
   lines in one step, to exactly what stepping line by line gives. Returns after a frame ends,
   since the next one may be drawn. Every line of a frame without pixels goes this way; of a frame
   with pixels, the lines that the buffer holds as they would be drawn (a still picture), up to the
   first that must be drawn, which endLine then ends. Returns the lines ended. */
bool everyLineAlone = false;

enum class Undrawn { Pixels, Lines, PlainRows };  // frames with pixels; without; graphics, one scan a row

template <Undrawn kind>
int64_t endLinesUndrawnIn(State& s, TimePs now) {
  constexpr bool pixels = kind == Undrawn::Pixels;
  // A line begun, or one to be drawn, is ended by endLine.
  if (pixels && (everyLineAlone || s.drawnChars != 0 || (s.lineIndex < s.frame.height && !vgaLineStands(s))))
    return 0;
  const int compareLine = lineCompare(s), scans = scansPerRow(s), endOfFrame = frameEndLine(s.t);
  const int totalLines = s.t.totalLines, height = s.frame.height;
  const uint32_t shift = vgaAddressShift(s);
  const uint16_t rowBytes = static_cast<uint16_t>(2 * s.crtc[0x13]);
  const bool text = s.scan == VgaScan::Text;
  uint32_t* const lineStart = s.frame.lineStart.data();
  int line = s.lineIndex, rowScan = s.rowScan;
  uint16_t rowStartMa = s.rowStartMa;
  // Lines ending by now (at least the current one: now has reached its end), and none after the
  // one whose end begins the line at which the frame ends.
  int64_t ending = std::max<int64_t>(positionAt(s, now).n - s.linesSinceAnchor, 1);
  int64_t toFrameEnd = ((endOfFrame - line) % totalLines + totalLines) % totalLines;
  if (toFrameEnd == 0) toFrameEnd = totalLines;
  bool frameEnds = ending >= toFrameEnd;
  if (frameEnds) ending = toFrameEnd;
  // A graphics frame without pixels: between the frame's last line and the compare line every
  // line steps the row on, a run of lines at a time.
  constexpr bool plainRows = kind == Undrawn::PlainRows;
  for (int64_t k = 0; k < ending; ++k) {
    if constexpr (plainRows) {
      int64_t stop = compareLine >= line && compareLine < totalLines - 1 ? compareLine : totalLines - 1;
      int64_t run = std::min<int64_t>(ending - k, stop - line);
      if (run > 0) {
        if (line < height) s.frameHasLines = true;
        const int64_t shown = std::clamp<int64_t>(height - 1 - line, 0, run);  // lines whose next is shown
        for (int64_t i = 0; i < shown; ++i) {
          rowStartMa = static_cast<uint16_t>(rowStartMa + rowBytes);
          lineStart[line + 1 + i] = (static_cast<uint32_t>(rowStartMa) << shift) & 0xFFFF;
        }
        rowStartMa = static_cast<uint16_t>(rowStartMa + (run - shown) * rowBytes);
        rowScan = 0;
        line += static_cast<int>(run);
        k += run;
        if (k >= ending) break;
      }
    }
    if (line < height) {
      if (pixels) {
        s.lineIndex = line;
        s.rowScan = rowScan;
        s.rowStartMa = rowStartMa;
        if (!vgaLineStands(s)) {
          ending = k;
          frameEnds = false;
          break;
        }
      }
      if (text && rowScan == 0) {
        s.rowStartMa = rowStartMa;
        vgaRecordCells(s);
      }
      s.frameHasLines = true;
    }
    int next = line + 1;
    if (next >= totalLines) {
      next = 0;
      rowStartMa = s.latchedStartMa;
      rowScan = 0;
      s.textRow = 0;
    } else if (line == compareLine) {
      rowStartMa = 0;
      rowScan = 0;
    } else if (++rowScan >= scans) {
      rowScan = 0;
      rowStartMa = static_cast<uint16_t>(rowStartMa + rowBytes);
    }
    line = next;
    if (next < height) lineStart[next] = (static_cast<uint32_t>(rowStartMa) << shift) & 0xFFFF;
  }
  s.lineIndex = line;
  s.rowScan = rowScan;
  s.rowStartMa = rowStartMa;
  // n lines are n x linePsQ whole picoseconds and n x linePsR / dotHz more (lineR < dotHz).
  s.linesSinceAnchor += ending;
  int64_t r = s.lineR + ending * s.linePsR;
  s.lineQ += ending * s.linePsQ + r / s.t.dotHz;
  s.lineR = r % s.t.dotHz;
  s.drawnChars = 0;
  setLineTimes(s);
  if (frameEnds) {
    s.latchedStartMa = startAddressMa(s);
    emitFrame(s);
  }
  updateCatchUp(s);
  return ending;
}
int64_t endLinesUndrawn(State& s, TimePs now) {
  if (s.frame.hasPixels) return endLinesUndrawnIn<Undrawn::Pixels>(s, now);
  if (s.scan != VgaScan::Text && scansPerRow(s) == 1) return endLinesUndrawnIn<Undrawn::PlainRows>(s, now);
  return endLinesUndrawnIn<Undrawn::Lines>(s, now);
}

// Lines whose end has passed by now, in order.
void advance(State& s, TimePs now) {
  while (now >= s.lineEndPs)
    if (endLinesUndrawn(s, now) == 0) endLine(s);
}

// Everything the beam has shown up to now, drawn as it was: before a write that can change it.
void catchUp(State& s, TimePs now) {
  advance(s, now);
  if (now >= s.catchUpPs && s.frame.hasPixels && s.lineIndex < s.frame.height) {
    int k = std::min(charAt(s, now) + 1, s.t.displayChars);
    if (k > s.drawnChars) {
      vgaRenderChars(s, s.drawnChars, k);
      s.drawnChars = k;
      s.frameHasLines = true;
    }
  }
  updateCatchUp(s);
}

/* A change of the timing registers does not stop the beam: the CRTC's counters run on and only
   the compare values change. Here: the current line restarts its timing at its own start with the
   new values, and keeps its number (the last line of the frame if it lies past the new total). */
void retime(State& s, TimePs now) {
  VgaTiming nt = timingOf(s);
  if (nt == s.t) return;
  s.t = nt;
  if (s.lineIndex >= nt.totalLines) s.lineIndex = nt.totalLines - 1;
  s.anchor = s.lineBeginPs;
  s.anchorLine = s.lineIndex;
  s.linesSinceAnchor = 0;
  s.lineQ = 0;
  s.lineR = 0;
  setLinePeriods(s);
  setLineTimes(s);
  s.drawnChars = std::min(s.drawnChars, nt.displayChars);
  checkGeometry(s);
  scheduleRetrace(s);
  updateCatchUp(s);
  advance(s, now);
}

void decodeAccess(State& s) {
  VgaAccessPath& p = s.path;
  switch ((s.gc[6] >> 2) & 3) {
    case 0: p.windowBase = 0xA0000, p.windowBytes = 0x20000; break;
    case 1: p.windowBase = 0xA0000, p.windowBytes = 0x10000; break;
    case 2: p.windowBase = 0xB0000, p.windowBytes = 0x8000; break;
    default: p.windowBase = 0xB8000, p.windowBytes = 0x8000; break;
  }
  if (!(s.misc & 0x02)) p.windowBytes = 0;  // Misc bit 1 = 0: the CPU cannot reach video memory
  bool chain4 = s.seq[4] & 0x08;
  p.writeAddressing = chain4 ? VgaAddressing::Chain4 : (s.seq[4] & 0x04) ? VgaAddressing::Planar : VgaAddressing::OddEven;
  p.readAddressing = chain4 ? VgaAddressing::Chain4 : (s.gc[5] & 0x10) ? VgaAddressing::OddEven : VgaAddressing::Planar;
  p.mapMask32 = planesOf(s.seq[2]);
  p.setReset32 = planesOf(s.gc[0]);
  p.enableSetReset32 = planesOf(s.gc[1]);
  p.compare32 = planesOf(s.gc[2]);
  p.dontCare32 = planesOf(s.gc[7]);
  p.rotate = s.gc[3] & 7;
  p.function = (s.gc[3] >> 3) & 3;
  p.readMap = s.gc[4] & 3;
  p.writeMode = s.gc[5] & 3;
  p.readMode = (s.gc[5] >> 3) & 1;
  p.bitMask32 = s.gc[8] * 0x01010101u;
}

/* The memory pipeline (docs/hardware.md section 3), one byte at a time, for readMemory and
   writeMemory and for the spans of paintRun alike: o is the address within the window. */
// The plane offset a read of o loads the latches from.
inline uint32_t readOffset(const VgaAccessPath& p, uint32_t o) {
  switch (p.readAddressing) {
    case VgaAddressing::Chain4: return o & 0xFFFC;
    case VgaAddressing::OddEven: return o & 0xFFFE;
    default: return o & 0xFFFF;
  }
}
// The byte a read of o returns, from the word w it loaded into the latches.
inline uint8_t readValue(const VgaAccessPath& p, uint32_t o, uint32_t w) {
  if (p.readMode) {  // colour compare: 1 where every plane Colour Don't Care keeps equals Colour Compare
    uint32_t x = (w ^ p.compare32) & p.dontCare32;
    return static_cast<uint8_t>(~(x | (x >> 8) | (x >> 16) | (x >> 24)));
  }
  uint32_t plane;
  switch (p.readAddressing) {
    case VgaAddressing::Chain4: plane = o & 3; break;
    case VgaAddressing::OddEven: plane = (p.readMap & 2u) | (o & 1); break;
    default: plane = p.readMap; break;
  }
  return static_cast<uint8_t>(w >> (8 * plane));
}
// Where a write of o lands: the plane offset, and FFh in the byte of every plane it may change.
struct WriteSlot {
  uint32_t offset, enable;
};
inline WriteSlot writeSlot(const VgaAccessPath& p, uint32_t o) {
  switch (p.writeAddressing) {
    case VgaAddressing::Chain4: return {o & 0xFFFC, p.mapMask32 & (0xFFu << (8 * (o & 3)))};
    case VgaAddressing::OddEven: return {o & 0xFFFE, p.mapMask32 & ((o & 1) ? 0xFF00FF00u : 0x00FF00FFu)};
    default: return {o & 0xFFFF, p.mapMask32};
  }
}
// The word the write modes of docs/hardware.md section 3.4 make of the CPU byte and the latches,
// all four planes at once (byte p of each word is plane p); the slot's enable then picks the planes.
inline uint32_t writeResult(const VgaAccessPath& p, uint8_t value, uint32_t l) {
  if (p.writeMode == 1) return l;
  uint32_t src, mask = p.bitMask32;
  uint32_t rotated = static_cast<uint8_t>((value >> p.rotate) | (value << ((8 - p.rotate) & 7))) * 0x01010101u;
  if (p.writeMode == 0) {
    src = (p.setReset32 & p.enableSetReset32) | (rotated & ~p.enableSetReset32);
  } else if (p.writeMode == 2) {
    src = planesOf(value & 0x0F);
  } else {
    src = p.setReset32;
    mask &= rotated;
  }
  switch (p.function) {
    case 1: src &= l; break;
    case 2: src |= l; break;
    case 3: src ^= l; break;
    default: break;
  }
  return (src & mask) | (l & ~mask);
}

void loadRegisters(State& s, const ModeTable& t) {
  s.misc = t.misc;
  std::copy(std::begin(t.seq), std::end(t.seq), s.seq.begin());
  std::copy(std::begin(t.crtc), std::end(t.crtc), s.crtc.begin());
  std::copy(std::begin(t.gc), std::end(t.gc), s.gc.begin());
  std::copy(std::begin(t.attr), std::end(t.attr), s.attr.begin());
  s.attrIndex = 0x20;
  s.attrFlipFlopData = false;
  s.pelMask = 0xFF;
  s.dacAddress = 0;
  s.dacStep = 0;
  s.dacReading = false;
  s.paletteDirty = true;
  decodeAccess(s);
}

uint8_t inputStatus1(State& s, TimePs now) {
  advance(s, now);
  uint8_t v = 0;
  if (s.lineIndex >= s.t.displayLines || now >= s.displayEndPs) v |= 0x01;  // display disabled
  if (inRetrace(s.t, s.lineIndex)) v |= 0x08;                               // vertical retrace
  return v;
}

void writeCrtc(State& s, uint8_t i, uint8_t value, TimePs now) {
  if (i >= s.crtc.size()) return;
  catchUp(s, now);
  // CRTC 11h bit 7 protects 00h-07h, except bit 4 of 07h (Line Compare bit 8): docs/hardware.md section 1.7.
  if ((s.crtc[0x11] & 0x80) && i <= 7) {
    if (i != 7) return;
    value = static_cast<uint8_t>((s.crtc[7] & ~0x10) | (value & 0x10));
  }
  s.crtc[i] = value;
  retime(s, now);
}
}  // namespace

uint32_t vgaAddressShift(const Vga::State& s) { return (s.crtc[0x14] & 0x40) ? 2 : (s.crtc[0x17] & 0x40) ? 0 : 1; }

// --- construction and the BIOS -------------------------------------------------------------------

Vga::Vga(Scheduler& events, FrameSink sink) : s_(new State) {
  State& s = *s_;
  s.events = &events;
  s.sink = std::move(sink);
  s.vram.assign(kPlaneBytes, 0);
  loadRegisters(s, kMode03);
  s.t = timingOf(s);
  setLinePeriods(s);
  setLineTimes(s);
  for (int i = 0; i < 256; ++i) s.dacRgb[i] = vgaRgbOf(s.dac[i]);
  beginFrame(s);
  scheduleRetrace(s);
  updateCatchUp(s);
}

Vga::~Vga() { delete s_; }

void Vga::endEveryLineAlone(bool alone) { everyLineAlone = alone; }

uint8_t Vga::mode() const { return s_->mode; }

void Vga::setMode(uint8_t mode, TimePs now) {
  ++s_->pixelGeneration;
  State& s = *s_;
  bool keep = mode & 0x80;
  mode &= 0x7F;
  const ModeTable* t = mode == 0x03 ? &kMode03 : mode == 0x12 ? &kMode12 : mode == 0x13 ? &kMode13 : nullptr;
  if (!t) return;
  catchUp(s, now);
  loadRegisters(s, *t);
  s.mode = mode;
  if (!keep) {
    // Text mode: every cell a space in light grey on black; graphics modes: all planes 0.
    uint32_t fill = mode == 0x03 ? 0x00000720u : 0;
    std::fill(s.vram.begin(), s.vram.end(), fill);
  }
  if (mode == 0x03) {  // the ROM font into plane 2, 32 bytes a glyph, as the character generator reads it
    for (uint32_t i = 0; i < 256 * 32; ++i) s.vram[i] &= 0xFF00FFFFu;
    if (s.romFont)
      for (uint32_t g = 0; g < 256; ++g)
        for (uint32_t r = 0; r < 16; ++r) s.vram[g * 32 + r] |= static_cast<uint32_t>(s.romFont[g * 16 + r]) << 16;
  }
  ++s.pixelGeneration;  // the planes were filled after the lines up to now were drawn
  vgaLoadDefaultDac(s);
  s.cursorRow = 0;
  s.cursorCol = 0;
  retime(s, now);
  checkGeometry(s);
}

void Vga::biosSetCursor(uint8_t row, uint8_t column, TimePs now) {
  State& s = *s_;
  catchUp(s, now);
  ++s.pixelGeneration;
  s.cursorRow = row;
  s.cursorCol = column;
  vgaPlaceCursor(s);
}

void Vga::biosTeletype(uint8_t ch, TimePs now) { biosTeletype(ch, 0x07, now); }

void Vga::biosTeletype(uint8_t ch, uint8_t colour, TimePs now) {
  catchUp(*s_, now);
  ++s_->pixelGeneration;
  vgaTeletype(*s_, ch, colour);
}

void Vga::setRomFont(const uint8_t* glyphs8x16) {
  s_->romFont = glyphs8x16;
  ++s_->pixelGeneration;
}

// --- ports ---------------------------------------------------------------------------------------

uint8_t Vga::readPort(uint16_t port, TimePs now) {
  State& s = *s_;
  bool colour = s.misc & 0x01;  // Misc bit 0: CRTC and Input Status 1 at 3Dxh, else at 3Bxh
  switch (port) {
    case 0x3BA:
    case 0x3DA:
      if ((port == 0x3DA) != colour) return 0xFF;
      s.attrFlipFlopData = false;  // any read of Input Status 1 resets the 3C0h flip-flop
      return inputStatus1(s, now);
    case 0x3B4:
    case 0x3D4: return (port == 0x3D4) == colour ? s.crtcIndex : 0xFF;
    case 0x3B5:
    case 0x3D5:
      if ((port == 0x3D5) != colour) return 0xFF;
      return s.crtcIndex < s.crtc.size() ? s.crtc[s.crtcIndex] : 0xFF;
    case 0x3C0: return s.attrIndex;
    case 0x3C1: return (s.attrIndex & 0x1F) < s.attr.size() ? s.attr[s.attrIndex & 0x1F] : 0x00;
    case 0x3C2: return 0x00;  // Input Status 0: no switch sense, no CRT interrupt
    case 0x3C4: return s.seqIndex;
    case 0x3C5: return s.seqIndex < s.seq.size() ? s.seq[s.seqIndex] : 0xFF;
    case 0x3C6: return s.pelMask;
    case 0x3C7: return s.dacReading ? 0x03 : 0x00;
    case 0x3C8: return s.dacAddress;
    case 0x3C9: {
      uint8_t v = s.dac[s.dacAddress][s.dacStep];
      if (++s.dacStep == 3) {
        s.dacStep = 0;
        ++s.dacAddress;
      }
      return v;
    }
    case 0x3CA: return 0x00;  // Feature Control
    case 0x3CC: return s.misc;
    case 0x3CE: return s.gcIndex;
    case 0x3CF: return s.gcIndex < s.gc.size() ? s.gc[s.gcIndex] : 0xFF;
    default: return 0xFF;
  }
}

void Vga::writePort(uint16_t port, uint8_t value, TimePs now) {
  State& s = *s_;
  bool colour = s.misc & 0x01;
  // Index writes change no pixel, nor do the addressing registers (their effect is each line's start).
  bool indexOnly = port == 0x3C4 || port == 0x3CE || port == 0x3D4 || port == 0x3B4 || port == 0x3C7 || port == 0x3C8;
  bool addressing = (port == 0x3D5 || port == 0x3B5) &&
                    (s.crtcIndex == 0x0C || s.crtcIndex == 0x0D || s.crtcIndex == 0x13 || s.crtcIndex == 0x18);
  if (!indexOnly && !addressing) ++s.pixelGeneration;
  switch (port) {
    case 0x3C0:
      if (!s.attrFlipFlopData) {
        if ((value ^ s.attrIndex) & 0x20) catchUp(s, now);  // PAS = 0 blanks the screen
        s.attrIndex = value & 0x3F;
      } else {
        uint8_t i = s.attrIndex & 0x1F;
        // The palette registers 00h-0Fh take writes only while PAS is 0 (docs/hardware.md section 4.3).
        bool locked = i < 0x10 && (s.attrIndex & 0x20);
        if (i < s.attr.size() && !locked) {
          catchUp(s, now);
          s.attr[i] = value;
          s.paletteDirty = true;
        }
      }
      s.attrFlipFlopData = !s.attrFlipFlopData;
      return;
    case 0x3C2:
      catchUp(s, now);
      s.misc = value;  // the sync polarities (bits 7-6) change no timing (docs/hardware.md section 1.1)
      decodeAccess(s);
      retime(s, now);
      return;
    case 0x3C4: s.seqIndex = value & 0x07; return;
    case 0x3C5:
      if (s.seqIndex >= s.seq.size()) return;
      catchUp(s, now);
      s.seq[s.seqIndex] = value;
      decodeAccess(s);
      if (s.seqIndex == 1) retime(s, now);  // dot mode and clock
      return;
    case 0x3C6:
      catchUp(s, now);
      s.pelMask = value;
      s.paletteDirty = true;
      return;
    // One address register for reading and writing the DAC. (Some DACs read back 3C8h one higher
    // after a 3C7h write; this one gives the address as written.)
    case 0x3C7:
      s.dacAddress = value;
      s.dacReading = true;
      s.dacStep = 0;
      return;
    case 0x3C8:
      s.dacAddress = value;
      s.dacReading = false;
      s.dacStep = 0;
      return;
    case 0x3C9:
      s.dacPending[s.dacStep] = value & 0x3F;
      if (++s.dacStep == 3) {  // the entry changes as a whole at the blue write (docs/hardware.md section 4.1)
        catchUp(s, now);
        s.dac[s.dacAddress] = s.dacPending;
        s.dacRgb[s.dacAddress] = vgaRgbOf(s.dacPending);
        s.paletteDirty = true;
        s.dacStep = 0;
        ++s.dacAddress;
      }
      return;
    case 0x3CE: s.gcIndex = value & 0x0F; return;
    case 0x3CF:
      if (s.gcIndex >= s.gc.size()) return;
      if (s.gcIndex == 5 || s.gcIndex == 6) catchUp(s, now);  // the shift mode and text/graphics are seen
      s.gc[s.gcIndex] = value;
      decodeAccess(s);
      if (s.gcIndex == 5 || s.gcIndex == 6) checkGeometry(s);
      return;
    case 0x3B4:
    case 0x3D4:
      if ((port == 0x3D4) == colour) s.crtcIndex = value & 0x1F;
      return;
    case 0x3B5:
    case 0x3D5:
      if ((port == 0x3D5) == colour) writeCrtc(s, s.crtcIndex, value, now);
      return;
    default: return;
  }
}

// --- memory --------------------------------------------------------------------------------------

uint8_t Vga::readMemory(uint32_t linear, TimePs) {
  State& s = *s_;
  const VgaAccessPath& p = s.path;
  uint32_t o = linear - p.windowBase;
  if (o >= p.windowBytes) return 0xFF;
  // Every read loads all four latches, whatever the read mode (docs/hardware.md section 3.2).
  uint32_t w = s.vram[readOffset(p, o)];
  s.latch = w;
  return readValue(p, o, w);
}

void Vga::writeMemory(uint32_t linear, uint8_t value, TimePs now) {
  State& s = *s_;
  const VgaAccessPath& p = s.path;
  uint32_t o = linear - p.windowBase;
  if (o >= p.windowBytes) return;
  WriteSlot slot = writeSlot(p, o);
  uint32_t& w = s.vram[slot.offset];
  uint32_t after = (writeResult(p, value, s.latch) & slot.enable) | (w & ~slot.enable);
  // A write that leaves the planes as they were changes nothing that can be seen (a program that
  // redraws the same text every frame): what is drawn, and what may be drawn again, stands.
  if (after == w) return;
  ++s.pixelGeneration;
  if (now >= s.catchUpPs) catchUp(s, now);
  w = after;
}

/* The bytes of a span are the accesses readMemory and writeMemory would take, in the same order
   at the same times; what the loop keeps in locals (the time, the latches, the access path, which
   no access changes) goes back to the state before anything outside the loop can look at it: the
   catch-up that draws what the beam passed, and through it the end of a frame. The pipeline is
   either the general one of readMemory and writeMemory, or the same steps for the case the
   magazine paints in (planar addressing, write mode 2, the bytes replaced), with nothing left to
   decide per byte. */
struct GeneralPipe {
  VgaAccessPath p;
  uint32_t readAt(uint32_t o) const { return readOffset(p, o); }
  WriteSlot slotAt(uint32_t o) const { return writeSlot(p, o); }
  uint32_t result(uint8_t v, uint32_t l) const { return writeResult(p, v, l); }
};
constexpr std::array<uint32_t, 16> kPlanesOf = [] {
  std::array<uint32_t, 16> t{};
  for (uint8_t i = 0; i < 16; ++i) t[i] = planesOf(i);
  return t;
}();
template <uint8_t kFunction>
struct PlanarMode2Pipe {
  uint32_t mapMask, bitMask;
  static bool fits(const VgaAccessPath& p) {
    return p.readAddressing == VgaAddressing::Planar && p.writeAddressing == VgaAddressing::Planar &&
           p.writeMode == 2 && p.function == kFunction;
  }
  uint32_t readAt(uint32_t o) const { return o & 0xFFFF; }
  WriteSlot slotAt(uint32_t o) const { return {o & 0xFFFF, mapMask}; }
  uint32_t result(uint8_t v, uint32_t l) const {
    uint32_t src = kPlanesOf[v & 0x0F];
    if constexpr (kFunction == 1) src &= l;
    if constexpr (kFunction == 2) src |= l;
    if constexpr (kFunction == 3) src ^= l;
    return (src & bitMask) | (l & ~bitMask);
  }
};

// The span's state back in the VGA's for the catch-up, which may draw and end a frame; gives the
// next time a visible change must catch up at.
[[gnu::noinline]] TimePs spanCatchUp(State& s, TimePs now, uint32_t latch, uint64_t generation) {
  s.latch = latch;
  s.pixelGeneration = generation;
  catchUp(s, now);
  return s.catchUpPs;
}

template <uint32_t kAccessBytes, typename Pipe>
uint32_t paintSpan(State& s, const Pipe& pipe, Vga::PaintRun& run, TimePs& nowRef, TimePs accessPs,
                   uint64_t most = UINT64_MAX) {
  const TimePs deadline = s.events->nextDeadline();
  TimePs now = nowRef;
  if (deadline <= now || !run.rowsLeft) return 0;
  // Accesses of both halves that end before the deadline: the last one's write at now + 2 n accessPs.
  uint64_t left = std::min(static_cast<uint64_t>(deadline - now - 1) / static_cast<uint64_t>(2 * accessPs), most);
  const TimePs accessPairPs = 2 * accessPs;
  const uint32_t windowBytes = s.path.windowBytes;
  uint32_t* const vram = s.vram.data();
  const uint64_t frame = s.frameNumber;
  uint32_t latch = s.latch;
  uint64_t generation = s.pixelGeneration;
  TimePs catchUpPs = s.catchUpPs;
  // The next access: o its address within the window, v its values; inRow the accesses left in
  // its row. The run's own fields are brought up to date at the end.
  const uint32_t rowAccesses = run.width / kAccessBytes;
  uint32_t o = run.linear + run.column - s.path.windowBase;
  const uint8_t* v = run.values + run.column;
  uint32_t inRow = (run.width - run.column) / kAccessBytes;
  uint32_t rowsLeft = run.rowsLeft;
  uint32_t linear = run.linear;
  const uint8_t* values = run.values;
  uint32_t done = 0;
  while (left) {
    --left;
    for (uint32_t i = 0; i < kAccessBytes; ++i)
      if (o + i < windowBytes) latch = vram[pipe.readAt(o + i)];
    now += accessPairPs;  // the read's accessPs, then the write's
    bool last = false;
    for (uint32_t i = 0; i < kAccessBytes; ++i) {
      if (o + i >= windowBytes) continue;
      WriteSlot slot = pipe.slotAt(o + i);
      uint32_t w = vram[slot.offset];
      uint32_t after = (pipe.result(v[i], latch) & slot.enable) | (w & ~slot.enable);
      if (after == w) continue;
      ++generation;
      if (now >= catchUpPs) [[unlikely]] {
        nowRef = now;
        catchUpPs = spanCatchUp(s, now, latch, generation);
        last = s.frameNumber != frame;  // this access is finished, and is the span's last
      }
      vram[slot.offset] = after;
    }
    ++done;
    o += kAccessBytes;
    v += kAccessBytes;
    if (--inRow == 0) {
      linear += run.pitch;
      values += run.valuePitch;
      o = linear - s.path.windowBase;
      v = values;
      inRow = rowAccesses;
      if (--rowsLeft == 0) break;
    }
    if (last) [[unlikely]] break;
  }
  run.linear = linear;
  run.values = values;
  run.rowsLeft = rowsLeft;
  run.column = run.width - inRow * kAccessBytes;
  nowRef = now;
  s.latch = latch;
  s.pixelGeneration = generation;
  return done * kAccessBytes;
}

/* The magazine's case once more, with nothing in the loop that calls out: each access is worked
   out whole before anything of it is kept (its bytes lie in different words), and one that must
   first catch the beam up is left to paintSpan, alone, before the loop goes on. */
template <uint32_t kAccessBytes>
uint32_t paintPlanarSpan(State& s, const PlanarMode2Pipe<0>& pipe, Vga::PaintRun& run, TimePs& nowRef,
                         TimePs accessPs) {
  const TimePs accessPairPs = 2 * accessPs;
  const uint32_t windowBytes = s.path.windowBytes, windowBase = s.path.windowBase;
  const uint32_t bitMask = pipe.bitMask, mapMask = pipe.mapMask;
  uint32_t* const vram = s.vram.data();
  const uint64_t frame = s.frameNumber;
  const uint32_t rowAccesses = run.width / kAccessBytes;
  // From the end of one row to the start of the next.
  const uint32_t rowSkip = run.pitch - run.width;  // modulo 2^32, as the addresses are
  const std::ptrdiff_t valueSkip = static_cast<std::ptrdiff_t>(run.valuePitch) - static_cast<std::ptrdiff_t>(run.width);
  uint32_t done = 0;
  for (;;) {
    const TimePs deadline = s.events->nextDeadline();
    TimePs now = nowRef;
    if (deadline <= now || !run.rowsLeft) return done;
    const uint64_t budget = static_cast<uint64_t>(deadline - now - 1) / static_cast<uint64_t>(accessPairPs);
    if (!budget) return done;
    uint64_t left = budget;
    uint32_t latch = s.latch;
    uint64_t generation = s.pixelGeneration;
    const TimePs catchUpPs = s.catchUpPs;
    uint32_t o = run.linear + run.column - windowBase;
    const uint8_t* v = run.values + run.column;
    uint32_t inRow = (run.width - run.column) / kAccessBytes;
    uint32_t rowsLeft = run.rowsLeft;
    bool careful = false;
    while (left) {
      uint32_t w[kAccessBytes], after[kAccessBytes];
      bool in[kAccessBytes];
      uint32_t l = latch;
      for (uint32_t i = 0; i < kAccessBytes; ++i) {
        in[i] = o + i < windowBytes;
        w[i] = in[i] ? vram[(o + i) & 0xFFFF] : 0;
        if (in[i]) l = w[i];
      }
      bool changes = false;
      for (uint32_t i = 0; i < kAccessBytes; ++i) {
        uint32_t result = (kPlanesOf[v[i] & 0x0F] & bitMask) | (l & ~bitMask);
        after[i] = (result & mapMask) | (w[i] & ~mapMask);
        changes |= in[i] && after[i] != w[i];
      }
      if (changes && now + accessPairPs >= catchUpPs) [[unlikely]] {
        careful = true;
        break;
      }
      if (changes)
        for (uint32_t i = 0; i < kAccessBytes; ++i)
          if (in[i] && after[i] != w[i]) {
            ++generation;
            vram[(o + i) & 0xFFFF] = after[i];
          }
      latch = l;
      now += accessPairPs;
      --left;
      o += kAccessBytes;
      v += kAccessBytes;
      if (--inRow == 0) {
        o += rowSkip;
        v += valueSkip;
        inRow = rowAccesses;
        if (--rowsLeft == 0) break;
      }
    }
    done += static_cast<uint32_t>(budget - left) * kAccessBytes;
    run.column = run.width - inRow * kAccessBytes;
    run.linear = o + windowBase - run.column;
    run.values = v - run.column;
    run.rowsLeft = rowsLeft;
    nowRef = now;
    s.latch = latch;
    s.pixelGeneration = generation;
    if (!careful) return done;
    done += paintSpan<kAccessBytes>(s, pipe, run, nowRef, accessPs, 1);
    if (s.frameNumber != frame) return done;
  }
}

template <uint32_t kAccessBytes>
uint32_t paintSpanOf(State& s, Vga::PaintRun& run, TimePs& now, TimePs accessPs) {
  const VgaAccessPath& p = s.path;
  if (PlanarMode2Pipe<0>::fits(p))
    return paintPlanarSpan<kAccessBytes>(s, PlanarMode2Pipe<0>{p.mapMask32, p.bitMask32}, run, now, accessPs);
  return paintSpan<kAccessBytes>(s, GeneralPipe{p}, run, now, accessPs);
}

uint32_t Vga::paintRun(PaintRun& run, TimePs& now, TimePs accessPs) {
  return run.accessBytes == 2 ? paintSpanOf<2>(*s_, run, now, accessPs) : paintSpanOf<1>(*s_, run, now, accessPs);
}

// --- frames and introspection ----------------------------------------------------------------------

TimePs Vga::nextStatusChange(TimePs now, uint8_t mask) const {
  const State& s = *s_;
  if (!(mask & 0x09)) return kNever;
  int64_t n;
  int line;
  TimePs displayEnd;
  if (now >= s.lineBeginPs && now < s.lineEndPs) {
    n = s.linesSinceAnchor;
    line = s.lineIndex;
    displayEnd = s.displayEndPs;
  } else {
    Position p = positionAt(s, now);
    n = p.n;
    line = p.line;
    displayEnd = charStartAt(s, n, s.t.displayChars);
  }
  if ((mask & 0x01) && line < s.t.displayLines && now < displayEnd) return displayEnd;
  auto statusAtStart = [&](int l) { return ((l < s.t.displayLines ? 0 : 0x01) | (inRetrace(s.t, l) ? 0x08 : 0)) & mask; };
  int here = (0x01 | (inRetrace(s.t, line) ? 0x08 : 0)) & mask;
  // The status at a line's start changes only at line 0, the end of the display, and the start
  // and end of the retrace: the first line after this one whose status differs is the next line
  // or one of those.
  const int total = s.t.totalLines;
  int first = 0;  // lines on, 0: none
  auto consider = [&](int l) {
    if (l < 0 || l >= total || statusAtStart(l) == here) return;
    int j = ((l - line) % total + total) % total;
    if (j == 0) j = total;
    if (first == 0 || j < first) first = j;
  };
  consider((line + 1) % total);
  consider(0);
  consider(s.t.displayLines);
  consider(s.t.retraceStart);
  consider(s.t.retraceEnd);
  return first ? lineBeginAt(s, n + first) : kNever;
}

void Vga::onRetraceStart(TimePs deadline) { advance(*s_, deadline); }

void Vga::setRenderPixels(bool on) {
  State& s = *s_;
  s.renderNext = on;
  if (s.frameHasLines || s.frame.hasPixels == on) return;
  s.frame.hasPixels = on;
  if (on) s.frame.rgb.assign(static_cast<size_t>(s.frame.width) * s.frame.height, 0);
  else s.frame.rgb.clear();
  s.lineMemo[s.memoBuffer].assign(static_cast<size_t>(s.frame.height), {});
  updateCatchUp(s);
}

uint8_t Vga::plane(int p, uint16_t offset) const { return static_cast<uint8_t>(s_->vram[offset] >> (8 * (p & 3))); }
uint8_t Vga::crtc(uint8_t index) const { return index < s_->crtc.size() ? s_->crtc[index] : 0xFF; }
uint8_t Vga::graphics(uint8_t index) const { return index < s_->gc.size() ? s_->gc[index] : 0xFF; }
uint8_t Vga::sequencer(uint8_t index) const { return index < s_->seq.size() ? s_->seq[index] : 0xFF; }
uint8_t Vga::attribute(uint8_t index) const { return index < s_->attr.size() ? s_->attr[index] : 0xFF; }
uint8_t Vga::miscOutput() const { return s_->misc; }
std::array<uint8_t, 3> Vga::dac(uint8_t index) const { return s_->dac[index]; }
uint64_t Vga::frames() const { return s_->frameNumber; }
uint8_t Vga::latch(int p) const { return static_cast<uint8_t>(s_->latch >> (8 * (p & 3))); }
TimePs Vga::framePeriodPs() const {
  return scaleCeil(s_->t.clocksPerLine() * s_->t.totalLines, kPsPerSecond, s_->t.dotHz);
}
TimePs Vga::linePeriodPs() const { return scaleCeil(s_->t.clocksPerLine(), kPsPerSecond, s_->t.dotHz); }

Vga::Beam Vga::beamAt(TimePs now) const {
  Position p = positionAt(*s_, now);
  return {p.line, p.character};
}
