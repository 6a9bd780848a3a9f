// The program as DOS starts it and the services around it: the PSP, the environment block with
// the program's path after it, printing of "$"-terminated strings, the version, vectors, the PSP
// service, unknown functions and termination.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "machine/extender.h"
#include "tests/support/bare_machine.h"

namespace {
struct Started {
  BareMachine bm;
  std::vector<unsigned char> image;
  explicit Started(MachineConfig config = {}) : bm(std::move(config)) {
    // The values 0, 3, 6 and so on wrap at 256, so an image loaded a few bytes off its place fails
    // the comparison with this one.
    for (int i = 0; i < 5000; ++i) image.push_back(static_cast<unsigned char>(i * 3));
    bm.machine.loadProgram(image.data(), static_cast<uint32_t>(image.size()));
  }
  // Looks the segment up on each call, so after another loadProgram it gives the PSP of that load.
  uint8_t* psp() { return bm.machine.memory().at(bm.machine.pspSegment() * 16u, 256); }
  uint16_t word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
  // Passes AX, DX and DS only; services that take or return more are called with a RealRegs filled
  // in by the test itself.
  extender::RealRegs call(uint16_t ax, uint16_t dx = 0, uint16_t ds = 0) {
    extender::RealRegs r;
    r.ax = ax;
    r.dx = dx;
    r.ds = ds;
    extender::realModeInterrupt(0x21, r);
    return r;
  }
};

TEST(DosProgram, ThePspNamesTheEnvironmentAndTheEndOfTheProgramsBlock) {
  Started s;
  uint8_t* psp = s.psp();
  EXPECT_EQ(psp[0], 0xCD);
  EXPECT_EQ(psp[1], 0x20);
  EXPECT_EQ(s.word(psp + 2), 0xA000) << "the block reaches the top of conventional memory";
  EXPECT_EQ(psp[0x80], 0) << "no command tail";
  EXPECT_EQ(psp[0x81], 0x0D);
  EXPECT_EQ(s.word(psp + 0x2C), 0x0180) << "the environment lies in the first block, at the first free paragraph";
  EXPECT_EQ(extender::programBase(), s.bm.machine.pspSegment() * 16u + 256);
  EXPECT_EQ(std::memcmp(extender::flat(extender::programBase(), 5000), s.image.data(), 5000), 0);
  // The program's MCB: owned by its PSP and named after it.
  const uint8_t* mcb = s.bm.machine.memory().at((s.bm.machine.pspSegment() - 1) * 16u, 16);
  // 'Z' marks the last block of the chain, since the program's block takes all that is left.
  EXPECT_EQ(mcb[0], 'Z');
  EXPECT_EQ(s.word(mcb + 1), s.bm.machine.pspSegment());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(mcb + 8), 8), "QUOVEL#1");
  // An MCB is the one paragraph below its block: 017Fh for the environment at 0180h. Its owner is
  // the word at +1 and its size in paragraphs the word at +3, so 100h x 16 = 4096 bytes.
  const uint8_t* envMcb = s.bm.machine.memory().at(0x017F * 16u, 16);
  EXPECT_EQ(s.word(envMcb + 1), s.bm.machine.pspSegment()) << "the environment belongs to the program";
  EXPECT_EQ(s.word(envMcb + 3), 0x100) << "4 KB";
}

TEST(DosProgram, TheEnvironmentHoldsTheVariablesInOrderThenTheProgramsPath) {
  MachineConfig c;
  c.environment = {{"PATH", "C:\\DOS"}, {"ULTRASND", "220,1,1,11,7"}};
  Started s(c);
  const char* env = reinterpret_cast<const char*>(s.bm.machine.memory().at(s.word(s.psp() + 0x2C) * 16u, 4096));
  // A zero ends each variable and one more ends the list; then come the word 0001h, low byte
  // first, and the path. The zeros are added as characters because a string built from a literal
  // would end at the first one.
  std::string expected = std::string("PATH=C:\\DOS") + '\0' + "ULTRASND=220,1,1,11,7" + '\0' + '\0' + '\x01' + '\0' +
                         "C:\\QUOVEL#1.EXE" + '\0';
  EXPECT_EQ(std::string(env, expected.size()), expected);
  EXPECT_TRUE(s.bm.machine.dos().environmentLeftOut().empty());
}

