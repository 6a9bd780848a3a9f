// The beam as Input Status 1 (3DAh) shows it: vertical retrace on its two lines, display enable
// per line and per frame, and the frame rates of the three BIOS modes.
#include <gtest/gtest.h>

#include "machine/ports.h"
#include "machine/scheduler.h"
#include "machine/vga.h"
#include "tests/machine/vga_probe.h"

namespace {
using namespace vgaprobe;

constexpr TimePs kPollPs = 500'000;  // one read of 3DAh: the resolution of every measurement here

struct ModeTiming {
  uint8_t mode;
  int displayLines;
  int retraceStart;
  int totalLines;
  double frameHz;
};
const ModeTiming kModes[] = {
    {0x12, 480, 490, 525, 59.940},
    {0x03, 400, 412, 449, 70.086},
    {0x13, 400, 412, 449, 70.086},
};
// 800 dots at 25.175 MHz (or 900 at 28.322 MHz): 31.7776 us a line.
constexpr double kLinePs = 800 * 1e12 / 25'175'000;

TEST(VgaInputStatus, RetraceLastsTwoLinesAndAFrameHasItsDisplayedLines) {
  for (const ModeTiming& c : kModes) {
    SCOPED_TRACE(testing::Message() << "mode " << std::hex << int(c.mode));
    BareMachine bm;
    setMode(c.mode);
    waitRetraceStart();
    TimePs start = bm.machine.now();
    EXPECT_EQ(bm.machine.vga().beamAt(start).line, c.retraceStart);
    while (status() & kVerticalRetrace) {
    }
    EXPECT_NEAR(static_cast<double>(bm.machine.now() - start), 2 * kLinePs, kPollPs);
    // Until the next retrace: every displayed line begins with bit 0 going from 1 to 0.
    int lines = 0;
    bool disabled = status() & kDisplayDisabled;
    while (true) {
      uint8_t v = status();
      if (v & kVerticalRetrace) break;
      if (disabled && !(v & kDisplayDisabled)) ++lines;
      disabled = v & kDisplayDisabled;
    }
    TimePs period = bm.machine.now() - start;
    EXPECT_EQ(lines, c.displayLines);
    EXPECT_NEAR(static_cast<double>(period), c.totalLines * kLinePs, kPollPs);
    EXPECT_NEAR(1e12 / static_cast<double>(period), c.frameHz, 0.005);
    EXPECT_NEAR(static_cast<double>(bm.machine.vga().framePeriodPs()), c.totalLines * kLinePs, 1);
  }
}

TEST(VgaInputStatus, DisplayEnableCoversEightyOfAHundredCharacterClocks) {
  for (uint8_t mode : {0x12, 0x03}) {
    BareMachine bm;
    setMode(mode);
    waitRetraceStart();
    for (int i = 0; i < 100; ++i) waitLineEnd();  // in the middle of the picture
    while (status() & kDisplayDisabled) {
    }
    TimePs shown = bm.machine.now();
    while (!(status() & kDisplayDisabled)) {
    }
    TimePs blank = bm.machine.now();
    while (status() & kDisplayDisabled) {
    }
    TimePs next = bm.machine.now();
    EXPECT_NEAR(static_cast<double>(blank - shown), 0.8 * kLinePs, kPollPs) << "mode " << int(mode);
    EXPECT_NEAR(static_cast<double>(next - shown), kLinePs, kPollPs) << "mode " << int(mode);
  }
}

TEST(VgaInputStatus, TheSyncPolarityOfMiscOutputChangesNoTiming) {
  BareMachine bm;
  setMode(0x13);
  cpu::out8(vga::kMiscOutputWrite, 0xE3);  // the 480-line polarity on the 400-line mode 13h timing
  EXPECT_EQ(cpu::in8(vga::kMiscOutputRead), 0xE3);
  waitRetraceStart();
  TimePs start = bm.machine.now();
  waitRetraceStart();
  EXPECT_NEAR(1e12 / static_cast<double>(bm.machine.now() - start), 70.086, 0.005);
}

TEST(VgaInputStatus, ReadingItResetsTheAttributeFlipFlopToIndex) {
  BareMachine bm;
  setMode(0x12);
  cpu::out8(vga::kAttributeController, 0x31);  // index 11h (Overscan) with PAS set; the next write would be data
  status();
  cpu::out8(vga::kAttributeController, 0x32);  // so this is an index again
  cpu::out8(vga::kAttributeController, 0x07);  // and this Colour Plane Enable's data
  EXPECT_EQ(bm.machine.vga().attribute(0x12), 0x07);
  EXPECT_EQ(bm.machine.vga().attribute(0x11), 0x00);
}

// The machine lets a polling loop skip to nextStatusChange; it must be exact, for all the bits
// and for the one bit a loop looks at.
TEST(VgaInputStatus, NextStatusChangeIsExactlyWhereTheValueChanges) {
  struct Bits {
    uint8_t mask;
    int atLeast;  // changes from switch-on to the second frame's end
  };
  // Per frame: two edges of bit 0 on each of 480 lines, then retrace on and off.
  for (Bits bits : {Bits{0xFF, 2 * 480 * 2}, Bits{0x01, 2 * 480 * 2 - 4}, Bits{0x08, 3}}) {
    Scheduler events;
    int frames = 0;
    Vga vga(events, [&](FrameImage&, TimePs) { ++frames; });
    vga.setMode(0x12, 0);
    TimePs t = 0;
    int changes = 0;
    while (frames < 2) {
      uint8_t here = vga.readPort(vga::kInputStatus1, t) & bits.mask;
      TimePs change = vga.nextStatusChange(t, bits.mask);
      ASSERT_GT(change, t);
      ASSERT_EQ(vga.readPort(vga::kInputStatus1, change - 1) & bits.mask, here) << "at " << change - 1;
      ASSERT_NE(vga.readPort(vga::kInputStatus1, change) & bits.mask, here) << "at " << change;
      t = change;
      ++changes;
    }
    EXPECT_GE(changes, bits.atLeast) << "mask " << int(bits.mask);
  }
}

TEST(VgaFrames, AFrameIsFinishedAtEveryRetraceStart) {
  Rig rig(false);
  setMode(0x12);
  waitRetraceStart();
  size_t before = rig.frames->size();
  uint64_t number = rig.last().number;
  for (int i = 0; i < 3; ++i) waitRetraceStart();
  EXPECT_EQ(rig.frames->size(), before + 3);
  EXPECT_EQ(rig.last().number, number + 3);
  EXPECT_EQ(rig.last().mode, 0x12);
  EXPECT_EQ(rig.last().height, 480);
  EXPECT_FALSE(rig.last().hasPixels);
  EXPECT_TRUE(rig.last().rgb.empty()) << "a frame nobody asked to see costs no pixels";
  EXPECT_EQ(rig.last().lineStart.size(), 480u);
}
}  // namespace
