// The VGA: CRT controller, sequencer, graphics controller, attribute controller, DAC and 256 KB of
// video memory in four planes, for BIOS modes 03h, 12h and 13h.
// Follows docs/hardware.md sections 1-5. Timing follows the registers: the beam position, Input Status 1
// and every scan line's start address are derived from virtual time; the CRTC computes the start
// of each line from the Offset register in force at the end of the line before. What the beam
// passes is drawn as it passes (catching up before any write that could change what is seen), and
// the finished frame goes to the machine at the start of vertical retrace.
// Not modelled: the horizontal phase of vertical events (lines change at the end of horizontal
// total), pel and byte panning, Preset Row Scan, the underline, the VGA's own vertical retrace
// interrupt, the light pen, the CGA shift modes, and the borders (a frame holds the display area).
#pragma once
#include <array>
#include <cstdint>
#include <functional>

#include "machine/frame.h"
#include "machine/time.h"

class Scheduler;

class Vga {
 public:
  using FrameSink = std::function<void(FrameImage& frame, TimePs at)>;

  // Powered on as the BIOS leaves it after POST: mode 03h registers, the beam at line 0.
  Vga(Scheduler& events, FrameSink sink);
  ~Vga();
  Vga(const Vga&) = delete;
  Vga& operator=(const Vga&) = delete;

  // BIOS INT 10h function 00h: program every register for the mode, clear video memory, load the
  // default DAC (and the ROM font in text mode). Bit 7 of mode keeps video memory. Modes other
  // than 03h, 12h and 13h are not offered by this BIOS: the call changes nothing.
  void setMode(uint8_t mode, TimePs now);
  uint8_t mode() const;

  uint8_t readPort(uint16_t port, TimePs now);
  void writePort(uint16_t port, uint8_t value, TimePs now);
  // A CPU access to linear address A0000h-BFFFFh (the window the Graphics Controller maps).
  uint8_t readMemory(uint32_t linear, TimePs now);
  void writeMemory(uint32_t linear, uint8_t value, TimePs now);
  // A rectangle painted an access at a time, each access read and then written: rows of `width`
  // bytes at successive addresses from `linear`, `pitch` apart, the values from `values`,
  // `valuePitch` apart. An access is one byte, or with accessBytes 2 a 16-bit access: two bytes
  // read at one time (the latches left holding the higher one's planes), then both written at one
  // time with those latches. `column` and `rowsLeft` say where the run stands.
  struct PaintRun {
    uint32_t linear;
    const uint8_t* values;
    uint32_t width, pitch, valuePitch;
    uint32_t column, rowsLeft;
    uint32_t accessBytes = 1;  // 1 or 2; width is a multiple of it
  };
  // Accesses of the run as readMemory then writeMemory would take their bytes, the read accessPs
  // after now and the write accessPs after that, now advanced with them. Stops before an access
  // whose write would reach the next scheduled event and after one that ended a frame (the
  // machine takes those the ordinary way); returns the bytes done.
  uint32_t paintRun(PaintRun& run, TimePs& now, TimePs accessPs);

  // The earliest time after now at which a read of Input Status 1 (3DAh) can give a different
  // value in the bits of `mask` (bit 0 display disabled, bit 3 vertical retrace): the machine uses
  // it to let a polling loop skip the reads that could not see a change. kNever when none can.
  TimePs nextStatusChange(TimePs now, uint8_t mask = 0xFF) const;

  // The event handler: the start of a vertical retrace (the frame ends, the next one is armed).
  void onRetraceStart(TimePs deadline);
  // Whether the next frames are rendered into pixels (the line starts are recorded always).
  // Asked before any displayed line of the current frame is drawn (between frames, during the
  // vertical retrace), it applies to the current frame too.
  void setRenderPixels(bool on);
  // Mode 12h's pixels are drawn eight at a time with SSSE3 where the host has it; this draws them
  // with the plain loop instead (for the test that holds the two to the same pixels).
  static void usePlainPixelLoop(bool plain);
  // The lines of a frame with pixels that the buffer holds as they would be drawn are ended
  // together, as a frame's without pixels are; this ends each on its own, looking at it and
  // leaving it (for the test that holds the two to the same frames, and the bench).
  static void endEveryLineAlone(bool alone);

  // BIOS services that need the VGA's state.
  void biosSetCursor(uint8_t row, uint8_t column, TimePs now);
  // TTY output (INT 10h 0Eh): text mode, or graphics modes in the given colour.
  void biosTeletype(uint8_t ch, TimePs now);  // colour 07h, as DOS's console writes
  void biosTeletype(uint8_t ch, uint8_t colour, TimePs now);
  // The 8x16 ROM font used by text mode and by teletype output in graphics modes: 256 glyphs,
  // 16 bytes each, bit 7 the leftmost pixel. The VGA keeps the pointer.
  void setRomFont(const uint8_t* glyphs8x16);

  // Introspection for tests, shots and the runner (no side effects, no time).
  uint8_t plane(int p, uint16_t offset) const;
  uint8_t crtc(uint8_t index) const;
  uint8_t graphics(uint8_t index) const;
  uint8_t sequencer(uint8_t index) const;
  uint8_t attribute(uint8_t index) const;
  uint8_t miscOutput() const;
  std::array<uint8_t, 3> dac(uint8_t index) const;  // 6-bit R, G, B
  uint64_t frames() const;                          // frames finished so far
  uint8_t latch(int p) const;
  struct Beam {
    int line;       // 0 = first displayed line
    int character;  // character clock within the line, 0 = first displayed
  };
  Beam beamAt(TimePs now) const;
  TimePs framePeriodPs() const;
  TimePs linePeriodPs() const;  // rounded to the picosecond; the beam itself keeps exact time

  // The model's state; its layout is private to the device's own files.
  struct State;

 private:
  State* s_;
};