TEST(DosProgram, WhatDoesNotFitTheFourKilobytesIsLeftOutAndNamed) {
  MachineConfig c;
  c.environment = {{"A", "1"}, {"HUGE", std::string(5000, 'x')}, {"B", "2"}};
  Started s(c);
  const char* env = reinterpret_cast<const char*>(s.bm.machine.memory().at(s.word(s.psp() + 0x2C) * 16u, 16));
  // B, which comes after the oversized HUGE, is still there: one variable is skipped, not the
  // rest. The 8 bytes are two entries of 4, their zeros included.
  EXPECT_EQ(std::string(env, 8), std::string("A=1") + '\0' + "B=2" + '\0');
  ASSERT_EQ(s.bm.machine.dos().environmentLeftOut().size(), 1u);
  EXPECT_EQ(s.bm.machine.dos().environmentLeftOut()[0].substr(0, 6), "HUGE=x");
}

TEST(DosProgram, PrintWritesUpToTheDollarToTheScreenAndTheConsole) {
  Started s;
  uint32_t at = 0x9000 * 16u;
  std::memcpy(s.bm.machine.memory().at(at, 18), "Quovel Your Ass!$x", 18);
  extender::RealRegs r = s.call(0x0900, 0x0000, 0x9000);
  EXPECT_FALSE(r.carry());
  EXPECT_EQ(s.bm.machine.consoleText(), "Quovel Your Ass!");
  std::string row;
  // In text mode plane 0 holds the characters at even offsets. The 17th column must still be
  // blank, so neither the dollar nor the x after it was printed.
  for (int c = 0; c < 17; ++c) row.push_back(static_cast<char>(s.bm.machine.vga().plane(0, static_cast<uint16_t>(c * 2))));
  EXPECT_EQ(row, "Quovel Your Ass! ");
}

TEST(DosProgram, VersionPspAndVectorServicesAnswerAsDos5) {
  Started s;
  EXPECT_EQ(s.call(0x3000).ax & 0xFF, 5);
  extender::RealRegs r;
  r.ax = 0x6200;
  extender::realModeInterrupt(0x21, r);
  EXPECT_EQ(r.bx, s.bm.machine.pspSegment());
  // Sets vector 66h to 5678h:1234h. The table entry at 66h x 4 = 198h holds the offset first, so
  // the segment is read at 19Ah.
  s.call(0x2566, 0x1234, 0x5678);
  r = extender::RealRegs{};
  r.ax = 0x3566;
  extender::realModeInterrupt(0x21, r);
  EXPECT_EQ(r.es, 0x5678);
  EXPECT_EQ(r.bx, 0x1234);
  EXPECT_EQ(s.bm.machine.memory().word(0x66 * 4 + 2), 0x5678);
}

TEST(DosProgram, UnknownFunctionsFailAndTerminateEndsTheProgram) {
  Started s;
  extender::RealRegs r = s.call(0x5700);
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax, 1);
  try {
    // AL carries exit code 3. Termination reaches the test as a ProgramExit exception, so the line
    // after the call runs only if it came back.
    s.call(0x4C03);
    FAIL() << "function 4Ch returned";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, 3);
  }
}

TEST(DosProgram, LoadingAgainStartsConventionalMemoryAndTheHandlesAfresh) {
  MachineConfig c;
  c.virtualFiles["a.dat"] = {1, 2, 3};
  Started s(c);
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    EXPECT_EQ(s.bm.machine.pspSegment(), 0x0281);
    extender::RealRegs r;
    r.ax = 0x4A00;
    r.es = s.bm.machine.pspSegment();
    // 77A1h paragraphs are 490,000 bytes. The block ends at 0281h + 77A1h = 7A22h, where the next
    // MCB lies; from 7A23h to A000h are the 25DDh paragraphs expected below.
    r.bx = 0x77A1;
    extender::realModeInterrupt(0x21, r);
    r = extender::RealRegs{};
    r.ax = 0x4800;
    r.bx = 0xFFFF;
    extender::realModeInterrupt(0x21, r);
    EXPECT_EQ(r.bx, 0x25DD);
    r.ax = 0x4800;
    r.bx = 0x100;
    extender::realModeInterrupt(0x21, r);  // a block left allocated
    std::memcpy(s.bm.machine.memory().at(0x9000 * 16u, 6), "a.dat", 6);
    EXPECT_FALSE(s.call(0x3D00, 0, 0x9000).carry());  // and a file left open
    EXPECT_EQ(s.bm.machine.dos().openHandles(), 1u);
    // Loads while a block and a file are still held; the second round then has to find the same
    // PSP and the same free memory.
    s.bm.machine.loadProgram(s.image.data(), static_cast<uint32_t>(s.image.size()));
    EXPECT_EQ(s.bm.machine.dos().openHandles(), 0u);
    EXPECT_TRUE(s.bm.machine.dos().chainValid());
  }
}
}  // namespace
