// The VGA model's state, shared by its timing, register and memory part (vga.cpp) and its
// renderer and BIOS drawing (vga_render.cpp). Nobody outside the VGA model may include this.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "machine/frame.h"
#include "machine/time.h"
#include "machine/vga.h"

// What a scan line is made of, from Graphics 06h bit 0 (text or graphics) and Graphics 05h
// bit 6 (256-colour shift): text cells, four planes of 16 colours, or 8-bit pixels.
enum class VgaScan : uint8_t { Text, Planar, Packed };

// How a CPU address reaches the planes: each address in every enabled plane (planar), even
// addresses to planes 0/2 and odd ones to 1/3 (odd/even, text mode), or the low two address
// bits choosing the plane (chain-4, mode 13h).
enum class VgaAddressing : uint8_t { Planar, OddEven, Chain4 };

// How a CPU access reaches the planes, decoded from Sequencer 02h/04h, Graphics 00h-08h and Misc
// bit 1 whenever one of them is written; nothing else changes it.
struct VgaAccessPath {
  uint32_t windowBase = 0xB8000;
  uint32_t windowBytes = 0x8000;      // 0 while Misc bit 1 disables CPU access
  VgaAddressing writeAddressing = VgaAddressing::OddEven;
  VgaAddressing readAddressing = VgaAddressing::OddEven;
  uint32_t mapMask32 = 0;             // FFh in the byte of every plane Map Mask enables
  uint32_t setReset32 = 0, enableSetReset32 = 0, compare32 = 0, dontCare32 = 0, bitMask32 = 0;
  uint8_t writeMode = 0, readMode = 0, readMap = 0, rotate = 0, function = 0;
};

// The beam's timing as the registers give it (docs/hardware.md section 1.2 decoding rules).
struct VgaTiming {
  int64_t dotHz = 25'175'000;
  int dotsPerChar = 8;     // pixels of a character in text mode (8 or 9)
  int clocksPerChar = 8;   // dot clock periods a character lasts (twice the dots at half clock)
  int charsPerLine = 100;  // horizontal total
  int displayChars = 80;   // display enable end
  int totalLines = 525;    // vertical total
  int displayLines = 480;  // vertical display end + 1
  int retraceStart = 490;  // first line of vertical sync
  int retraceEnd = 492;    // first line after it
  int64_t clocksPerLine() const { return static_cast<int64_t>(clocksPerChar) * charsPerLine; }
  bool operator==(const VgaTiming&) const = default;
};

struct Vga::State {
  Scheduler* events = nullptr;
  FrameSink sink;

  // --- registers, as a program reads them back ---
  uint8_t misc = 0x67;                // Miscellaneous Output (write 3C2h, read 3CCh)
  uint8_t seqIndex = 0;
  std::array<uint8_t, 5> seq{};       // Sequencer 00h-04h
  uint8_t crtcIndex = 0;
  std::array<uint8_t, 0x19> crtc{};   // CRT controller 00h-18h
  uint8_t gcIndex = 0;
  std::array<uint8_t, 9> gc{};        // Graphics Controller 00h-08h
  uint8_t attrIndex = 0x20;           // 3C0h index byte; bit 5 (PAS) = 1: the palette drives the screen
  bool attrFlipFlopData = false;      // 3C0h: false = the next write is an index
  std::array<uint8_t, 0x15> attr{};   // Attribute controller 00h-14h
  uint8_t dacAddress = 0;             // the DAC's one address register (3C7h / 3C8h)
  bool dacReading = false;            // 3C7h read: last set for reading (3C7h) or writing (3C8h)
  uint8_t dacStep = 0;                // 0 red, 1 green, 2 blue
  std::array<uint8_t, 3> dacPending{};
  std::array<std::array<uint8_t, 3>, 256> dac{};  // 6-bit R, G, B
  std::array<uint32_t, 256> dacRgb{};             // the same as 0x00RRGGBB, 8 bits a component
  uint8_t pelMask = 0xFF;
  uint8_t mode = 0x03;                // BIOS mode last set

  // --- memory: 64 K plane offsets, byte p of each word = plane p; the four latches likewise ---
  std::vector<uint32_t> vram;
  uint32_t latch = 0;

  // --- the CPU access path, decoded from Sequencer 02h/04h, Graphics 00h-08h and Misc bit 1 ---
  VgaAccessPath path;

