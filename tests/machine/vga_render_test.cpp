// What a finished frame shows: mode-12h pixels from the planes through the attribute palette and
// the DAC, a DAC change seen from the beam's position on, mode-13h chained pixels on two scan lines
// each with the BIOS's 256-colour palette, and text mode's 9-dot cells with the line-graphics
// rule, blink and the hardware cursor.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "machine/ports.h"
#include "tests/machine/vga_probe.h"

namespace {
using namespace vgaprobe;

uint32_t pixel(const FrameImage& f, int x, int y) { return f.rgb[static_cast<size_t>(y) * f.width + x]; }
// The four planes' bytes at a plane offset, plane 0 in the low byte.
uint32_t planesAt(Machine& m, uint32_t offset) {
  uint32_t v = 0;
  for (int p = 0; p < 4; ++p) v |= static_cast<uint32_t>(m.vga().plane(p, static_cast<uint16_t>(offset))) << (8 * p);
  return v;
}

TEST(VgaPlanarFrame, PixelsComeFromThePlanesThroughThePaletteRegistersAndTheDac) {
  Rig rig;
  setMode(0x12);
  dac(0x14, 10, 20, 30);  // colour 6's DAC entry (palette register 06h = 14h)
  dac(0x39, 63, 0, 31);   // colour 9's (39h)
  dac(0x01, 0, 40, 0);    // colour 1's
  uint16_t sel = selectorAt(0xA0000);
  uint32_t at = 10 * 80 + 5;  // row 10, pixels 40-47
  graphics(0x05, 0x02);
  graphics(0x08, 0xF0);
  extender::read8(sel, at);
  extender::write8(sel, at, 6);
  graphics(0x08, 0x0F);
  extender::read8(sel, at);
  extender::write8(sel, at, 9);
  EXPECT_EQ(planesAt(rig.machine(), at), 0x0FF0F00Fu) << "planes 0-3: 0Fh F0h F0h 0Fh";
  const FrameImage& f = rig.nextFrame();
  ASSERT_EQ(f.width, 640);
  ASSERT_EQ(f.height, 480);
  for (int x = 40; x < 44; ++x) EXPECT_EQ(pixel(f, x, 10), rgb(10, 20, 30)) << x;
  for (int x = 44; x < 48; ++x) EXPECT_EQ(pixel(f, x, 10), rgb(63, 0, 31)) << x;
  EXPECT_EQ(pixel(f, 39, 10), 0u);
  EXPECT_EQ(pixel(f, 44, 11), 0u);
  // Colour Plane Enable 07h: colour 9 shows as colour 1.
  cpu::in8(vga::kInputStatus1);
  cpu::out8(vga::kAttributeController, 0x32);
  cpu::out8(vga::kAttributeController, 0x07);
  rig.nextFrame();
  EXPECT_EQ(pixel(rig.last(), 44, 10), rgb(0, 40, 0));
}

TEST(VgaPlanarFrame, ADacChangeShowsFromTheBeamPositionOn) {
  Rig rig;
  setMode(0x12);
  waitRetraceStart();
  for (int i = 0; i < 200; ++i) waitLineEnd();
  while (status() & kDisplayDisabled) {  // line 200 begins
  }
  for (int i = 0; i < 10; ++i) cpu::in8(0x61);  // some 10 us into it
  dac(0x00, 63, 63, 63);
  const FrameImage& f = rig.nextFrame();
  const uint32_t white = 0xFFFFFF;
  EXPECT_EQ(pixel(f, 320, 199), 0u);
  EXPECT_EQ(pixel(f, 0, 201), white);
  EXPECT_EQ(pixel(f, 0, 200), 0u) << "the start of the line was drawn before the write";
  EXPECT_EQ(pixel(f, 639, 200), white) << "its end after it";
  int changes = 0;
  for (int x = 1; x < 640; ++x) changes += pixel(f, x, 200) != pixel(f, x - 1, 200);
  EXPECT_EQ(changes, 1);
}

TEST(VgaPlanarFrame, ThePaletteRegistersTakeWritesOnlyWhileTheScreenIsBlanked) {
  Rig rig;
  setMode(0x12);
  dac(0x11, 0, 0, 63);          // the overscan colour's DAC entry
  cpu::in8(vga::kInputStatus1);
  cpu::out8(vga::kAttributeController, 0x11);       // Overscan, with PAS cleared: the screen shows the overscan colour
  cpu::out8(vga::kAttributeController, 0x11);
  cpu::out8(vga::kAttributeController, 0x00);       // palette register 0 := 3Fh while blanked
  cpu::out8(vga::kAttributeController, 0x3F);
  const FrameImage& blanked = rig.nextFrame();
  EXPECT_EQ(pixel(blanked, 100, 300), rgb(0, 0, 63));
  cpu::out8(vga::kAttributeController, 0x20);       // index 00h with PAS set again
  cpu::out8(vga::kAttributeController, 0x01);       // ignored: the palette is in use
  EXPECT_EQ(rig.machine().vga().attribute(0x00), 0x3F);
  rig.nextFrame();
  const FrameImage& shown = rig.nextFrame();
  EXPECT_EQ(pixel(shown, 100, 300), 0xFFFFFFu) << "colour 0 through palette register 3Fh";
}

TEST(VgaPlanarFrame, ADacEntryChangesOnlyAtItsBlueWrite) {
  Rig rig;
  setMode(0x12);
  cpu::out8(vga::kDacWriteIndex, 0x00);
  cpu::out8(vga::kDacData, 63);
  cpu::out8(vga::kDacData, 63);
  rig.nextFrame();
  EXPECT_EQ(pixel(rig.nextFrame(), 5, 5), 0u) << "red and green are held back";
  cpu::out8(vga::kDacData, 0);
  rig.nextFrame();
  EXPECT_EQ(pixel(rig.nextFrame(), 5, 5), rgb(63, 63, 0));
  EXPECT_EQ(cpu::in8(vga::kDacWriteIndex), 0x01) << "the index moved on to the next entry";
}

// Every plane byte of the screen and every colour random: a frame drawn eight pixels at a time
// (where the host has the instructions) and the same memory drawn by the plain loop.
TEST(VgaPlanarFrame, TheVectorLoopGivesThePlainLoopsPixels) {
  Rig rig;
  setMode(0x12);
  uint32_t seed = 12345;
  auto next = [&] { return static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 16); };
  // The DAC entries the mode's palette registers name, each a random colour.
  const uint8_t entries[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                               0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
  for (uint8_t e : entries) dac(e, next() & 63, next() & 63, next() & 63);
  uint16_t sel = selectorAt(0xA0000);
  for (int p = 0; p < 4; ++p) {
    sequencer(0x02, static_cast<uint8_t>(1 << p));  // Map Mask: one plane at a time
    for (uint32_t a = 0; a < 80 * 480; ++a) extender::write8(sel, a, next());
  }
  sequencer(0x02, 0x0F);
  rig.nextFrame();
  std::vector<uint32_t> vector = rig.nextFrame().rgb;
  Vga::usePlainPixelLoop(true);
  uint8_t keep = rig.machine().vga().plane(0, 0);  // a write, so that no line is taken from before
  sequencer(0x02, 0x01);
  extender::write8(sel, 0, static_cast<uint8_t>(keep ^ 1));
  extender::write8(sel, 0, keep);
  sequencer(0x02, 0x0F);
  rig.nextFrame();
  std::vector<uint32_t> plain = rig.nextFrame().rgb;
  Vga::usePlainPixelLoop(false);
  ASSERT_EQ(vector.size(), 640u * 480);
  EXPECT_GT(std::count_if(plain.begin(), plain.end(), [&](uint32_t v) { return v != plain[0]; }), 250000)
      << "most pixels differ from the first";
  EXPECT_TRUE(vector == plain) << "the first difference at pixel "
                               << (std::mismatch(vector.begin(), vector.end(), plain.begin()).first - vector.begin());
}

TEST(VgaChainedFrame, EachMemoryRowShowsOnTwoScanLinesInTheBiosPalette) {
  Rig rig;
  setMode(0x13);
  uint16_t sel = selectorAt(0xA0000);
  extender::write8(sel, 3 * 320 + 5, 0x28);  // pixel (5, 3): the BIOS palette's red
  extender::write8(sel, 199 * 320 + 319, 0x0F);
  const FrameImage& f = rig.nextFrame();
  ASSERT_EQ(f.width, 320);
  ASSERT_EQ(f.height, 400);
  EXPECT_EQ(pixel(f, 5, 6), rgb(0x3F, 0, 0));
  EXPECT_EQ(pixel(f, 5, 7), rgb(0x3F, 0, 0));
  EXPECT_EQ(pixel(f, 5, 5), 0u);
  EXPECT_EQ(pixel(f, 5, 8), 0u);
  EXPECT_EQ(pixel(f, 4, 6), 0u);
  EXPECT_EQ(pixel(f, 319, 399), 0xFFFFFFu);
  EXPECT_EQ(f.lineStart[7], 3u * 320);
}

TEST(VgaChainedFrame, TheBiosLoadsTheStandardPaletteForMode13h) {
  BareMachine bm;
  setMode(0x13);
  struct Entry {
    uint8_t index, r, g, b;
  };
  const Entry known[] = {
      {0x00, 0x00, 0x00, 0x00}, {0x01, 0x00, 0x00, 0x2A}, {0x06, 0x2A, 0x15, 0x00}, {0x07, 0x2A, 0x2A, 0x2A},
      {0x08, 0x15, 0x15, 0x15}, {0x0E, 0x3F, 0x3F, 0x15}, {0x0F, 0x3F, 0x3F, 0x3F},  // the 16 colours
      {0x10, 0x00, 0x00, 0x00}, {0x17, 0x18, 0x18, 0x18}, {0x1F, 0x3F, 0x3F, 0x3F},  // greys
      {0x20, 0x00, 0x00, 0x3F}, {0x24, 0x3F, 0x00, 0x3F}, {0x28, 0x3F, 0x00, 0x00}, {0x2C, 0x3F, 0x3F, 0x00},
      {0x30, 0x00, 0x3F, 0x00}, {0x34, 0x00, 0x3F, 0x3F}, {0x37, 0x00, 0x10, 0x3F},  // bright, saturated
      {0x38, 0x1F, 0x1F, 0x3F}, {0x50, 0x2D, 0x2D, 0x3F},                            // paler rings
      {0x68, 0x00, 0x00, 0x1C}, {0x80, 0x0E, 0x0E, 0x1C}, {0xB0, 0x00, 0x00, 0x10},  // darker rings
      {0xF7, 0x0B, 0x0C, 0x10}, {0xF8, 0x00, 0x00, 0x00}, {0xFF, 0x00, 0x00, 0x00},
  };
  for (const Entry& e : known) {
    cpu::out8(vga::kDacReadIndex, e.index);
    uint8_t r = cpu::in8(vga::kDacData), g = cpu::in8(vga::kDacData), b = cpu::in8(vga::kDacData);
    EXPECT_EQ((std::array<uint8_t, 3>{r, g, b}), (std::array<uint8_t, 3>{e.r, e.g, e.b})) << "entry " << int(e.index);
  }
  EXPECT_EQ(cpu::in8(vga::kDacReadIndex), 0x03) << "the DAC was last set for reading";
}

// --- text mode -------------------------------------------------------------------------------------

// A font whose every glyph row is the same byte, chosen per character.
struct TestFont {
  std::array<uint8_t, 4096> glyphs{};
  TestFont() {
    auto set = [&](int ch, uint8_t row) {
      for (int r = 0; r < 16; ++r) glyphs[ch * 16 + r] = row;
    };
    set('A', 0x81);
    set(0xC4, 0xFF);
    set(0xDF, 0x01);
    set(0xE0, 0xFF);
    set(0xBF, 0xFF);
    set(0xB1, 0xFF);
    set(0xC0, 0xFE);
  }
};
const TestFont kFont;

MachineConfig withTestFont() {
  MachineConfig c;
  c.romFont8x16 = kFont.glyphs.data();
  return c;
}
void putCell(uint16_t sel, int row, int col, uint8_t ch, uint8_t attr) {
  extender::write8(sel, static_cast<uint32_t>((row * 80 + col) * 2), ch);
  extender::write8(sel, static_cast<uint32_t>((row * 80 + col) * 2 + 1), attr);
}

TEST(VgaTextFrame, CellsAreNineDotsAndOnlyC0hToDFhRepeatTheirEighthColumn) {
  Rig rig(true, withTestFont());
  setMode(0x03);
  uint16_t sel = selectorAt(0xB8000);
  struct Case {
    uint8_t ch;
    bool ninthInk;
  };
  const Case cases[] = {{'A', false}, {0xC4, true},  {0xDF, true},  {0xE0, false},
                        {0xBF, false}, {0xB1, false}, {0xC0, false}};
  for (int i = 0; i < 7; ++i) putCell(sel, 1, i, cases[i].ch, 0x1E);
  const FrameImage& f = rig.nextFrame();
  ASSERT_EQ(f.width, 720);
  ASSERT_EQ(f.height, 400);
  const uint32_t ink = rgb(0x3F, 0x3F, 0x15), paper = rgb(0, 0, 0x2A);  // yellow on blue
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(testing::Message() << "character " << std::hex << int(cases[i].ch));
    uint8_t glyph = kFont.glyphs[cases[i].ch * 16];
    for (int dot = 0; dot < 8; ++dot)
      EXPECT_EQ(pixel(f, i * 9 + dot, 16 + 5), (glyph & (0x80 >> dot)) ? ink : paper) << "dot " << dot;
    EXPECT_EQ(pixel(f, i * 9 + 8, 16 + 5), cases[i].ninthInk ? ink : paper) << "the ninth dot";
  }
  EXPECT_EQ(f.cells[80], 0x1E00 | 'A');
  EXPECT_EQ(f.cells[0], 0x0720) << "a cleared cell";
  // Line Graphics Enable off: no character repeats its eighth column.
  cpu::in8(vga::kInputStatus1);
  cpu::out8(vga::kAttributeController, 0x30);
  cpu::out8(vga::kAttributeController, 0x08);
  rig.nextFrame();
  EXPECT_EQ(pixel(rig.last(), 1 * 9 + 8, 16 + 5), paper);
}

