// DOS memory blocks as a program sees them (INT 21h 48h, 49h, 4Ah): first fit over the memory
// control blocks of conventional memory, failure with the largest block in BX, freed neighbours
// merging, and the room the program's 490,000-byte block leaves for the player.
#include <gtest/gtest.h>

#include <vector>

#include "machine/extender.h"
#include "tests/support/bare_machine.h"

namespace {
extender::RealRegs dos(uint16_t ax, uint16_t bx = 0, uint16_t es = 0) {
  extender::RealRegs r;
  r.ax = ax;
  r.bx = bx;
  r.es = es;
  extender::realModeInterrupt(0x21, r);
  return r;
}

// A machine with a small program loaded, its block shrunk to 490,000 bytes as start-up does.
struct Loaded {
  BareMachine bm;
  std::vector<unsigned char> image = std::vector<unsigned char>(4000, 0x90);
  uint16_t psp = 0;
  explicit Loaded(bool shrink = true, MachineConfig config = {}) : bm(std::move(config)) {
    bm.machine.loadProgram(image.data(), static_cast<uint32_t>(image.size()));
    psp = bm.machine.pspSegment();
    if (shrink) {
      EXPECT_FALSE(dos(0x4A00, 0x77A1, psp).carry());
    }
  }
  uint16_t allocate(uint16_t paragraphs) {
    extender::RealRegs r = dos(0x4800, paragraphs);
    EXPECT_FALSE(r.carry()) << paragraphs << " paragraphs";
    return r.ax;
  }
  void release(uint16_t segment) { EXPECT_FALSE(dos(0x4900, 0, segment).carry()); }
};

TEST(DosMemory, TheShrunkProgramLeaves151KBForTheBlocksOfThePlayer) {
  Loaded l;
  EXPECT_EQ(l.psp, 0x0281) << "MCBs from 017Fh, a 4 KB environment first";
  extender::RealRegs r = dos(0x4800, 0xFFFF);
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax, 8) << "not enough memory";
  EXPECT_EQ(r.bx, 0x25DD) << "the largest block: 155,088 bytes";
  EXPECT_EQ(l.allocate(0x25DD), 0x7A23) << "right after the program's block";
  EXPECT_TRUE(dos(0x4800, 1).carry());
  EXPECT_TRUE(l.bm.machine.dos().chainValid());
}

TEST(DosMemory, AllocationIsFirstFit) {
  Loaded l;
  uint16_t a = l.allocate(0x100), b = l.allocate(0x200), c = l.allocate(0x50);
  EXPECT_EQ(a, 0x7A23);
  EXPECT_EQ(b, a + 0x101) << "each block follows the one before, after its MCB";
  EXPECT_EQ(c, b + 0x201);
  l.release(a);
  EXPECT_EQ(l.allocate(0x80), a) << "the first hole big enough";
  EXPECT_EQ(l.allocate(0x100), c + 0x51) << "the rest of that hole (7Fh) is too small";
  EXPECT_EQ(l.allocate(0x7F), a + 0x81) << "and exactly fits this";
  EXPECT_TRUE(l.bm.machine.dos().chainValid());
}

TEST(DosMemory, FreedNeighboursMergeIntoOneBlock) {
  Loaded l;
  uint16_t a = l.allocate(0x100), b = l.allocate(0x100);
  l.allocate(0x100);
  l.release(a);
  l.release(b);
  EXPECT_EQ(l.allocate(0x201), a) << "the two blocks and the MCB between them";
}

TEST(DosMemory, AFailedAllocationReportsTheLargestFreeBlock) {
  Loaded l;
  uint16_t a = l.allocate(0x300);
  l.allocate(0x100);
  l.release(a);
  uint16_t tail = 0x25DD - 0x300 - 1 - 0x100 - 1;
  extender::RealRegs r = dos(0x4800, tail + 1);
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax, 8);
  EXPECT_EQ(r.bx, tail) << "the free tail, not the smaller hole before it";
  EXPECT_EQ(l.allocate(tail), a + 0x300 + 1 + 0x100 + 1);
}

