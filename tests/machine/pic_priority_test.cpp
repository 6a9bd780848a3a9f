// The 8259 pair as the machine delivers its requests: masked requests wait and collapse into one,
// priority 0, 1, 8-15, 3-7, nesting of higher priorities only, non-specific EOI, the cascade
// through master input 2, and the registers a program reads back.
#include <gtest/gtest.h>

#include <vector>

#include "machine/cpu.h"
#include "machine/extender.h"
#include "machine/ports.h"
#include "tests/support/bare_machine.h"

namespace {
// What the handlers did, in order: n when IRQ n's handler starts, 100 + n when it returns.
std::vector<int> gLog;
// What IRQ n's handler does before its EOI, the next time it runs: raise these requests, then set IF.
std::vector<int> gRaiseInHandler[16];
bool gStiInHandler[16];

template <int Irq>
void handler() {
  gLog.push_back(Irq);
  Machine& m = currentMachine();
  std::vector<int> raise;
  raise.swap(gRaiseInHandler[Irq]);
  for (int r : raise) m.pic().pulse(r);
  if (gStiInHandler[Irq]) cpu::sti();
  gLog.push_back(100 + Irq);
  if (Irq >= 8) cpu::out8(pic::kSlaveCommand, pic::kNonSpecificEoi);
  cpu::out8(pic::kMasterCommand, pic::kNonSpecificEoi);
}

struct Controllers {
  BareMachine bm;
  Controllers() {
    gLog.clear();
    for (int i = 0; i < 16; ++i) {
      gRaiseInHandler[i].clear();
      gStiInHandler[i] = false;
    }
    cpu::out8(pit::kControl, pit::kChannel0Mode3);  // the timer stands still: no IRQ0 of its own during a test
    extender::setIrqHandler(0, handler<0>);
    extender::setIrqHandler(1, handler<1>);
    extender::setIrqHandler(3, handler<3>);
    extender::setIrqHandler(5, handler<5>);
    extender::setIrqHandler(8, handler<8>);
    extender::setIrqHandler(11, handler<11>);
    cpu::out8(pic::kMasterMask, 0xFF);
    cpu::out8(pic::kSlaveMask, 0xFF);
  }
  Pic& pic() { return bm.machine.pic(); }
};

TEST(PicMasking, MaskedRequestsWaitAndCollapseIntoOne) {
  Controllers c;
  cpu::sti();
  for (int i = 0; i < 3; ++i) c.pic().pulse(0);
  cpu::in8(0x61);
  EXPECT_TRUE(gLog.empty()) << "masked: not delivered";
  cpu::out8(pic::kMasterCommand, 0x0A);
  EXPECT_EQ(cpu::in8(pic::kMasterCommand) & 0x01, 0x01) << "but requested (IRR)";
  cpu::out8(pic::kMasterMask, 0xFE);
  EXPECT_EQ(gLog, (std::vector<int>{0, 100})) << "delivered once on unmask";
  cpu::in8(0x61);
  EXPECT_EQ(gLog.size(), 2u);
}

TEST(PicMasking, RequestsWaitWhileInterruptsAreDisabled) {
  Controllers c;
  cpu::out8(pic::kMasterMask, 0x00);
  c.pic().pulse(5);
  cpu::in8(0x61);
  EXPECT_TRUE(gLog.empty());
  cpu::sti();
  EXPECT_EQ(gLog, (std::vector<int>{5, 105}));
}

TEST(PicPriority, TheHighestPriorityRequestIsServedFirstWithTheSlaveBetweenOneAndThree) {
  Controllers c;
  for (int irq : {5, 3, 11, 1, 0}) c.pic().pulse(irq);
  cpu::out8(pic::kSlaveMask, 0xF7);  // IRQ 11 open on the slave
  cpu::out8(pic::kMasterMask, 0x00);  // everything open on the master, the cascade included
  cpu::sti();
  EXPECT_EQ(gLog, (std::vector<int>{0, 100, 1, 101, 11, 111, 3, 103, 5, 105}));
}

TEST(PicPriority, OnlyHigherPrioritiesNestAndEqualOnesWait) {
  Controllers c;
  cpu::out8(pic::kMasterMask, 0x00);
  gRaiseInHandler[3] = {5, 0};  // one lower, one higher than itself
  gStiInHandler[3] = true;
  gRaiseInHandler[0] = {0};     // its own level again
  gStiInHandler[0] = true;
  c.pic().pulse(3);
  cpu::sti();
  // 3 runs; 0 nests inside it; 0's own new request waits for 0's EOI and then runs (IF is set,
  // nothing of higher priority is in service); 5 waits for 3's EOI.
  EXPECT_EQ(gLog, (std::vector<int>{3, 0, 100, 0, 100, 103, 5, 105}));
}

TEST(PicPriority, ASlaveInServiceHoldsBackEveryOtherSlaveRequestUntilTheMasterEoi) {
  Controllers c;
  cpu::out8(pic::kMasterMask, 0x00);
  cpu::out8(pic::kSlaveMask, 0x00);
  extender::setIrqHandler(11, nullptr);  // served by hand here
  c.pic().pulse(11);
  EXPECT_EQ(c.pic().pending(), 11);
  EXPECT_EQ(c.pic().acknowledge(11), 0x73) << "IRQ 11 uses vector 68h + 11";
  c.pic().pulse(8);  // higher than 11 on the slave, but the master's input 2 is in service
  c.pic().pulse(1);
  EXPECT_EQ(c.pic().pending(), 1);
  c.pic().acknowledge(1);
  c.bm.machine.out8(0x20, 0x20);  // ends IRQ 1 (the highest in service on the master)
  EXPECT_EQ(c.pic().pending(), -1);
  c.bm.machine.out8(0xA0, 0x20);  // the slave's EOI alone is not enough
  EXPECT_EQ(c.pic().pending(), -1);
  c.bm.machine.out8(0x20, 0x20);
  EXPECT_EQ(c.pic().pending(), 8);
  EXPECT_EQ(c.pic().acknowledge(8), 0x70);
}

TEST(PicEoi, NonSpecificEndsTheHighestPriorityLevelInService) {
  Controllers c;
  cpu::out8(pic::kMasterMask, 0x00);
  extender::setIrqHandler(0, nullptr);
  extender::setIrqHandler(3, nullptr);
  c.pic().pulse(3);
  c.pic().acknowledge(3);
  c.pic().pulse(0);
  c.pic().acknowledge(0);
  cpu::out8(pic::kMasterCommand, 0x0B);  // OCW3: read ISR
  EXPECT_EQ(cpu::in8(pic::kMasterCommand), 0x09);
  cpu::out8(pic::kMasterCommand, pic::kNonSpecificEoi);
  EXPECT_EQ(cpu::in8(pic::kMasterCommand), 0x08) << "level 0 ended first";
  cpu::out8(pic::kMasterCommand, 0x63);  // specific EOI for level 3
  EXPECT_EQ(cpu::in8(pic::kMasterCommand), 0x00);
}

TEST(PicRegisters, InitialisationSetsTheVectorBaseAndClearsTheMask) {
  Controllers c;
  cpu::out8(pic::kMasterCommand, 0x11);  // ICW1: edge, cascade, ICW4 follows
  EXPECT_EQ(cpu::in8(pic::kMasterMask), 0x00) << "the mask is cleared";
  cpu::out8(pic::kMasterMask, 0x50);  // ICW2: vector base 50h
  cpu::out8(pic::kMasterMask, 0x04);  // ICW3: slave on input 2
  cpu::out8(pic::kMasterMask, 0x03);  // ICW4: 8086 mode, automatic EOI
  cpu::out8(pic::kMasterMask, 0xFA);  // OCW1 again
  EXPECT_EQ(cpu::in8(pic::kMasterMask), 0xFA);
  c.pic().pulse(0);
  EXPECT_EQ(c.pic().acknowledge(0), 0x50);
  EXPECT_EQ(c.pic().master().isr, 0x00) << "automatic EOI leaves nothing in service";
}

TEST(PicDelivery, WithoutAProtectedModeHandlerTheRealModeVectorRuns) {
  Controllers c;
  extender::setIrqHandler(0, nullptr);
  Memory& ram = c.bm.machine.memory();
  uint16_t before = ram.word(0x46C);
  cpu::out8(pic::kMasterMask, 0xFE);
  c.pic().pulse(0);
  cpu::sti();
  EXPECT_EQ(ram.word(0x46C), before + 1) << "the BIOS's timer tick counted";
  EXPECT_EQ(c.pic().master().isr, 0x00) << "and it sent its EOI";
}
}  // namespace
