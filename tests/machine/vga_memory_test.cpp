// Video memory as a program sees it through the graphics controller: the four planes and their
// latches, write modes 0-3 with Bit Mask, Map Mask, Set/Reset and the logical functions, read
// modes 0 and 1, the 16-bit access rule, and the chained (13h) and odd/even (03h) addressing.
#include <gtest/gtest.h>

#include <array>

#include "machine/ports.h"
#include "tests/machine/vga_probe.h"

namespace {
using namespace vgaprobe;
using Planes = std::array<uint8_t, 4>;

constexpr uint32_t kLatchSource = 100;  // the byte read to load the latches
constexpr uint32_t kTarget = 200;       // the byte written

// Puts one byte into each plane at `offset`, in write mode 0 through Map Mask.
void putPlanes(uint16_t sel, uint32_t offset, Planes v) {
  graphics(0x05, 0x00);
  graphics(0x08, 0xFF);
  graphics(0x01, 0x00);
  graphics(0x03, 0x00);
  for (int p = 0; p < 4; ++p) {
    sequencer(0x02, static_cast<uint8_t>(1 << p));
    extender::write8(sel, offset, v[p]);
  }
  sequencer(0x02, 0x0F);
}
Planes planesAt(Machine& m, uint32_t offset) {
  Planes v;
  for (int p = 0; p < 4; ++p) v[p] = m.vga().plane(p, static_cast<uint16_t>(offset));
  return v;
}

struct WriteCase {
  const char* name;
  uint8_t mode;        // Graphics 05h
  uint8_t setReset;    // Graphics 00h
  uint8_t enableSr;    // Graphics 01h
  uint8_t rotateFn;    // Graphics 03h
  uint8_t bitMask;     // Graphics 08h
  uint8_t mapMask;     // Sequencer 02h
  uint8_t cpuByte;
  Planes expected;
};
// Latches {CCh, 0Fh, 55h, 00h} from another address; the target held {11h, 22h, 33h, 44h}.
const WriteCase kWriteCases[] = {
    {"mode 0 replaces every plane", 0x00, 0x00, 0x0, 0x00, 0xFF, 0xF, 0x3C, {0x3C, 0x3C, 0x3C, 0x3C}},
    {"mode 0 takes masked bits from the latches", 0x00, 0x00, 0x0, 0x00, 0x0F, 0xF, 0x3C, {0xCC, 0x0C, 0x5C, 0x0C}},
    {"mode 0 set/reset where enabled", 0x00, 0x05, 0x3, 0x00, 0xFF, 0xF, 0x3C, {0xFF, 0x00, 0x3C, 0x3C}},
    {"mode 0 rotates the CPU byte", 0x00, 0x00, 0x0, 0x04, 0xFF, 0xF, 0x3C, {0xC3, 0xC3, 0xC3, 0xC3}},
    {"mode 0 AND with the latches", 0x00, 0x00, 0x0, 0x08, 0xFF, 0xF, 0x3C, {0x0C, 0x0C, 0x14, 0x00}},
    {"mode 0 OR with the latches", 0x00, 0x00, 0x0, 0x10, 0xFF, 0xF, 0x3C, {0xFC, 0x3F, 0x7D, 0x3C}},
    {"mode 0 XOR with the latches", 0x00, 0x00, 0x0, 0x18, 0xFF, 0xF, 0x3C, {0xF0, 0x33, 0x69, 0x3C}},
    {"Map Mask keeps memory in planes it leaves out", 0x00, 0x00, 0x0, 0x00, 0xFF, 0x5, 0x3C, {0x3C, 0x22, 0x3C, 0x44}},
    {"mode 1 copies the latches, ignoring byte and mask", 0x01, 0x0F, 0xF, 0x18, 0x0F, 0xF, 0xFF, {0xCC, 0x0F, 0x55, 0x00}},
    {"mode 2 expands the colour under the mask", 0x02, 0x00, 0x0, 0x00, 0xF0, 0xF, 0x06, {0x0C, 0xFF, 0xF5, 0x00}},
    {"mode 2 XOR with the latches", 0x02, 0x00, 0x0, 0x18, 0xFF, 0xF, 0x05, {0x33, 0x0F, 0xAA, 0x00}},
    {"mode 2 ignores the rotate count and Set/Reset", 0x02, 0x0F, 0xF, 0x07, 0xF0, 0xF, 0x06, {0x0C, 0xFF, 0xF5, 0x00}},
    {"mode 3 masks set/reset by the rotated byte", 0x03, 0x0A, 0x0, 0x00, 0xF0, 0xF, 0x3C, {0xCC, 0x3F, 0x45, 0x30}},
    {"mode 3 ignores Enable Set/Reset", 0x03, 0x0A, 0xF, 0x00, 0xF0, 0xF, 0x3C, {0xCC, 0x3F, 0x45, 0x30}},
    {"mode 3 rotates the byte before it masks", 0x03, 0x0A, 0x0, 0x04, 0xF0, 0xF, 0x3C, {0x0C, 0xCF, 0x15, 0xC0}},
    {"mode 3 rotated, XOR with the latches", 0x03, 0x0A, 0x0, 0x1C, 0xF0, 0xF, 0x3C, {0xCC, 0xCF, 0x55, 0xC0}},
};

TEST(VgaWriteModes, EachModeCombinesTheByteTheLatchesAndTheRegistersPerPlane) {
  for (const WriteCase& c : kWriteCases) {
    SCOPED_TRACE(c.name);
    BareMachine bm;
    setMode(0x12);
    uint16_t sel = selectorAt(0xA0000);
    putPlanes(sel, kLatchSource, {0xCC, 0x0F, 0x55, 0x00});
    putPlanes(sel, kTarget, {0x11, 0x22, 0x33, 0x44});
    extender::read8(sel, kLatchSource);  // loads the latches; they survive the register writes below
    graphics(0x05, c.mode);
    graphics(0x00, c.setReset);
    graphics(0x01, c.enableSr);
    graphics(0x03, c.rotateFn);
    graphics(0x08, c.bitMask);
    sequencer(0x02, c.mapMask);
    extender::write8(sel, kTarget, c.cpuByte);
    EXPECT_EQ(planesAt(bm.machine, kTarget), c.expected);
    EXPECT_EQ(planesAt(bm.machine, kLatchSource), (Planes{0xCC, 0x0F, 0x55, 0x00})) << "writes never touch the source";
  }
}

TEST(VgaWriteModes, WritesLeaveTheLatchesAsTheLastReadLoadedThem) {
  BareMachine bm;
  setMode(0x12);
  uint16_t sel = selectorAt(0xA0000);
  putPlanes(sel, 10, {1, 2, 3, 4});
  extender::read8(sel, 10);
  graphics(0x05, 0x02);
  for (uint32_t x = 20; x < 30; ++x) extender::write8(sel, x, 0x0F);
  for (int p = 0; p < 4; ++p) EXPECT_EQ(bm.machine.vga().latch(p), p + 1);
}

TEST(VgaReadModes, ModeZeroReadsTheMapSelectedAndModeOneComparesColours) {
  BareMachine bm;
  setMode(0x12);
  uint16_t sel = selectorAt(0xA0000);
  putPlanes(sel, 300, {0xF0, 0xCC, 0xAA, 0x00});
  struct Case {
    uint8_t mode, readMap, compare, dontCare, expected;
  };
  const Case cases[] = {
      {0x00, 2, 0x0, 0xF, 0xAA},  // read mode 0: plane 2
      {0x00, 1, 0x0, 0xF, 0xCC},
      {0x08, 0, 0x5, 0xF, 0x20},  // colour 0101b in all four planes: only bit 5
      {0x08, 0, 0x5, 0x5, 0xA0},  // planes 1 and 3 don't care: bits 7 and 5
      {0x08, 0, 0x0, 0x0, 0xFF},  // nothing cared about: every pixel matches
  };
  for (const Case& c : cases) {
    graphics(0x05, c.mode);
    graphics(0x04, c.readMap);
    graphics(0x02, c.compare);
    graphics(0x07, c.dontCare);
    EXPECT_EQ(extender::read8(sel, 300), c.expected) << "mode " << int(c.mode) << " compare " << int(c.compare);
    for (int p = 0; p < 4; ++p) EXPECT_EQ(bm.machine.vga().latch(p), (Planes{0xF0, 0xCC, 0xAA, 0x00})[p]);
  }
}

// A word read loads the latches from A, then A+1; a word write then uses A+1's latches for
// both of its bytes.
TEST(VgaWordAccess, AWordWriteUsesTheLatchesOfTheWordReadsHighByteForBothBytes) {
  BareMachine bm;
  setMode(0x12);
  uint16_t sel = selectorAt(0xA0000);
  putPlanes(sel, 400, {0x00, 0x00, 0x00, 0x00});
  putPlanes(sel, 401, {0x12, 0x34, 0x56, 0x78});
  EXPECT_EQ(extender::read16(sel, 400), 0x1200) << "read map 0 of both bytes, low byte first";
  for (int p = 0; p < 4; ++p) EXPECT_EQ(bm.machine.vga().latch(p), (Planes{0x12, 0x34, 0x56, 0x78})[p]);

  graphics(0x05, 0x01);  // write mode 1: a word copy gives A+1's planes to both bytes
  extender::write16(sel, 500, 0xFFFF);
  EXPECT_EQ(planesAt(bm.machine, 500), (Planes{0x12, 0x34, 0x56, 0x78}));
  EXPECT_EQ(planesAt(bm.machine, 501), (Planes{0x12, 0x34, 0x56, 0x78}));

  graphics(0x05, 0x02);  // write mode 2, masked: the low byte's unmasked bits come from A+1 too
  graphics(0x08, 0x0F);
  extender::write16(sel, 600, 0x0000);
  EXPECT_EQ(planesAt(bm.machine, 600), (Planes{0x10, 0x30, 0x50, 0x70}));
  EXPECT_EQ(planesAt(bm.machine, 601), (Planes{0x10, 0x30, 0x50, 0x70}));
}

TEST(VgaAddressing, ChainFourPutsTheLowTwoAddressBitsOnThePlane) {
  BareMachine bm;
  setMode(0x13);
  uint16_t sel = selectorAt(0xA0000);
  for (uint32_t a = 320; a < 324; ++a) extender::write8(sel, a, static_cast<uint8_t>(0x40 + a));
  extender::write8(sel, 63999, 0x99);
  for (int p = 0; p < 4; ++p) EXPECT_EQ(bm.machine.vga().plane(p, 320), static_cast<uint8_t>(0x40 + 320 + p)) << "plane " << p;
  EXPECT_EQ(bm.machine.vga().plane(3, 63996), 0x99);
  EXPECT_EQ(bm.machine.vga().plane(0, 321), 0) << "a plane's other bytes stay untouched";
  for (uint32_t a = 320; a < 324; ++a) EXPECT_EQ(extender::read8(sel, a), static_cast<uint8_t>(0x40 + a));
}

TEST(VgaAddressing, TextModeSendsEvenAddressesToPlaneZeroAndOddOnesToPlaneOne) {
  BareMachine bm;
  setMode(0x03);
  uint16_t sel = selectorAt(0xB8000);
  extender::write8(sel, 162, 'Q');
  extender::write8(sel, 163, 0x4E);
  EXPECT_EQ(bm.machine.vga().plane(0, 162), 'Q');
  EXPECT_EQ(bm.machine.vga().plane(1, 162), 0x4E);
  EXPECT_EQ(extender::read8(sel, 162), 'Q');
  EXPECT_EQ(extender::read8(sel, 163), 0x4E);
  EXPECT_EQ(extender::read16(sel, 162), 0x4E00 | 'Q');
}

TEST(VgaAddressing, OnlyTheWindowTheGraphicsControllerMapsAnswers) {
  BareMachine bm;
  setMode(0x12);  // A0000h, 64 KB
  uint16_t text = selectorAt(0xB8000);
  extender::write8(text, 0, 0x55);
  EXPECT_EQ(extender::read8(text, 0), 0xFF);
  EXPECT_EQ(bm.machine.vga().plane(0, 0), 0) << "nothing reached the planes";
  setMode(0x03);  // B8000h, 32 KB
  uint16_t graphicsWindow = selectorAt(0xA0000);
  extender::write8(graphicsWindow, 0, 0x55);
  EXPECT_EQ(extender::read8(graphicsWindow, 0), 0xFF);
  cpu::out8(vga::kMiscOutputWrite, 0x65);  // Misc bit 1 clear: the CPU cannot reach video memory at all
  extender::write8(text, 0, 'Z');
  EXPECT_EQ(extender::read8(text, 0), 0xFF);
  EXPECT_EQ(bm.machine.vga().plane(0, 0), 0x20);
}
}  // namespace