TEST(VgaTextFrame, BlinkingCellsShowTheirBackgroundHalfOfEvery32Frames) {
  Rig rig(true, withTestFont());
  setMode(0x03);
  putCell(selectorAt(0xB8000), 0, 0, 0xC4, 0x9E);  // blink, background 1 (bit 7 is blink), yellow
  for (int i = 0; i < 64; ++i) {
    const FrameImage& f = rig.nextFrame();
    bool shown = pixel(f, 0, 3) == rgb(0x3F, 0x3F, 0x15);
    EXPECT_EQ(pixel(f, 8, 3), pixel(f, 0, 3)) << "the ninth dot blinks with the glyph";
    EXPECT_TRUE(shown || pixel(f, 0, 3) == rgb(0, 0, 0x2A)) << "the background is colour 1, not 9";
    EXPECT_EQ(shown, (f.number & 16) == 0) << "frame " << f.number;
  }
}

TEST(VgaTextFrame, TheCursorBlinksOnItsScanLinesAndHidesBelowTheScreen) {
  Rig rig(true, withTestFont());
  setMode(0x03);
  extender::RealRegs r;
  r.ax = 0x0200;
  r.dx = 0x0203;  // row 2, column 3
  extender::realModeInterrupt(0x10, r);
  EXPECT_EQ(rig.machine().vga().crtc(0x0F), 2 * 80 + 3);
  const uint32_t grey = rgb(0x2A, 0x2A, 0x2A);
  for (int i = 0; i < 32; ++i) {
    const FrameImage& f = rig.nextFrame();
    bool on = (f.number & 8) == 0;
    for (int dot = 0; dot < 9; ++dot) {
      EXPECT_EQ(pixel(f, 27 + dot, 32 + 13), on ? grey : 0u) << "frame " << f.number;
      EXPECT_EQ(pixel(f, 27 + dot, 32 + 14), on ? grey : 0u);
      EXPECT_EQ(pixel(f, 27 + dot, 32 + 12), 0u) << "above the cursor's first scan line";
    }
  }
  r.dx = 0x1A00;  // row 26: past the 2,000 cells shown
  extender::realModeInterrupt(0x10, r);
  EXPECT_EQ((rig.machine().vga().crtc(0x0E) << 8) | rig.machine().vga().crtc(0x0F), 26 * 80);
  for (int i = 0; i < 16; ++i) {
    const FrameImage& f = rig.nextFrame();
    for (uint32_t v : f.rgb) ASSERT_EQ(v, 0u) << "frame " << f.number;
  }
}
// A program that writes its screen again every frame with the same cells: the frames stay as they
// were, a cell that does change shows in the next frame, and a blink attribute given to a row that
// was drawn without one blinks from then on.
TEST(VgaTextFrame, TheSameCellsWrittenAgainShowAsBeforeAndAChangeShowsAtOnce) {
  Rig rig(true, withTestFont());
  setMode(0x03);
  uint16_t sel = selectorAt(0xB8000);
  const uint32_t ink = rgb(0x3F, 0x3F, 0x15), paper = rgb(0, 0, 0x2A);
  auto writeScreen = [&](uint8_t attrOf5) {
    for (int col = 0; col < 10; ++col) putCell(sel, 3, col, 'A', col == 5 ? attrOf5 : 0x1E);
  };
  cpu::out8(vga::kCrtcIndex, 0x0A);  // the cursor off, so that only the cells can change a frame
  cpu::out8(vga::kCrtcData, 0x20);
  writeScreen(0x1E);
  std::vector<uint32_t> first = rig.nextFrame().rgb;
  for (int i = 0; i < 40; ++i) {
    writeScreen(0x1E);
    const FrameImage& f = rig.nextFrame();
    ASSERT_EQ(f.rgb, first) << "frame " << f.number;
  }
  putCell(sel, 3, 2, 0xC4, 0x1E);
  EXPECT_EQ(pixel(rig.nextFrame(), 2 * 9 + 3, 48 + 5), ink) << "the changed cell";
  for (int i = 0; i < 64; ++i) {
    writeScreen(0x9E);  // cell 5 blinks now
    putCell(sel, 3, 2, 0xC4, 0x1E);
    const FrameImage& f = rig.nextFrame();
    EXPECT_EQ(pixel(f, 5 * 9, 48 + 5), (f.number & 16) ? paper : ink) << "frame " << f.number;
    EXPECT_EQ(pixel(f, 2 * 9 + 3, 48 + 5), ink) << "frame " << f.number << ": the cell beside it does not blink";
  }
}
}  // namespace
