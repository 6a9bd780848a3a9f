// The extender's block services into video memory: rows painted in one call, which the VGA takes
// as spans between events, must leave exactly what the same accesses made one at a time leave:
// the planes, the latches, the virtual time, every frame (pixels, line starts, cells, the time it
// ended) and every interrupt at the same instant, in every write mode and addressing.
#include <gtest/gtest.h>

#include <vector>

#include "machine/ports.h"
#include "tests/machine/vga_probe.h"

namespace {
using namespace vgaprobe;

uint64_t fnv(uint64_t h, const void* data, size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
  return h;
}

struct Case {
  const char* name;
  uint8_t mode;          // BIOS mode
  uint32_t base;         // the selector's base
  uint8_t gcMode;        // Graphics 05h
  uint8_t rotateFn;      // Graphics 03h
  uint8_t bitMask;       // Graphics 08h
  uint8_t setReset;      // Graphics 00h
  uint8_t enableSr;      // Graphics 01h
  uint8_t mapMask;       // Sequencer 02h
  uint32_t accessBytes;  // 1: paintRows, 2: paintRows16
  uint32_t offset, width, rows, pitch;
  bool pixels;           // frames rendered (the beam caught up before every visible write)
  uint32_t valuePitch = 512;
};
const Case kCases[] = {
    {"12h write mode 2 under a one-pixel mask, strips", 0x12, 0xA0000, 0x02, 0x00, 0x40, 0, 0, 0xF, 1, 17'280, 2, 336, 120,
     true},
    {"12h write mode 2, no pixels asked for", 0x12, 0xA0000, 0x02, 0x00, 0x40, 0, 0, 0xF, 1, 17'280, 2, 336, 120, false},
    {"12h 16-bit accesses, write mode 2", 0x12, 0xA0000, 0x02, 0x00, 0x80, 0, 0, 0xF, 2, 17'280, 2, 336, 120, true},
    {"12h 16-bit accesses, rows of 40 words", 0x12, 0xA0000, 0x02, 0x00, 0x80, 0, 0, 0xF, 2, 100, 80, 300, 80, false},
    {"12h write mode 0, rotated, XOR, set/reset in two planes", 0x12, 0xA0000, 0x00, 0x1B, 0xF3, 0x5, 0x6, 0xF, 1, 0,
     80, 400, 80, true},
    {"12h write mode 1 copies the latches", 0x12, 0xA0000, 0x01, 0x00, 0xFF, 0, 0, 0xF, 1, 3, 77, 300, 81, true},
    {"12h write mode 3, AND, Map Mask 1010b", 0x12, 0xA0000, 0x03, 0x0A, 0xFF, 0x9, 0x0, 0xA, 1, 5, 80, 350, 80, true},
    {"12h write mode 2, OR, rows past the 64 KB window", 0x12, 0xA0000, 0x02, 0x10, 0x3C, 0, 0, 0xF, 1, 60'000, 80, 120,
     80, true},
    {"12h write mode 2, every row the same values", 0x12, 0xA0000, 0x02, 0x00, 0x22, 0, 0, 0xF, 1, 900, 6, 300, 120,
     true, 0},
    {"12h 16-bit accesses, rows overlapping in values", 0x12, 0xA0000, 0x02, 0x00, 0x11, 0, 0, 0xF, 2, 900, 4, 300, 120,
     false, 1},
    {"13h chained", 0x13, 0xA0000, 0x00, 0x00, 0xFF, 0, 0, 0xF, 1, 0, 320, 150, 320, true},
    {"13h chained, 16-bit accesses", 0x13, 0xA0000, 0x00, 0x00, 0xFF, 0, 0, 0xF, 2, 7, 256, 150, 320, false},
    {"03h odd/even, rows past the 32 KB window", 0x03, 0xB8000, 0x10, 0x00, 0xFF, 0, 0, 0x3, 1, 31'000, 160, 40, 160,
     true},
    {"03h odd/even, 16-bit accesses", 0x03, 0xB8000, 0x10, 0x00, 0xFF, 0, 0, 0x3, 2, 0, 160, 60, 160, true},
};

struct Outcome {
  std::vector<uint8_t> planes;
  uint8_t latches[4] = {};
  TimePs now = 0;
  uint64_t frames = 0;
  uint64_t frameHash = 0xcbf29ce484222325ull;
  std::vector<std::pair<int, TimePs>> interrupts;
};

Outcome paint(const Case& c, bool spans) {
  Outcome o;
  auto log = std::make_shared<std::vector<std::pair<int, TimePs>>>();
  auto hash = std::make_shared<uint64_t>(o.frameHash);
  auto count = std::make_shared<uint64_t>(0);
  Machine* machine = nullptr;
  MachineConfig mc;
  mc.irqObserver = [log, &machine](int irq, bool returned) {
    if (!returned) log->emplace_back(irq, machine->now());
  };
  HeadlessOptions ho;
  ho.wantPixels = [pixels = c.pixels](uint64_t) { return pixels; };
  ho.onFrame = [hash, count, &machine](const FrameImage& f, TimePs at) {
    ++*count;
    TimePs t[2] = {at, machine->now()};
    *hash = fnv(*hash, t, sizeof t);
    *hash = fnv(*hash, f.lineStart.data(), f.lineStart.size() * sizeof(uint32_t));
    if (f.hasPixels) *hash = fnv(*hash, f.rgb.data(), f.rgb.size() * sizeof(uint32_t));
    if (f.text) *hash = fnv(*hash, f.cells.data(), sizeof f.cells);
  };
  BareMachine bm(mc, ho);
  machine = &bm.machine;
  bm.machine.setVideoSpans(spans);
  setMode(c.mode);
  for (int i = 0; i < 16; ++i) dac(static_cast<uint8_t>(i), static_cast<uint8_t>(4 * i), static_cast<uint8_t>(63 - 3 * i),
                                   static_cast<uint8_t>(i * 7 % 64));
  // Every plane holds a pattern first, so that writes that change nothing and writes that change
  // something both occur.
  uint16_t sel = selectorAt(c.base);
  uint32_t windowBytes = c.base == 0xB8000 ? 0x8000 : 0x10000;
  for (uint32_t a = 0; a < windowBytes; a += 3) extender::write8(sel, a, static_cast<uint8_t>(a * 37 + (a >> 9)));
  // The timer at about 4 kHz, its interrupt on: events fall inside the rows.
  cpu::out8(pit::kControl, 0x34);
  cpu::out8(pit::kChannel0, 0x2A);
  cpu::out8(pit::kChannel0, 0x01);
  cpu::out8(pic::kMasterMask, 0xFE);
  cpu::sti();
  graphics(0x05, c.gcMode);
  graphics(0x03, c.rotateFn);
  graphics(0x08, c.bitMask);
  graphics(0x00, c.setReset);
  graphics(0x01, c.enableSr);
  sequencer(0x02, c.mapMask);
  std::vector<uint8_t> values(static_cast<size_t>(c.rows) * 512);
  for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
  for (int round = 0; round < 3; ++round) {
    const uint8_t* v = values.data() + round * 5;
    if (c.accessBytes == 2) extender::paintRows16(sel, c.offset + round, v, c.width, c.rows, c.pitch, c.valuePitch);
    else extender::paintRows(sel, c.offset + round, v, c.width, c.rows, c.pitch, c.valuePitch);
    cpu::in8(vga::kInputStatus1);  // an ordinary access between the calls
  }
  waitRetraceStart();
  cpu::cli();
  for (int p = 0; p < 4; ++p) {
    for (uint32_t a = 0; a < 65'536; ++a) o.planes.push_back(bm.machine.vga().plane(p, static_cast<uint16_t>(a)));
    o.latches[p] = bm.machine.vga().latch(p);
  }
  o.now = bm.machine.now();
  o.frames = *count;
  o.frameHash = *hash;
  o.interrupts = *log;
  return o;
}
}  // namespace

TEST(VgaBlockAccess, SpansGiveWhatAccessByAccessGives) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Outcome one = paint(c, false), spans = paint(c, true);
    EXPECT_TRUE(spans.planes == one.planes);
    for (int p = 0; p < 4; ++p) EXPECT_EQ(spans.latches[p], one.latches[p]) << "plane " << p;
    EXPECT_EQ(spans.now, one.now);
    EXPECT_EQ(spans.frames, one.frames);
    EXPECT_EQ(spans.frameHash, one.frameHash) << "frames: pixels, line starts, cells and times";
    EXPECT_TRUE(spans.interrupts == one.interrupts) << spans.interrupts.size() << " interrupts against "
                                                     << one.interrupts.size();
    EXPECT_GT(one.interrupts.size(), 20u) << "timer interrupts fall inside the rows";
    EXPECT_GT(one.frames, 0u);
  }
}

// Bytes outside the window the Graphics Controller maps are neither read nor written, and the
// time is charged all the same: rows that run off the end of the window.
TEST(VgaBlockAccess, RowsPastTheWindowCostTheirTimeAndChangeNothingThere) {
  BareMachine bm;
  setMode(0x03);
  uint16_t sel = selectorAt(0xB8000);
  std::vector<uint8_t> values(64, 0x41);
  TimePs before = bm.machine.now();
  extender::paintRows(sel, 0x7FF0, values.data(), 32, 2, 32, 32);  // 16 bytes inside, the rest beyond 32 KB
  EXPECT_EQ(bm.machine.now() - before, 64 * 2 * bus::kVideoMemoryPs);
  EXPECT_EQ(bm.machine.vga().plane(0, 0x7FFE), 0x41) << "even addresses to plane 0";
  EXPECT_EQ(bm.machine.vga().plane(1, 0x7FFE), 0x41) << "odd ones to plane 1";
  EXPECT_EQ(bm.machine.vga().plane(0, 0), 0x20) << "the window does not wrap";
  EXPECT_EQ(bm.machine.vga().plane(1, 0), 0x07);
}

TEST(VgaBlockAccess, A16BitBlockOfOddWidthIsRefused) {
  BareMachine bm;
  setMode(0x12);
  uint16_t sel = selectorAt(0xA0000);
  uint8_t values[3] = {1, 2, 3};
  EXPECT_THROW(extender::paintRows16(sel, 0, values, 3, 1, 80, 3), MachineFault);
}
