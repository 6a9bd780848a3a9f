// The player's sound card driver on the machine's card: reset, memory probe, the volume ramp and
// address primitives, and the interrupt's installation, masking and release for every IRQ the
// card can use, read back from the card's registers, the vector table and the 8259 masks.
#include <gtest/gtest.h>

#include "machine/cpu.h"
#include "machine/ports.h"
#include "machine/realmode.h"
#include "magazine/player/card.h"
#include "magazine/player/player.h"
#include "magazine/player/replay.h"
#include "tests/support/player_fixture.h"

using namespace playertest;
using namespace player;

namespace {

uint8_t voiceRegister8(int voice, uint8_t r) {
  selectVoice(static_cast<uint8_t>(voice));
  return readRegister8(static_cast<uint8_t>(r + gf1::reg::kRead));
}
uint16_t voiceRegister16(int voice, uint8_t r) {
  selectVoice(static_cast<uint8_t>(voice));
  return readRegister16(static_cast<uint8_t>(r + gf1::reg::kRead));
}

uint32_t vector(uint8_t number) {
  const uint8_t* v = realmode::memory(0, static_cast<uint16_t>(number * 4), 4);
  return static_cast<uint32_t>(v[0] | (v[1] << 8)) | (static_cast<uint32_t>(v[2] | (v[3] << 8)) << 16);
}
uint16_t picMasks() { return static_cast<uint16_t>(cpu::in8(pic::kMasterMask) | (cpu::in8(pic::kSlaveMask) << 8)); }

TEST(CardDriver, ResetLeavesSixteenSilentStoppedVoices) {
  PlayerMachine m(playerConfig({}));
  ASSERT_CARD_ANSWERS(m);
  // Leave the card in a state the reset must undo.
  selectVoice(5);
  writeRegister16(gf1::reg::kCurrentVolume, 0xF000);
  writeRegister8(gf1::reg::kVoiceControl, kPlayLoop);
  resetCard();
  EXPECT_EQ(m.machine.gf1().activeVoices(), 16);
  EXPECT_EQ(readRegister8(gf1::reg::kReset), 0x07);
  for (int v = 0; v < 32; ++v) {
    SCOPED_TRACE(testing::Message() << "voice " << v);
    EXPECT_EQ(voiceRegister8(v, gf1::reg::kVoiceControl) & 0x03, 0x03);
    EXPECT_EQ(voiceRegister8(v, gf1::reg::kVolumeControl) & 0x03, 0x03);
    if (v < 16) {
      EXPECT_EQ(voiceRegister8(v, gf1::reg::kRampRate), 0x3F);
      EXPECT_EQ(voiceRegister16(v, gf1::reg::kCurrentVolume), 0x57D0);
    }
  }
}

TEST(CardDriver, MemoryProbeCountsTheBanks) {
  PlayerMachine m(playerConfig({}));
  ASSERT_CARD_ANSWERS(m);
  resetCard();
  probeCardMemory();
  EXPECT_EQ(cardBanks, 4);
  for (uint32_t bank = 0; bank < 4; ++bank) EXPECT_EQ(m.machine.gf1().dram(bank * 0x40000), 0xAA);
}

TEST(CardDriver, RampsAndAddresses) {
  PlayerMachine m(playerConfig({}));
  ASSERT_CARD_ANSWERS(m);
  resetCard();
  selectVoice(3);
  writeRegister8(gf1::reg::kVolumeControl, kStopRamp);
  startVolumeRamp(0xF750, 0x57D0);
  EXPECT_EQ(voiceRegister8(3, gf1::reg::kRampStart), 0x57);
  EXPECT_EQ(voiceRegister8(3, gf1::reg::kRampEnd), 0xF7);
  EXPECT_EQ(voiceRegister8(3, gf1::reg::kVolumeControl) & 0x40, 0x40);  // falling
  selectVoice(4);
  writeRegister8(gf1::reg::kVolumeControl, kStopRamp);
  startVolumeRamp(0x97C0, 0xE8D0);
  EXPECT_EQ(voiceRegister8(4, gf1::reg::kRampStart), 0x97);
  EXPECT_EQ(voiceRegister8(4, gf1::reg::kRampEnd), 0xE8);
  EXPECT_EQ(voiceRegister8(4, gf1::reg::kVolumeControl) & 0x40, 0x00);  // rising

  // Bank 1, offset 8000h: high 0300h, low 0000h.
  selectVoice(6);
  writeVoicePosition({0x8000, 1});
  EXPECT_EQ(voiceRegister16(6, gf1::reg::kPositionHigh), 0x0300);
  EXPECT_EQ(voiceRegister16(6, gf1::reg::kPositionHigh + 1), 0x0000);
  writeVoiceEnd({0x1234, 3});
  EXPECT_EQ(voiceRegister16(6, gf1::reg::kEndHigh), (0x1234 >> 7) | (3 << 9));
  EXPECT_EQ(voiceRegister16(6, gf1::reg::kEndHigh + 1) & 0xFE00, (0x1234 << 9) & 0xFE00);
  selectVoice(6);
  writeVoicePosition({0x5432, 2});
  EXPECT_EQ(readVoicePositionOffset(), 0x5432);
}

struct IrqCase {
  uint16_t irq;
  uint8_t vector;
  uint16_t maskBit;  // in the 16-bit mask, 21h low and A1h high
  int line;          // the 8259 input the card drives
};

class CardInterrupt : public testing::TestWithParam<IrqCase> {};

// cardIrq 11 is vector 73h and bit 3 of A1h; cardIrq 7 is vector 0Fh and bit 7 of 21h.
TEST_P(CardInterrupt, InstalledMaskedAndReleased) {
  const IrqCase& c = GetParam();
  PlayerMachine m(playerConfig({}));
  ASSERT_CARD_ANSWERS(m);
  cardIrq = c.irq;
  const uint32_t dosVector = vector(c.vector);
  const uint16_t masksBefore = picMasks();
  resetCard();
  rewindSong();
  startMusic();
  cpu::cli();
  EXPECT_EQ(vector(c.vector), realmode::farPointer(musicInterrupt));
  EXPECT_EQ(picMasks(), masksBefore & ~(1u << c.maskBit));
  EXPECT_EQ(m.machine.gf1().irqLine(), c.line);
  EXPECT_EQ(readRegister8(gf1::reg::kTimer2Count), 0xFD);
  EXPECT_EQ(readRegister8(gf1::reg::kTimerControl), 0x08);
  EXPECT_EQ(readRegister8(gf1::reg::kReset), 0x03);

  maskMusicIrq();
  EXPECT_EQ(picMasks(), masksBefore | (1u << c.maskBit));
  unmaskMusicIrq();
  EXPECT_EQ(picMasks(), masksBefore & ~(1u << c.maskBit));

  stopMusic();
  EXPECT_EQ(vector(c.vector), dosVector);
  EXPECT_EQ(picMasks(), masksBefore | (1u << c.maskBit));
  EXPECT_EQ(readRegister8(gf1::reg::kReset), 0x00);
}

INSTANTIATE_TEST_SUITE_P(Irqs, CardInterrupt,
                         testing::Values(IrqCase{2, 0x0A, 2, 9}, IrqCase{3, 0x0B, 3, 3}, IrqCase{5, 0x0D, 5, 5},
                                         IrqCase{7, 0x0F, 7, 7}, IrqCase{11, 0x73, 11, 11}, IrqCase{12, 0x74, 12, 12},
                                         IrqCase{15, 0x77, 15, 15}),
                         [](const auto& info) { return "irq" + std::to_string(info.param.irq); });

// The machine's card delivers the timer interrupt that the tempo arithmetic is built on, 550 a
// second: at tempo 125 and speed 5 that is ten rows a second.
TEST(CardDriver, TheCardsTimerDrivesTheReplay) {
  S3mModule module;
  module.orders = {0, 0xFF};
  module.speed = 5;
  module.samples.push_back(S3mSample{.data = std::vector<uint8_t>(100, 0xA0)});
  module.patterns.resize(1);
  PlayerMachine m(playerConfig(programFileWith(module.build())));
  ASSERT_CARD_ANSWERS(m);
  m.startSong();
  m.runUntil(m.machine.now() + 3 * kPsPerSecond);
  EXPECT_NEAR(static_cast<double>(m.rows.size()), 30.0, 1.0);
  ASSERT_GE(m.rows.size(), 2u);
  EXPECT_NEAR(static_cast<double>(m.rows[1].timePs - m.rows[0].timePs), 0.1 * kPsPerSecond, 0.002 * kPsPerSecond);
  stopMusic();
  size_t rowsAtStop = m.rows.size();
  m.runUntil(m.machine.now() + kPsPerSecond);
  EXPECT_EQ(m.rows.size(), rowsAtStop);
}

}  // namespace
