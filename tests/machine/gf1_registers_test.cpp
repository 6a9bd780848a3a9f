// The GF1's register file as a program sees it: the jumpers, voice and global registers read back
// at register + 80h, the sample memory behind 43h/44h and B+107h, the reset register and what a
// reset clears, the IRQ latch and the global interrupt reads 41h, 49h and 8Fh.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "machine/ports.h"
#include "tests/machine/gf1_card_ports.h"

using gf1test::CardPorts;

namespace {
TEST(Gf1Jumpers, TheCardAnswersOnlyAtItsBasePort) {
  // The card in the machine and the CardPorts helper must be given the same base, as the helper
  // writes to whatever ports its own base yields. A byte stored through the configured base must
  // come back there, while the same peek made through 220h finds no card and reads FFh.
  for (uint16_t base : {0x210, 0x240, 0x260}) {
    BareMachine bare(gf1test::cardAt(base));
    CardPorts card{base};
    card.bringUp();
    card.poke(0x1234, 0x5A);
    EXPECT_EQ(card.peek(0x1234), 0x5A) << std::hex << base;
    CardPorts elsewhere{static_cast<uint16_t>(base == 0x220 ? 0x230 : 0x220)};
    EXPECT_EQ(elsewhere.peek(0x1234), 0xFF) << "nothing answers at another base";
  }
  // With no card fitted the poke has nowhere to go, so the peek gives FFh and not the 47h just
  // written, and the chip claims no port even at 220h.
  MachineConfig none;
  none.cardPresent = false;
  BareMachine bare(none);
  CardPorts card;
  card.poke(0x10, 0x47);
  EXPECT_EQ(card.peek(0x10), 0xFF);
  EXPECT_FALSE(bare.machine.gf1().claims(0x220));
}

TEST(Gf1Jumpers, TheCardClaimsItsTenPortsAndNoOthers) {
  using namespace gf1::port;
  // Offsets from the base port, not absolute ports; the loops below add the base.
  const std::vector<uint16_t> ports = {kMixControl,  kIrqStatus,      kTimerCommand, kTimerData, kIrqDmaLatch,
                                       kVoiceSelect, kRegisterSelect, kDataLow,      kDataHigh,  kDramData};
  for (uint16_t base : {0x210, 0x220, 0x260}) {
    BareMachine bare(gf1test::cardAt(base));
    // The sweep starts 20h below the base and runs to B+11Fh, past the highest register port at
    // B+107h, so a claim that is too wide on either side or in the gaps between the ports fails
    // here.
    for (int off = -0x20; off < 0x120; ++off) {
      uint16_t port = static_cast<uint16_t>(base + off);
      bool expected = off >= 0 && std::find(ports.begin(), ports.end(), off) != ports.end();
      EXPECT_EQ(bare.machine.gf1().claims(port), expected) << std::hex << "base " << base << " port " << port;
    }
  }
  MachineConfig none;
  none.cardPresent = false;
  BareMachine bare(none);
  for (uint16_t off : ports) EXPECT_FALSE(bare.machine.gf1().claims(static_cast<uint16_t>(0x220 + off)));
}

TEST(Gf1Registers, VoiceRegistersReadBackAtPlus80h) {
  BareMachine bare;
  CardPorts card;
  card.bringUp();
  card.select(7);
  card.write16(gf1::reg::kFrequency, 0x1234);
  // An address is split over two registers: the high one holds bits 19-7 and the low one holds
  // bits 6-0 in its bits 15-9. 4ABCDh therefore reads back as 0957h and 9A00h.
  card.address(gf1::reg::kLoopStartHigh, 0x4ABCD);
  card.address(gf1::reg::kEndHigh, 0xFFFFF);
  card.write8(gf1::reg::kRampRate, 0x9A);
  card.write8(gf1::reg::kRampStart, 0x21);
  card.write8(gf1::reg::kRampEnd, 0xE4);
  card.write16(gf1::reg::kCurrentVolume, 0xB7C5);
  card.write8(gf1::reg::kPan, 0x1B);
  // The last argument is the fraction in 1/512 of a sample. position() counts in the same unit,
  // hence the expected 12345h * 512 + 1FFh.
  card.address(gf1::reg::kPositionHigh, 0x12345, 0x1FF);
  card.select(8);
  card.write16(gf1::reg::kFrequency, 0x0000);  // another voice's registers are its own
  card.select(7);
  EXPECT_EQ(card.read16(gf1::reg::kRead | gf1::reg::kFrequency), 0x1234);
  EXPECT_EQ(card.read16(gf1::reg::kRead | gf1::reg::kLoopStartHigh), 0x4ABCD >> 7);
  EXPECT_EQ(card.read16(gf1::reg::kRead | gf1::reg::kLoopStartLow), (0x4ABCD & 0x7F) << 9);
  EXPECT_EQ(card.read16(gf1::reg::kRead | gf1::reg::kEndHigh), 0x1FFF);
  EXPECT_EQ(card.read8(gf1::reg::kRead | gf1::reg::kRampRate), 0x9A);
  EXPECT_EQ(card.read8(gf1::reg::kRead | gf1::reg::kRampStart), 0x21);
  EXPECT_EQ(card.read8(gf1::reg::kRead | gf1::reg::kRampEnd), 0xE4);
  EXPECT_EQ(card.read16(gf1::reg::kRead | gf1::reg::kCurrentVolume), 0xB7C0) << "bits 3-0 of the volume are not kept";
  EXPECT_EQ(card.read8(gf1::reg::kRead | gf1::reg::kPan), 0x0B) << "pan is 4 bits";
  EXPECT_EQ(card.position(), 0x12345u * 512 + 0x1FF);
  EXPECT_EQ(card.read8(gf1::reg::kRead | gf1::reg::kVoiceControl), 0x03) << "stopped";
}

TEST(Gf1Registers, SixteenBitRegistersTakeEffectOnTheHighByte) {
  BareMachine bare;
  CardPorts card;
  card.bringUp();
  card.select(1);
  // The ports are driven one byte at a time here, because the low half has to arrive without the
  // high half that completes the write.
  card.out(gf1::port::kRegisterSelect, 0x01);
  card.out(gf1::port::kDataLow, 0x78);
  EXPECT_EQ(card.read16(gf1::reg::kRead | gf1::reg::kFrequency), 0x0000) << "the low byte alone changes nothing";
  // The read above moved the register select to 81h, so 01h has to be selected again before any
  // data byte is meant for the frequency.
  card.out(gf1::port::kRegisterSelect, 0x01);
  card.out(gf1::port::kDataLow, 0x78);
  card.out(gf1::port::kDataHigh, 0x56);
  EXPECT_EQ(card.read16(gf1::reg::kRead | gf1::reg::kFrequency), 0x5678);
  card.out(gf1::port::kRegisterSelect, 0x81);
  EXPECT_EQ(card.in(gf1::port::kDataLow), 0x78);
  EXPECT_EQ(card.in(gf1::port::kDataHigh), 0x56);
  // A 16-bit OUT to B+104h gives an 8-bit register its high byte.
  card.out(gf1::port::kRegisterSelect, 0x0C);
  // The word splits into 09h for B+104h and 0Dh for B+105h. The pan must end as 0Dh, so the byte
  // from the high port is the one that counts.
  cpu::out16(0x220 + gf1::port::kDataLow, 0x0D09);
  EXPECT_EQ(card.read8(gf1::reg::kRead | gf1::reg::kPan), 0x0D);
  // Voice and register select in one 16-bit OUT at B+102h.
  cpu::out16(0x220 + gf1::port::kVoiceSelect, 0x8101);
  // The low byte 01h picked voice 1 and the high byte 81h picked its frequency for reading, so
  // this word is the 5678h stored above.
  EXPECT_EQ(cpu::in16(0x220 + gf1::port::kDataLow), 0x5678);
}

TEST(Gf1Memory, BytesGoThroughTheAddressRegistersWithoutIncrement) {
  BareMachine bare;
  CardPorts card;
  card.bringUp();
  struct {
    uint32_t address;
    uint8_t value;
  } cases[] = {{0x00000, 0x47}, {0x40000, 0x58}, {0x8FFFF, 0xAA}, {0xC1234, 0x01}, {0xFFFFF, 0x80}};
  // All the bytes are written before any is read back. If the upper address bits were dropped,
  // 40000h would land on 00000h and the 47h there would be lost.
  for (const auto& c : cases) card.poke(c.address, c.value);
  for (const auto& c : cases) {
    EXPECT_EQ(card.peek(c.address), c.value) << std::hex << c.address;
    // This looks into the memory directly, so a fault shared by the write and read paths of the
    // ports cannot hide.
    EXPECT_EQ(bare.machine.gf1().dram(c.address), c.value);
  }
  card.write16(gf1::reg::kDramAddressLow, 0x1234);
  card.write8(gf1::reg::kDramAddressHigh, 0x0C);
  card.out(gf1::port::kDramData, 0x11);
  // The second byte goes to C1234h again and replaces 11h. A program has to set the address anew
  // for every byte it stores.
  card.out(gf1::port::kDramData, 0x22);
  EXPECT_EQ(card.in(gf1::port::kDramData), 0x22) << "the address does not step";
  EXPECT_EQ(card.read16(gf1::reg::kDramAddressLow), 0x1234);
  EXPECT_EQ(card.read8(gf1::reg::kDramAddressHigh), 0x0C);
  // Only the high part is rewritten. F3h keeps its low four bits, and with the 1234h still in the
  // low register the address becomes 31234h; C1234h must keep its 22h.
  card.write8(gf1::reg::kDramAddressHigh, 0xF3);  // bits 3-0 are address bits 19-16
  card.out(gf1::port::kDramData, 0x33);
  EXPECT_EQ(bare.machine.gf1().dram(0x31234), 0x33);
  EXPECT_EQ(bare.machine.gf1().dram(0xC1234), 0x22);
}

// A reset stops every voice and ramp, zeroes the volumes, centres the pans, selects 14 voices,
// stops the timers; leaving it clears the DAC and IRQ enables.
TEST(Gf1Reset, ResetClearsTheVoicesAndTimersAndLeavingItClearsTheEnables) {
  BareMachine bare;
  CardPorts card;
  card.bringUp(16, 0x07);
  EXPECT_EQ(card.read8(gf1::reg::kReset), 0x07);
  card.pokeBytes(0, std::vector<int>(64, 90));
  // Control 08h makes the voice loop, so it cannot stop by itself: the stopped bit read after the
  // reset can only come from the reset. Pan 2 likewise differs from the centre value 7 expected
  // later.
  card.startVoice(3, {.start = 0, .end = 60, .position = 0, .pan = 2, .control = 0x08});
  card.select(3);
  card.write8(gf1::reg::kRampRate, 0x01);
  card.write8(gf1::reg::kRampEnd, 0xF0);
  card.write8(gf1::reg::kVolumeControl, 0x00);
  card.write8(gf1::reg::kTimer2Count, 0xFD);
  card.write8(gf1::reg::kTimerControl, 0x08);
  card.out(gf1::port::kTimerCommand, gf1::kTimerControlIndex);
  card.out(gf1::port::kTimerData, 0x02);
  // Without this check the later one, that the timer event is no longer armed, would also pass if
  // the timer had never started.
  ASSERT_TRUE(bare.machine.events().armed(EventSlot::CardTimer));

  card.write8(gf1::reg::kReset, 0x00);
  EXPECT_EQ(card.read8(gf1::reg::kReset), 0x00);
  card.select(3);
  EXPECT_EQ(card.read8(gf1::reg::kRead | gf1::reg::kVoiceControl) & 0x01, 0x01);
  EXPECT_EQ(card.read8(gf1::reg::kRead | gf1::reg::kVolumeControl) & 0x01, 0x01);
  EXPECT_EQ(card.read16(gf1::reg::kRead | gf1::reg::kCurrentVolume), 0x0000);
  EXPECT_EQ(card.read8(gf1::reg::kRead | gf1::reg::kPan), 0x07);
  // The low five bits hold the voice count less one: EDh has 0Dh there, which is 13 + 1 = 14.
  EXPECT_EQ(card.read8(gf1::reg::kRead | gf1::reg::kActiveVoices), 0xED) << "14 voices";
  EXPECT_EQ(card.read8(gf1::reg::kTimerControl), 0x00);
  EXPECT_FALSE(bare.machine.events().armed(EventSlot::CardTimer));
  EXPECT_EQ(bare.machine.gf1().outputRateDen(), 14);
  EXPECT_EQ(card.peek(10), 90) << "memory is kept";

  // The write that ends the reset sets bit 0 only. A program that wants the DAC and the IRQs on
  // must write 07h a second time, as the next lines do.
  card.write8(gf1::reg::kReset, 0x07);
  EXPECT_EQ(card.read8(gf1::reg::kReset), 0x01) << "leaving reset clears bits 1-2";
  card.write8(gf1::reg::kReset, 0x07);
  EXPECT_EQ(card.read8(gf1::reg::kReset), 0x07);
  card.write8(gf1::reg::kReset, 0x03);
  EXPECT_EQ(card.read8(gf1::reg::kReset), 0x03);
}

TEST(Gf1Reset, AVoiceHeldInResetDoesNotMove) {
  BareMachine bare;
  CardPorts card;
  card.bringUp();
  card.startVoice(0, {.start = 0, .end = 0x8000, .position = 0x100});
  card.write8(gf1::reg::kReset, 0x00);
  card.select(0);
  card.write8(gf1::reg::kVoiceControl, 0x00);  // told to play while the GF1 is held in reset
  // The position is taken after the play command, so whatever the voice covered before the reset
  // does not count.
  uint32_t p = card.position();
  bare.runUntil(bare.machine.now() + kPsPerMs);
  EXPECT_EQ(card.position(), p);
}

// cardIrq serves only the failure message; picInput is the line that irqLine() must report. They
// differ for IRQ 2, which arrives as 9.
struct LatchCase {
  int cardIrq;
  uint8_t latch;
  int picInput;
};
class Gf1Latch : public ::testing::TestWithParam<LatchCase> {};

// Latch bits 2-0: 1 = IRQ 2 (arriving at IRQ 9 on an AT), 2 = 5, 3 = 3, 4 = 7, 5 = 11,
// 6 = 12, 7 = 15; the player's values with bit 6 set to combine both channels.
TEST_P(Gf1Latch, PlayerLatchValueSelectsItsIrq) {
  BareMachine bare;
  CardPorts card;
  card.bringUp();
  // Bit 6 of the mix control routes the next B+0Bh write to the IRQ latch, so these two writes
  // must follow each other directly. The 09h afterwards keeps bit 3 set, without which the line is
  // not driven.
  card.out(gf1::port::kMixControl, 0x4B);
  card.out(gf1::port::kIrqDmaLatch, GetParam().latch);
  card.out(gf1::port::kMixControl, 0x09);
  EXPECT_EQ(bare.machine.gf1().irqLine(), GetParam().picInput) << "cardIrq " << GetParam().cardIrq;
}

INSTANTIATE_TEST_SUITE_P(PlayerIrqs, Gf1Latch,
                         ::testing::Values(LatchCase{2, 0x41, 9}, LatchCase{3, 0x43, 3}, LatchCase{5, 0x42, 5},
                                           LatchCase{7, 0x44, 7}, LatchCase{11, 0x45, 11}, LatchCase{12, 0x46, 12},
                                           LatchCase{15, 0x47, 15}));

TEST(Gf1Latch, OnlyTheVeryNextWriteProgramsTheLatch) {
  BareMachine bare;
  CardPorts card;
  card.bringUp();
  Gf1& gf1 = bare.machine.gf1();
  card.out(gf1::port::kMixControl, 0x4B);
  card.select(0);  // another write comes first: the latch is locked out
  card.out(gf1::port::kIrqDmaLatch, 0x45);
  card.out(gf1::port::kMixControl, 0x09);
  // -1 means that no IRQ line is driven; the latch still has no selection because the 45h was
  // ignored.
  EXPECT_EQ(gf1.irqLine(), -1);
  card.out(gf1::port::kMixControl, 0x0B);  // bit 6 clear: the next B+0Bh write is the DMA latch
  card.out(gf1::port::kIrqDmaLatch, 0x45);
  EXPECT_EQ(gf1.irqLine(), -1);
  card.out(gf1::port::kMixControl, 0x4B);
  EXPECT_EQ(card.in(gf1::port::kIrqStatus), 0x00);  // a read in between does not count
  card.out(gf1::port::kIrqDmaLatch, 0x45);
  EXPECT_EQ(gf1.irqLine(), 11);
  // 03h differs from 0Bh in bit 3 alone, so the line goes although the latch was programmed with
  // IRQ 11 just before.
  card.out(gf1::port::kMixControl, 0x03);  // latches off: the line is not driven
  EXPECT_EQ(gf1.irqLine(), -1);
}

// A voice reaching its end with its IRQ enabled is reported by B+6 bit 5 and by 8Fh (voice
// number, bit 7 clear), which clears it; the line goes up only with the master IRQ enable.
TEST(Gf1Interrupts, VoiceIrqIsReadAndClearedThroughEightFh) {
  // The two values differ in bit 2, the master IRQ enable. With 03h the voice IRQ must still be
  // reported in the status registers, but must not reach the line or the PIC.
  for (uint8_t resetValue : {0x07, 0x03}) {
    BareMachine bare;
    CardPorts card;
    card.bringUp(16, resetValue);
    card.out(gf1::port::kMixControl, 0x4B);
    card.out(gf1::port::kIrqDmaLatch, 0x45);
    card.out(gf1::port::kMixControl, 0x09);
    EXPECT_EQ(card.read8(gf1::reg::kInterruptSource), 0xE0) << "nothing pending";
    card.pokeBytes(0, std::vector<int>(32, 10));
    // Control 20h enables the voice IRQ and leaves the loop off, so the voice runs to address 16
    // once and raises a single interrupt.
    card.startVoice(13, {.start = 0, .end = 16, .position = 0, .control = 0x20});
    bare.runUntil(bare.machine.now() + kPsPerMs);
    EXPECT_EQ(card.in(gf1::port::kIrqStatus) & 0x20, 0x20);
    EXPECT_EQ(bare.machine.gf1().irqLineHigh(), resetValue == 0x07);
    // Latch value 45h selects IRQ 11, which is input 3 of the slave PIC (11 - 8), hence the mask
    // 08h.
    EXPECT_EQ(bare.machine.pic().slave().irr & 0x08, resetValue == 0x07 ? 0x08 : 0);
    // Reading 8Fh acknowledges the interrupt, so the checks of B+6, the line and the PIC have to
    // come before it. The value is 6Dh: bit 6 stays set because no ramp IRQ is pending, and the
    // low bits give voice 13.
    EXPECT_EQ(card.read8(gf1::reg::kInterruptSource), 0x20 | 0x40 | 13) << "voice 13, wave IRQ (bit 7 clear)";
    EXPECT_EQ(card.in(gf1::port::kIrqStatus) & 0x60, 0x00);
    EXPECT_FALSE(bare.machine.gf1().irqLineHigh());
    // A second read finds the queue empty again, which shows that one read was enough to clear the
    // only pending voice.
    EXPECT_EQ(card.read8(gf1::reg::kInterruptSource), 0xE0);
  }
}

TEST(Gf1Interrupts, DmaAndSamplingReadsReportNothingPending) {
  BareMachine bare;
  CardPorts card;
  card.bringUp();
  // Writing 00h to both controls starts neither a transfer nor sampling, so bit 6, the pending
  // flag when these registers are read, has no cause to be set.
  card.write8(gf1::reg::kDmaControl, 0x00);
  card.write8(gf1::reg::kSamplingControl, 0x00);
  EXPECT_EQ(card.read8(gf1::reg::kDmaControl) & 0x40, 0x00);
  EXPECT_EQ(card.read8(gf1::reg::kSamplingControl) & 0x40, 0x00);
  EXPECT_EQ(card.in(gf1::port::kIrqStatus), 0x00);
  EXPECT_FALSE(bare.machine.gf1().irqLineHigh());
}
}  // namespace
