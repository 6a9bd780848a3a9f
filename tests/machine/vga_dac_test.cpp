// The DAC through its ports, at its corners: components keep their low six bits, reads step
// through red, green, blue and on to the next entry, and the index wraps from 255 to 0 both ways.
#include <gtest/gtest.h>

#include <array>

#include "machine/ports.h"
#include "tests/machine/vga_probe.h"

namespace {
using namespace vgaprobe;
using Rgb = std::array<uint8_t, 3>;

uint32_t pixel(const FrameImage& f, int x, int y) { return f.rgb[static_cast<size_t>(y) * f.width + x]; }

Rgb readEntry(uint8_t index) {
  cpu::out8(vga::kDacReadIndex, index);
  Rgb v;
  for (uint8_t& c : v) c = cpu::in8(vga::kDacData);
  return v;
}
}  // namespace

TEST(VgaDac, AComponentKeepsItsLowSixBitsOnScreenAndReadBack) {
  struct Case {
    uint8_t written, kept;
  };
  const Case cases[] = {{0x00, 0}, {0x3F, 63}, {0x40, 0}, {0x7F, 63}, {0x81, 1}, {0xC0, 0}, {0xFF, 63}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.written));
    Rig rig;
    setMode(0x12);
    dac(0x00, c.written, static_cast<uint8_t>(c.written ^ 0x80), 0x2A);  // colour 0 is DAC entry 0
    uint8_t green = static_cast<uint8_t>((c.written ^ 0x80) & 0x3F);
    EXPECT_EQ(rig.machine().vga().dac(0x00), (Rgb{c.kept, green, 0x2A}));
    EXPECT_EQ(readEntry(0x00), (Rgb{c.kept, green, 0x2A}));
    rig.nextFrame();
    EXPECT_EQ(pixel(rig.nextFrame(), 10, 200), rgb(c.kept, green, 0x2A));
  }
}

TEST(VgaDac, ReadsStepThroughTheComponentsAndOnToTheNextEntries) {
  BareMachine bm;
  setMode(0x12);
  cpu::out8(vga::kDacWriteIndex, 0x20);
  for (uint8_t v = 1; v <= 9; ++v) cpu::out8(vga::kDacData, v);  // entries 20h-22h from one index write
  EXPECT_EQ(cpu::in8(vga::kDacWriteIndex), 0x23) << "the write index moved on after each blue";
  EXPECT_EQ(cpu::in8(vga::kDacReadIndex), 0x00) << "set for writing";
  cpu::out8(vga::kDacReadIndex, 0x20);
  EXPECT_EQ(cpu::in8(vga::kDacReadIndex), 0x03) << "set for reading";
  for (uint8_t v = 1; v <= 9; ++v) EXPECT_EQ(cpu::in8(vga::kDacData), v) << "read " << static_cast<int>(v);
  // A new index, for reading or writing, starts again at red.
  cpu::out8(vga::kDacWriteIndex, 0x30);
  cpu::out8(vga::kDacData, 50);
  cpu::out8(vga::kDacWriteIndex, 0x30);
  cpu::out8(vga::kDacData, 11);
  cpu::out8(vga::kDacData, 12);
  cpu::out8(vga::kDacData, 13);
  EXPECT_EQ(bm.machine.vga().dac(0x30), (Rgb{11, 12, 13}));
  cpu::out8(vga::kDacReadIndex, 0x30);
  cpu::in8(vga::kDacData);
  EXPECT_EQ(readEntry(0x30), (Rgb{11, 12, 13}));
}

TEST(VgaDac, TheIndexWrapsFrom255To0ForWritesAndReads) {
  BareMachine bm;
  setMode(0x12);
  cpu::out8(vga::kDacWriteIndex, 0xFF);
  for (uint8_t v : {1, 2, 3, 4, 5, 6}) cpu::out8(vga::kDacData, v);
  EXPECT_EQ(bm.machine.vga().dac(0xFF), (Rgb{1, 2, 3}));
  EXPECT_EQ(bm.machine.vga().dac(0x00), (Rgb{4, 5, 6}));
  EXPECT_EQ(cpu::in8(vga::kDacWriteIndex), 0x01);
  cpu::out8(vga::kDacReadIndex, 0xFF);
  for (uint8_t v : {1, 2, 3, 4, 5, 6}) EXPECT_EQ(cpu::in8(vga::kDacData), v);
}
