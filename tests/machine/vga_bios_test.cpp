// The video BIOS (INT 10h): function 00h sets a mode's registers, clears video memory, loads the
// default DAC and, in text mode, the ROM font into plane 2; 02h places the cursor; 0Eh writes a
// character as a teletype in text and graphics modes, scrolling at the bottom.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

#include "machine/ports.h"
#include "tests/machine/vga_probe.h"

namespace {
using namespace vgaprobe;

// The data port sits one above the index port, which holds for the sequencer, graphics controller
// and CRTC. The attribute controller shares one port for both, so it needs readAttribute. The
// chosen index stays selected afterwards.
uint8_t readIndexed(uint16_t indexPort, uint8_t index) {
  cpu::out8(indexPort, index);
  return cpu::in8(static_cast<uint16_t>(indexPort + 1));
}
// Reading Input Status 1 makes the next attribute write count as an index, and the second read
// leaves the port in that state for whoever writes next. Bit 5 (0x20) has to go with the index, or
// the palette is cut off from the display and the screen blanks.
uint8_t readAttribute(uint8_t index) {
  cpu::in8(vga::kInputStatus1);
  cpu::out8(vga::kAttributeController, static_cast<uint8_t>(0x20 | index));
  uint8_t v = cpu::in8(vga::kAttributeDataRead);
  cpu::in8(vga::kInputStatus1);
  return v;
}
std::array<uint8_t, 3> readDac(uint8_t index) {
  cpu::out8(vga::kDacReadIndex, index);
  std::array<uint8_t, 3> c{};
  for (auto& v : c) v = cpu::in8(vga::kDacData);
  return c;
}
// The character goes through uint8_t first, because a negative char would sign-extend and
// overwrite the function number in AH. BL = 7 is the colour that graphics modes draw in.
void teletype(const std::string& text) {
  for (char ch : text) {
    extender::RealRegs r;
    r.ax = static_cast<uint16_t>(0x0E00 | static_cast<uint8_t>(ch));
    r.bx = 0x0007;
    extender::realModeInterrupt(0x10, r);
  }
}
// DH takes the row and DL the column, so row 3, column 78 gives DX = 034Eh.
void setCursor(uint8_t row, uint8_t col) {
  extender::RealRegs r;
  r.ax = 0x0200;
  r.dx = static_cast<uint16_t>((row << 8) | col);
  extender::realModeInterrupt(0x10, r);
}
// Characters lie at the even offsets of plane 0, so row 24 starts at 24 * 80 * 2 = 3840. The row
// stride stays 80 cells; columns only limits how many are returned.
std::string textRow(Machine& m, int row, int columns) {
  std::string s;
  for (int c = 0; c < columns; ++c) s.push_back(static_cast<char>(m.vga().plane(0, static_cast<uint16_t>((row * 80 + c) * 2))));
  return s;
}

// The height counts scan lines, which is why mode 13h, with 200 rows of pixels each shown twice,
// expects 400.
struct ModeRegisters {
  uint8_t mode, misc, clockingMode, memoryMode, graphicsMode, graphicsMisc, offset, crtcMode, attrMode;
  int width, height;
};
// What a program reads back after INT 10h AX=00xxh (docs/hardware.md section 1.2, section 3.7).
const ModeRegisters kModes[] = {
    {0x03, 0x67, 0x00, 0x02, 0x10, 0x0E, 0x28, 0xA3, 0x0C, 720, 400},
    {0x12, 0xE3, 0x01, 0x06, 0x00, 0x05, 0x28, 0xE3, 0x01, 640, 480},
    {0x13, 0x63, 0x01, 0x0E, 0x40, 0x05, 0x28, 0xA3, 0x41, 320, 400},
};

TEST(VgaBiosSetMode, ProgramsTheModesRegistersAndItsFrame) {
  for (const ModeRegisters& c : kModes) {
    SCOPED_TRACE(testing::Message() << "mode " << std::hex << int(c.mode));
    Rig rig(false);
    setMode(c.mode == 0x03 ? 0x12 : 0x03);  // from another mode
    setMode(c.mode);
    EXPECT_EQ(rig.machine().vga().mode(), c.mode);
    EXPECT_EQ(cpu::in8(vga::kMiscOutputRead), c.misc);
    EXPECT_EQ(readIndexed(vga::kSequencerIndex, vga::seq::kClockingMode), c.clockingMode);
    // Text mode opens only planes 0 and 1 to the CPU, for characters and attributes, which keeps
    // ordinary writes off the font in plane 2.
    EXPECT_EQ(readIndexed(vga::kSequencerIndex, vga::seq::kMapMask), c.mode == 0x03 ? 0x03 : 0x0F) << "Map Mask";
    EXPECT_EQ(readIndexed(vga::kSequencerIndex, vga::seq::kMemoryMode), c.memoryMode);
    EXPECT_EQ(readIndexed(vga::kGraphicsIndex, vga::gc::kMode), c.graphicsMode);
    EXPECT_EQ(readIndexed(vga::kGraphicsIndex, vga::gc::kMiscellaneous), c.graphicsMisc);
    EXPECT_EQ(readIndexed(vga::kGraphicsIndex, vga::gc::kBitMask), 0xFF) << "Bit Mask";
    EXPECT_EQ(readIndexed(vga::kCrtcIndex, vga::crtc::kOffset), c.offset);
    EXPECT_EQ(readIndexed(vga::kCrtcIndex, vga::crtc::kModeControl), c.crtcMode);
    EXPECT_EQ(readIndexed(vga::kCrtcIndex, vga::crtc::kLineCompare), 0xFF) << "Line Compare 3FFh: no split";
    EXPECT_EQ(readIndexed(vga::kCrtcIndex, vga::crtc::kVerticalRetraceEnd) & 0x80, 0x80) << "CRTC 00h-07h protected";
    EXPECT_EQ(readAttribute(0x10), c.attrMode);
    EXPECT_EQ(readAttribute(0x06), c.mode == 0x13 ? 0x06 : 0x14) << "colour 6 is brown in the 16-colour modes";
    EXPECT_EQ(cpu::in8(vga::kDacPixelMask), 0xFF) << "PEL mask";
    rig.nextFrame();
    rig.nextFrame();  // the first whole frame in the new mode
    EXPECT_EQ(rig.last().width, c.width);
    EXPECT_EQ(rig.last().height, c.height);
    EXPECT_EQ(rig.last().text, c.mode == 0x03);
  }
}

TEST(VgaBiosSetMode, ClearsVideoMemoryUnlessBitSevenAsksToKeepIt) {
  BareMachine bm;
  setMode(0x12);
  uint16_t sel = selectorAt(0xA0000);
  extender::write8(sel, 1234, 0x5A);
  // 92h is mode 12h with bit 7 set; the mode read back no longer carries that bit.
  setMode(0x92);
  EXPECT_EQ(bm.machine.vga().plane(0, 1234), 0x5A);
  EXPECT_EQ(bm.machine.vga().mode(), 0x12);
  setMode(0x12);
  for (int p = 0; p < 4; ++p) EXPECT_EQ(bm.machine.vga().plane(p, 1234), 0) << p;
  setMode(0x03);
  // The last cell is 24 * 80 + 79 = 1999, at byte 3998; its attribute has the same offset in plane
  // 1.
  EXPECT_EQ(bm.machine.vga().plane(0, 3998), 0x20) << "every cell a space";
  EXPECT_EQ(bm.machine.vga().plane(1, 3998), 0x07) << "in light grey on black";
}

TEST(VgaBiosSetMode, LoadsTheRomFontIntoPlaneTwoInTextMode) {
  std::array<uint8_t, 4096> font{};
  for (size_t i = 0; i < font.size(); ++i) font[i] = static_cast<uint8_t>(i * 7 + 1);
  MachineConfig config;
  config.romFont8x16 = font.data();
  BareMachine bm(config);
  setMode(0x12);
  setMode(0x03);
  // Each glyph has a 32-byte slot in plane 2 but only 16 bytes in the ROM, and the rest must be
  // zero. Glyph 41h is read from font byte 1040 and lands at 2080.
  for (int g : {0x00, 0x41, 0xFF})
    for (int r = 0; r < 32; ++r)
      ASSERT_EQ(bm.machine.vga().plane(2, static_cast<uint16_t>(g * 32 + r)), r < 16 ? font[g * 16 + r] : 0)
          << "glyph " << g << " row " << r;
}

// Bits 0-2 of the entry number add 2Ah to blue, green and red, and bits 3-5 add 15h in the same
// order. Entry 14h has bits 2 and 4 set: red 2Ah, green 15h.
TEST(VgaBiosSetMode, LoadsTheEgaColoursForTheSixteenColourModes) {
  BareMachine bm;
  setMode(0x12);
  EXPECT_EQ(readDac(0x00), (std::array<uint8_t, 3>{0x00, 0x00, 0x00}));
  EXPECT_EQ(readDac(0x14), (std::array<uint8_t, 3>{0x2A, 0x15, 0x00})) << "brown";
  EXPECT_EQ(readDac(0x07), (std::array<uint8_t, 3>{0x2A, 0x2A, 0x2A}));
  EXPECT_EQ(readDac(0x38), (std::array<uint8_t, 3>{0x15, 0x15, 0x15})) << "dark grey";
  EXPECT_EQ(readDac(0x3E), (std::array<uint8_t, 3>{0x3F, 0x3F, 0x15})) << "yellow";
  EXPECT_EQ(readDac(0x3F), (std::array<uint8_t, 3>{0x3F, 0x3F, 0x3F}));
  EXPECT_EQ(readDac(0x40), (std::array<uint8_t, 3>{0x00, 0x00, 0x00}));
}

TEST(VgaBiosSetMode, AModeThisBiosDoesNotOfferChangesNothing) {
  BareMachine bm;
  setMode(0x12);
  uint16_t sel = selectorAt(0xA0000);
  extender::write8(sel, 7, 0x77);
  setMode(0x05);
  EXPECT_EQ(bm.machine.vga().mode(), 0x12);
  EXPECT_EQ(cpu::in8(vga::kMiscOutputRead), 0xE3);
  EXPECT_EQ(bm.machine.vga().plane(0, 7), 0x77);
}

TEST(VgaBiosTeletype, TextModeWritesAtTheCursorAndScrollsAtTheBottom) {
  BareMachine bm;
  setMode(0x03);
  teletype("Hi\r\n");
  EXPECT_EQ(textRow(bm.machine, 0, 3), "Hi ");
  // The CRTC holds the cursor as a cell number, not a byte offset, so the start of row 1 is 80.
  EXPECT_EQ((bm.machine.vga().crtc(0x0E) << 8) | bm.machine.vga().crtc(0x0F), 80) << "the cursor follows";
  setMode(0x03);
  // Of 26 lines on 25 rows, only the line feed after L24 scrolls. L25 gets none, so exactly one
  // row, L00, is lost.
  for (int n = 0; n < 26; ++n) {
    char line[8];
    std::snprintf(line, sizeof line, "L%02d", n);
    teletype(line);
    if (n < 25) teletype("\r\n");
  }
  EXPECT_EQ(textRow(bm.machine, 0, 4), "L01 ");
  EXPECT_EQ(textRow(bm.machine, 23, 4), "L24 ");
  EXPECT_EQ(textRow(bm.machine, 24, 4), "L25 ");
  EXPECT_EQ(bm.machine.vga().plane(1, 24 * 160 + 100), 0x07) << "the new row is blank in the cursor's attribute";
  // The cursor stands at column 3; two backspaces move it to column 1 without erasing, and X
  // replaces only the 2.
  teletype("\b\bX");
  EXPECT_EQ(textRow(bm.machine, 24, 4), "LX5 ");
}

TEST(VgaBiosTeletype, TheTextWrapsAtTheEightiethColumn) {
  BareMachine bm;
  setMode(0x03);
  setCursor(3, 78);
  teletype("abc");
  EXPECT_EQ(textRow(bm.machine, 3, 80).substr(78), "ab");
  EXPECT_EQ(textRow(bm.machine, 4, 2), "c ");
}

TEST(VgaBiosTeletype, GraphicsModesDrawTheGlyphInTheColourOnTheBiossRows) {
  std::array<uint8_t, 4096> font{};
  // One pixel per row, moving right, shows up a glyph row drawn on the wrong line.
  for (int r = 0; r < 16; ++r) font['A' * 16 + r] = static_cast<uint8_t>(0x80 >> (r % 8));
  MachineConfig config;
  config.romFont8x16 = font.data();
  BareMachine bm(config);
  setMode(0x12);
  setCursor(1, 2);
  teletype("A");  // colour 7: planes 0-2
  for (int y = 0; y < 16; ++y) {
    uint16_t at = static_cast<uint16_t>((16 + y) * 80 + 2);
    for (int p = 0; p < 4; ++p) ASSERT_EQ(bm.machine.vga().plane(p, at), p < 3 ? font['A' * 16 + y] : 0) << y << p;
  }
  setCursor(1, 2);
  // The first row already holds 80h in planes 0-2. XOR with 0Eh (planes 1-3) leaves plane 0 alone,
  // clears plane 1 and sets plane 3.
  bm.machine.vga().biosTeletype('A', 0x8E, bm.machine.now());  // colour 0Eh, XORed onto the screen
  uint16_t at = 16 * 80 + 2;
  EXPECT_EQ(bm.machine.vga().plane(0, at), 0x80);
  EXPECT_EQ(bm.machine.vga().plane(1, at), 0x00);
  EXPECT_EQ(bm.machine.vga().plane(3, at), 0x80);

  // No cursor call follows, so the glyph appears at the top left only if setting the mode homes
  // the cursor.
  setMode(0x13);
  teletype("A");
  for (int y = 0; y < 8; ++y) {  // an 8x8 cell: each even row of the 8x16 glyph
    uint8_t bits = font['A' * 16 + 2 * y];
    for (int x = 0; x < 8; ++x) {
      // Chained addressing takes the plane from the low two address bits and clears them in the
      // offset: x = 5, y = 1 is address 325, plane 1, offset 324.
      uint32_t a = static_cast<uint32_t>(y * 320 + x);
      ASSERT_EQ(bm.machine.vga().plane(static_cast<int>(a & 3), static_cast<uint16_t>(a & ~3u)),
                (bits & (0x80 >> x)) ? 7 : 0)
          << x << "," << y;
    }
  }
}
}  // namespace
