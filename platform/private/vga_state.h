// The VGA model's state, shared by its timing/register part (vga.cpp) and its renderer
// (vga_render.cpp). Nobody outside the VGA model may include this.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "platform/frame.h"
#include "platform/time.h"
#include "platform/vga.h"

struct Vga::State {
  Scheduler* events = nullptr;
  FrameSink sink;

  // --- registers ---
  uint8_t misc = 0x67;                // Miscellaneous Output (3C2h write, 3CCh read)
  uint8_t seqIndex = 0;
  std::array<uint8_t, 5> seq{};       // Sequencer 00h-04h (02h Map Mask, 04h Memory Mode)
  uint8_t crtcIndex = 0;
  std::array<uint8_t, 0x19> crtc{};   // CRT controller 00h-18h
  uint8_t gcIndex = 0;
  std::array<uint8_t, 9> gc{};        // Graphics controller 00h-08h (05h Mode, 08h Bit Mask)
  uint8_t attrIndex = 0;
  bool attrFlipFlopData = false;      // 3C0h: false = next write is an index
  std::array<uint8_t, 0x15> attr{};   // Attribute controller 00h-14h
  uint8_t dacWriteIndex = 0, dacReadIndex = 0, dacStep = 0, dacReadStep = 0;
  std::array<uint8_t, 3> dacPending{};
  std::array<std::array<uint8_t, 3>, 256> dac{};  // 6-bit R, G, B
  uint8_t pelMask = 0xFF;
  uint8_t mode = 0x03;                // BIOS mode last set

  // --- memory: four planes of 64 KB and their latches ---
  std::array<std::vector<uint8_t>, 4> planes;
  std::array<uint8_t, 4> latch{};

  // --- timing, derived from the registers at each mode set or timing register write ---
  int64_t dotHz = 25'175'000;
  int dotsPerChar = 8;
  int charsPerLine = 100;   // horizontal total
  int displayChars = 80;    // display enable end
  int totalLines = 525;     // vertical total
  int displayLines = 480;   // vertical display end + 1
  int retraceStart = 490;   // first line of vertical sync
  int retraceEnd = 492;     // first line after it
  TimePs anchor = 0;        // start of line 0 of frame 0 of this timing
  int64_t dotsPerLine() const { return static_cast<int64_t>(dotsPerChar) * charsPerLine; }
  TimePs lineStartTime(int64_t absLine) const { return anchor + tickStart(absLine * dotsPerLine(), dotHz); }

  // --- scan-out state: lines are processed in order as their end passes ---
  int64_t nextLineToEnd = 0;  // absolute line number (since anchor) whose end is processed next
  TimePs nextLineEndTime = kNever;  // no timing until the first mode set
  uint32_t rowStart = 0;      // CPU byte address at which the current line started
  uint32_t currentLineStart = 0;
  int rowScan = 0;            // scan line within the character row
  uint64_t frameNumber = 0;
  FrameImage frame;           // the frame being built
  bool renderPixels = true;
  bool renderNext = true;

  // --- BIOS ---
  const uint8_t* romFont = nullptr;
  uint8_t cursorRow = 0, cursorCol = 0;
  uint16_t gfxCursorX = 0, gfxCursorY = 0;
};

// Renders displayed scan line `line` of the current frame into s.frame (pixels and, in text mode,
// at the row's first line, its cells), from video memory and the DAC as they are now.
void vgaRenderLine(Vga::State& s, int line, uint32_t lineStart);
// Fills in what a frame needs before its first line (size, mode, buffers).
void vgaBeginFrame(Vga::State& s);
// Loads the BIOS default DAC for a mode (EGA 64 colours for 03h/12h, the 256-colour set for 13h).
void vgaLoadDefaultDac(Vga::State& s);
// BIOS teletype output of one character at the BIOS cursor (text or graphics modes).
void vgaTeletype(Vga::State& s, uint8_t ch);
