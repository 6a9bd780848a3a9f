// The start of every scan line as the CRTC computes it: from the line before plus twice the Offset
// in force at the end of that line, so an Offset held for exactly one line moves everything below
// it; the Start Address latched once a frame; Line Compare restarting the lower part at 0.
#include <gtest/gtest.h>

#include "machine/ports.h"
#include "tests/machine/vga_probe.h"

namespace {
using namespace vgaprobe;

constexpr uint8_t kOffset = 0x13;
constexpr uint32_t kRowBytes = 120;  // Offset 60

// What a program does for a split on line 139: counts 139 line ends after the retrace start, then
// holds the Offset at v from the start of line 139 to the start of line 140 (with interrupts off).
void splitOnLine139(uint8_t v) {
  waitRetraceStart();
  for (int i = 0; i < 139; ++i) waitLineEnd();
  while (status() & kDisplayDisabled) {
  }
  crtc(kOffset, v);
  while (!(status() & kDisplayDisabled)) {
  }
  while (status() & kDisplayDisabled) {
  }
  crtc(kOffset, 60);
}

// Video rows of 120 bytes whose every byte is the row number's low byte, in all four planes.
void fillRows(uint16_t sel) {
  for (uint32_t row = 0; row < 546; ++row)
    for (uint32_t x = 0; x < kRowBytes; ++x) extender::write8(sel, row * kRowBytes + x, static_cast<uint8_t>(row));
}

struct SplitCase {
  uint8_t v;
  int lowerShiftPixels;  // how far right of the v = 0 picture the lower part shows memory
};
const SplitCase kSplits[] = {{0, 0}, {20, 320}, {40, 640}, {60, 960}};

TEST(VgaRasterSplit, AnOffsetHeldForOneLineMovesOnlyTheLinesBelowIt) {
  Rig rig(false);
  setMode(0x12);
  crtc(kOffset, 60);
  cpu::cli();
  for (const SplitCase& c : kSplits) {
    SCOPED_TRACE(testing::Message() << "Offset " << int(c.v));
    splitOnLine139(c.v);
    const FrameImage& f = rig.nextFrame();
    ASSERT_EQ(f.lineStart.size(), 480u);
    for (uint32_t line = 0; line <= 139; ++line) ASSERT_EQ(f.lineStart[line], line * kRowBytes) << "line " << line;
    for (uint32_t line = 140; line < 480; ++line)
      ASSERT_EQ(f.lineStart[line], (line - 1) * kRowBytes + 2u * c.v) << "line " << line;
    // Against the picture with v = 0: 16 pixels further right per step of v.
    EXPECT_EQ((f.lineStart[300] - (299 * kRowBytes)) * 8, static_cast<uint32_t>(c.lowerShiftPixels));
  }
  EXPECT_EQ(rig.last().lineStart[479], 479 * kRowBytes) << "v = 60 is as if no split existed";
}

TEST(VgaRasterSplit, WithOffsetZeroTheLineAfterTheSplitRepeatsItOnScreen) {
  Rig rig(true);
  setMode(0x12);
  crtc(kOffset, 60);
  fillRows(selectorAt(0xA0000));
  cpu::cli();
  splitOnLine139(0);
  const FrameImage& f = rig.nextFrame();
  ASSERT_TRUE(f.hasPixels);
  // Memory row r shows its byte's bits as white (colour 15) and black pixels; line D shows row D
  // above the split and row D - 1 below it.
  for (int line = 0; line < 480; ++line) {
    uint8_t b = static_cast<uint8_t>(line <= 139 ? line : line - 1);
    for (int x = 0; x < 640; x += 7) {
      uint32_t want = (b >> (7 - x % 8)) & 1 ? 0xFFFFFFu : 0u;
      ASSERT_EQ(f.rgb[static_cast<size_t>(line) * 640 + x], want) << "line " << line << " x " << x;
    }
  }
}

// The Start Address is latched at the start of vertical retrace, so one written during the
// retrace (before the next frame's first line) waits a whole frame more.
TEST(VgaRasterSplit, TheStartAddressIsLatchedAtTheStartOfVerticalRetrace) {
  Rig rig(false);
  setMode(0x12);
  waitRetraceStart();
  crtc(0x0C, 0x12);
  crtc(0x0D, 0x34);
  const FrameImage& next = rig.nextFrame();
  EXPECT_EQ(next.lineStart[0], 0u);
  EXPECT_EQ(next.lineStart[100], 100u * 80);
  const FrameImage& after = rig.nextFrame();
  EXPECT_EQ(after.lineStart[0], 0x1234u);
  EXPECT_EQ(after.lineStart[1], 0x1234u + 80);
}

TEST(VgaRasterSplit, LineCompareRestartsTheLinesAfterItAtAddressZero) {
  Rig rig(false);
  setMode(0x12);
  crtc(0x0C, 0x10);  // start address 1000h: the upper part comes from there
  crtc(0x0D, 0x00);
  crtc(0x18, 200);   // Line Compare 200: bits 8 and 9 (07h bit 4, 09h bit 6) cleared
  cpu::out8(vga::kCrtcIndex, 0x07);
  uint8_t overflow = cpu::in8(vga::kCrtcData);
  cpu::out8(vga::kCrtcData, overflow & ~0x10);
  cpu::out8(vga::kCrtcIndex, 0x09);
  uint8_t maxScan = cpu::in8(vga::kCrtcData);
  cpu::out8(vga::kCrtcData, maxScan & ~0x40);
  rig.nextFrame();
  const FrameImage& f = rig.nextFrame();
  EXPECT_EQ(f.lineStart[200], 0x1000u + 200 * 80);
  EXPECT_EQ(f.lineStart[201], 0u);
  EXPECT_EQ(f.lineStart[202], 80u);
  EXPECT_EQ(f.lineStart[479], 278u * 80);
}

TEST(VgaRasterSplit, LineCompareAt479LeavesEveryDisplayedLineAsItWas) {
  Rig rig(false);
  setMode(0x12);
  crtc(kOffset, 60);
  crtc(0x18, 0xDF);  // 1DFh: bit 8 set by read-modify-write of 07h, bit 9 cleared in 09h
  cpu::out8(vga::kCrtcIndex, 0x07);
  uint8_t overflow = cpu::in8(vga::kCrtcData);
  cpu::out8(vga::kCrtcData, overflow | 0x10);
  cpu::out8(vga::kCrtcIndex, 0x09);
  uint8_t maxScan = cpu::in8(vga::kCrtcData);
  cpu::out8(vga::kCrtcData, maxScan & ~0x40);
  rig.nextFrame();
  const FrameImage& f = rig.nextFrame();
  for (uint32_t line = 0; line < 480; ++line) ASSERT_EQ(f.lineStart[line], line * kRowBytes) << "line " << line;
}

TEST(VgaRasterSplit, ProtectionKeepsEverythingOfOverflowButTheLineCompareBit) {
  BareMachine bm;
  setMode(0x12);
  cpu::out8(vga::kCrtcIndex, 0x07);
  cpu::out8(vga::kCrtcData, 0x00);
  EXPECT_EQ(cpu::in8(vga::kCrtcData), 0x2E) << "only bit 4 changed";
  cpu::out8(vga::kCrtcData, 0xD1);
  EXPECT_EQ(cpu::in8(vga::kCrtcData), 0x3E);
  cpu::out8(vga::kCrtcIndex, 0x06);
  cpu::out8(vga::kCrtcData, 0x00);
  EXPECT_EQ(cpu::in8(vga::kCrtcData), 0x0B) << "the vertical total stays protected";
  cpu::out8(vga::kCrtcIndex, 0x09);
  cpu::out8(vga::kCrtcData, 0x00);
  EXPECT_EQ(cpu::in8(vga::kCrtcData), 0x00) << "09h is never protected";
}
}  // namespace