TEST(DosMemory, ResizeShrinksGrowsAndOnFailureGrowsAsFarAsItCan) {
  Loaded l;
  uint16_t a = l.allocate(0x100);
  uint16_t b = l.allocate(0x100);
  // a is followed by b: it cannot grow at all.
  extender::RealRegs r = dos(0x4A00, 0x180, a);
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax, 8);
  EXPECT_EQ(r.bx, 0x100);
  EXPECT_FALSE(dos(0x4A00, 0x40, a).carry());
  EXPECT_EQ(l.allocate(0xBF), a + 0x41) << "what the shrink gave back";
  // b is followed by the free rest: asking for too much still grows it to all of it.
  uint16_t rest = 0x25DD - 0x101 - 0x101;
  r = dos(0x4A00, 0xFFFF, b);
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.bx, 0x100 + 1 + rest);
  EXPECT_TRUE(dos(0x4800, 1).carry()) << "DOS gave b everything it had";
  EXPECT_FALSE(dos(0x4A00, 0x100, b).carry());
  EXPECT_EQ(l.allocate(rest), b + 0x101);
  EXPECT_TRUE(l.bm.machine.dos().chainValid());
}

TEST(DosMemory, SegmentsThatAreNoBlockAreRefused) {
  Loaded l;
  uint16_t a = l.allocate(0x100);
  for (uint16_t bad : {static_cast<uint16_t>(a + 1), uint16_t{0x1234}, uint16_t{0xB000}, uint16_t{0x0000}}) {
    extender::RealRegs r = dos(0x4900, 0, bad);
    EXPECT_TRUE(r.carry()) << std::hex << bad;
    EXPECT_EQ(r.ax, 9) << "invalid memory block";
    r = dos(0x4A00, 0x10, bad);
    EXPECT_TRUE(r.carry());
    EXPECT_EQ(r.ax, 9);
  }
  EXPECT_TRUE(l.bm.machine.dos().chainValid());
}

TEST(DosMemory, ADestroyedChainIsReportedAndNotWalkedFurther) {
  Loaded l;
  uint16_t a = l.allocate(0x100);
  *l.bm.machine.memory().at(static_cast<uint32_t>(a - 1) * 16, 1) = 'X';  // the program overwrote an MCB
  extender::RealRegs r = dos(0x4800, 0x10);
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax, 7) << "memory control blocks destroyed";
  EXPECT_EQ(dos(0x4900, 0, a).ax, 7);
  EXPECT_EQ(dos(0x4A00, 0x10, l.psp).ax, 7);
}

TEST(DosMemory, AnAllocationLimitActsAsLessFreeMemory) {
  Loaded l;
  l.bm.machine.dos().setAllocationLimit(0x400 * 16);
  uint16_t a = l.allocate(0x300);
  extender::RealRegs r = dos(0x4800, 0x200);
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.bx, 0x100);
  l.release(a);
  EXPECT_EQ(l.allocate(0x400), a);
}

TEST(DosMemory, TheNthAllocationCanBeMadeToFail) {
  MachineConfig config;
  config.failDosAllocation = 2;
  Loaded l(true, config);
  l.allocate(0x10);
  extender::RealRegs r = dos(0x4800, 0x10);
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax, 8);
  l.allocate(0x10);
}
}  // namespace

// The conventional memory the machine's DOS leaves: by default what MEM showed on a PC tuned for
// demos (634 KB, the first free paragraph at 0180h); less when asked, down to what still holds a
// small program.
struct FreeCase {
  uint32_t kb;
  uint16_t firstFree;
};
class DosFreeMemory : public ::testing::TestWithParam<FreeCase> {};

TEST_P(DosFreeMemory, TheFirstBlockStartsWhereTheFreeKilobytesEndAt640) {
  const FreeCase& c = GetParam();
  BareMachine bm([&] {
    MachineConfig config;
    config.conventionalKb = c.kb;
    return config;
  }());
  std::vector<unsigned char> image(1000, 0x90);
  bm.machine.loadProgram(image.data(), static_cast<uint32_t>(image.size()));
  EXPECT_EQ(bm.machine.dos().firstMcbSegment() + 1, c.firstFree);
  // Environment (4 KB and its MCB) and then the program's block, which takes all the rest.
  EXPECT_EQ(bm.machine.pspSegment(), c.firstFree + 0x101);
  const uint8_t* psp = bm.machine.memory().at(bm.machine.pspSegment() * 16u, 4);
  EXPECT_EQ(psp[2] | (psp[3] << 8), 0xA000) << "the program's block reaches 640 KB";
  EXPECT_EQ((0xA000u - c.firstFree) * 16u, c.kb * 1024u);
  EXPECT_TRUE(bm.machine.dos().chainValid());
}

INSTANTIATE_TEST_SUITE_P(Kilobytes, DosFreeMemory,
                         ::testing::Values(FreeCase{634, 0x0180}, FreeCase{600, 0x0A00}, FreeCase{520, 0x1E00},
                                           FreeCase{64, 0x9000}),
                         [](const auto& info) { return std::to_string(info.param.kb) + "KB"; });