  // --- the beam: the current line and the times that bound it ---
  VgaTiming t;
  TimePs anchor = 0;          // start of the line that was current when the timing last changed
  int anchorLine = 0;         // its line number within the frame
  int64_t linesSinceAnchor = 0;
  int64_t lineQ = 0, lineR = 0;  // linesSinceAnchor x dotsPerLine x 1e12 = lineQ x dotHz + lineR
  int64_t linePsQ = 0, linePsR = 0;  // the same for one line
  int64_t displayPsQ = 0, displayPsR = 0;  // and for the displayed characters of a line
  int lineIndex = 0;          // line within the frame, 0 = first displayed
  TimePs lineBeginPs = 0, displayEndPs = 0, lineEndPs = 0;
  TimePs catchUpPs = 0;       // a visible change at or after this time must draw what the beam passed first

  // --- scan-out ---
  uint16_t rowStartMa = 0;    // CRTC memory address at which the current line started
  uint16_t latchedStartMa = 0;  // Start Address as latched at the last vertical retrace
  int rowScan = 0;            // scan line within the character row
  int drawnChars = 0;         // characters of the current line already in the frame
  int textRow = 0;            // character rows begun in this frame (text cells)
  VgaScan scan = VgaScan::Text;
  FrameImage frame;           // the frame being built
  FrameImage done;            // the frame handed to the sink (swapped with frame)
  bool frameHasLines = false; // a displayed line of this frame has been drawn or has ended
  bool renderNext = true;     // pixels for the frames from the next one on
  // Lines that would be drawn as the same frame buffer already holds them are not drawn again: the
  // generation counts every change that can alter pixels (not the addressing registers, whose effect
  // is the line's start), and each buffer remembers for each line what its pixels were drawn from.
  uint64_t pixelGeneration = 1;
  struct LineMemo {
    uint64_t generation = 0;  // 0: unknown
    uint64_t where = 0;       // start address, row scan, scan kind, blink phases
  };
  std::array<std::vector<LineMemo>, 2> lineMemo;
  int memoBuffer = 0;         // which memo belongs to `frame` (the other to `done`)
  LineMemo lineBeingDrawn;    // what the current line is drawn from
  bool lineReused = false;    // the current line's pixels stand in the buffer already
  // Whether a text row holds a blinking cell, remembered for the rows last asked about (by their
  // start address): the same for each of its scan lines, and in each frame, until a pixel can have
  // changed.
  struct BlinkScan {
    uint64_t generation = 0;  // 0: none yet
    uint32_t row = 0;         // start address | address shift << 16 | characters << 20
    bool blinking = false;
  };
  std::array<BlinkScan, 64> blinkScans{};
  uint64_t frameNumber = 0;   // frames finished so far

  // --- colour caches, refreshed when the attribute controller, PEL mask or DAC change ---
  bool paletteDirty = true;
  std::array<uint32_t, 16> palette16{};   // 4-bit colour -> RGB through Colour Plane Enable and the palette
  std::array<uint8_t, 256> index256{};    // 8-bit pixel -> DAC index

  // --- BIOS ---
  const uint8_t* romFont = nullptr;
  uint8_t cursorRow = 0, cursorCol = 0;
};

// The shift from a CRTC memory address to a plane offset: 0 byte, 1 word, 2 doubleword mode
// (docs/hardware.md section 2.2).
uint32_t vgaAddressShift(const Vga::State& s);
// Renders characters [from, to) of the current line into the frame, from video memory and the
// DAC as they are now.
void vgaRenderChars(Vga::State& s, int from, int to);
// At the end of a line: what the buffer now holds for it, so that an unchanged line is not drawn again.
void vgaRememberLine(Vga::State& s);
// Whether the current line, not begun, would be drawn as the frame buffer holds it already: then
// drawing it (vgaRenderChars over the whole line) and remembering it (vgaRememberLine) would
// change nothing.
bool vgaLineStands(Vga::State& s);
// Records the current line's 80 cells as the next text row of the frame.
void vgaRecordCells(Vga::State& s);
// Recomputes palette16 and index256 when marked dirty.
void vgaRefreshPalette(Vga::State& s);
// 6-bit DAC entry as 0x00RRGGBB.
uint32_t vgaRgbOf(const std::array<uint8_t, 3>& c);
// The BIOS's default DAC for a mode (EGA 64 colours for 03h/12h, the 256-colour set for 13h).
void vgaLoadDefaultDac(Vga::State& s);
// BIOS teletype output of one character at the BIOS cursor, in text or graphics modes.
void vgaTeletype(Vga::State& s, uint8_t ch, uint8_t colour);
// The hardware cursor address for the BIOS cursor (text mode).
void vgaPlaceCursor(Vga::State& s);
