// Sound card driver: the GF1's ports and registers as the player uses them (docs/hardware.md section 9),
// the card's reset, memory probe, interrupt installation and release, and VolumeTable.
// Not used: DMA, the card's MIDI port, voices 16-31 beyond stopping them, the voices' own
// boundary and ramp interrupts; the only interrupt source the player enables is timer 2.
#include "magazine/player/card.h"

#include "machine/cpu.h"
#include "machine/ports.h"
#include "machine/realmode.h"
#include "magazine/player/player.h"

namespace player {

// Drives the card by writing a register number to the select port and then passing the data
// through a data port. Voice registers act on the voice last picked with selectVoice, so callers
// select first. resetCard silences the voices, installCardInterrupt points the IRQ's vector at the
// replay and starts the pacing timer, and stopMusic ends in releaseCardInterrupt, which puts the
// saved vector back. All of it relies on cardPort and cardIrq being set beforehand. In the table a
// doubled volume adds 1000h to the word: 16 gives D7C0h, 32 gives E7C0h.
const uint16_t VolumeTable[65] = {
    0x57D0, 0x97C0, 0xA7C0, 0xAFD0, 0xB7C0, 0xBBD0, 0xBFD0, 0xC3D0,  //
    0xC7C0, 0xC9D0, 0xCBD0, 0xCDD0, 0xCFD0, 0xD1D0, 0xD3D0, 0xD5D0,  //
    0xD7C0, 0xD8D0, 0xD9D0, 0xDAD0, 0xDBD0, 0xDCD0, 0xDDD0, 0xDED0,  //
    0xDFD0, 0xE0D0, 0xE1D0, 0xE2D0, 0xE3D0, 0xE4D0, 0xE5D0, 0xE6D0,  //
    0xE7C0, 0xE850, 0xE8D0, 0xE950, 0xE9D0, 0xEA50, 0xEAD0, 0xEB50,  //
    0xEBD0, 0xEC50, 0xECD0, 0xED50, 0xEDD0, 0xEE50, 0xEED0, 0xEF50,  //
    0xEFD0, 0xF050, 0xF0D0, 0xF150, 0xF1D0, 0xF250, 0xF2D0, 0xF350,  //
    0xF3D0, 0xF450, 0xF4D0, 0xF550, 0xF5D0, 0xF650, 0xF6D0, 0xF750,  //
    0xFFD0};

uint8_t cardBanks;

namespace {
constexpr uint8_t kTimer2Enabled = 0x08;
// Timer 2 counts up in steps of 320 microseconds and interrupts on overflow; from FDh that takes 3
// steps, about 0.96 ms.
constexpr uint8_t kTimer2CountFd = 0xFD;
constexpr uint8_t kStartTimer2 = 0x02;
constexpr int kSettleReads = 7;

// The vector that installCardInterrupt replaced, kept until releaseCardInterrupt puts it back.
uint8_t vectorNumber;
// Offset in the low word and segment in the high word, as the vector table stores them. It is
// valid just while vectorReplaced is true.
uint32_t savedVector;
bool vectorReplaced;

uint16_t cardPortPlus(uint16_t offset) { return static_cast<uint16_t>(cardPort + offset); }

uint8_t* vectorEntry(uint8_t vector) { return realmode::memory(0, static_cast<uint16_t>(vector * 4), 4); }

// Splits the 20-bit address over a register pair: bits 7-19 go in the high register, bits 0-6 in
// the top of the low one, with a zero fraction below. Bank 1, offset 1234h gives 0224h and 6800h.
void writeAddressPair(uint8_t highRegister, CardAddress a) {
  writeRegister16(highRegister, static_cast<uint16_t>((a.offset >> 7) | (a.bank << 9)));
  writeRegister16(static_cast<uint8_t>(highRegister + 1), static_cast<uint16_t>(a.offset << 9));
}

// The values are thrown away: reading these registers is what clears the card's pending DMA,
// sampling and voice interrupts.
void clearPendingInterrupts() {
  readRegister8(gf1::reg::kDmaControl);
  readRegister8(gf1::reg::kSamplingControl);
  readRegister8(gf1::reg::kInterruptSource);
}
}  // namespace

CardAddress cardAddressPlus(CardAddress a, uint16_t bytes) {
  // The sum is taken in 32 bits so that the carry survives: offset FFF0h plus 20h gives offset
  // 0010h in the next bank.
  uint32_t sum = static_cast<uint32_t>(a.offset) + bytes;
  return {static_cast<uint16_t>(sum & 0xFFFF), static_cast<uint16_t>(a.bank + (sum >> 16))};
}

uint32_t linearCardAddress(CardAddress a) { return (static_cast<uint32_t>(a.bank) << 16) + a.offset; }

void selectVoice(uint8_t voice) { cpu::out8(cardPortPlus(gf1::port::kVoiceSelect), voice); }

void writeRegister8(uint8_t r, uint8_t value) {
  cpu::out8(cardPortPlus(gf1::port::kRegisterSelect), r);
  cpu::out8(cardPortPlus(gf1::port::kDataHigh), value);
}

void writeRegister16(uint8_t r, uint16_t value) {
  cpu::out8(cardPortPlus(gf1::port::kRegisterSelect), r);
  cpu::out16(cardPortPlus(gf1::port::kDataLow), value);
}

uint8_t readRegister8(uint8_t r) {
  cpu::out8(cardPortPlus(gf1::port::kRegisterSelect), r);
  return cpu::in8(cardPortPlus(gf1::port::kDataHigh));
}

uint16_t readRegister16(uint8_t r) {
  cpu::out8(cardPortPlus(gf1::port::kRegisterSelect), r);
  return cpu::in16(cardPortPlus(gf1::port::kDataLow));
}

void pokeDram(uint32_t address, uint8_t value) {
  writeRegister16(gf1::reg::kDramAddressLow, static_cast<uint16_t>(address & 0xFFFF));
  // Only address bits 16-19 reach the card, so an address of 1 MB or more wraps round to the
  // bottom.
  writeRegister8(gf1::reg::kDramAddressHigh, static_cast<uint8_t>((address >> 16) & 0x0F));
  cpu::out8(cardPortPlus(gf1::port::kDramData), value);
}

uint8_t peekDram(uint32_t address) {
  writeRegister16(gf1::reg::kDramAddressLow, static_cast<uint16_t>(address & 0xFFFF));
  writeRegister8(gf1::reg::kDramAddressHigh, static_cast<uint8_t>((address >> 16) & 0x0F));
  return cpu::in8(cardPortPlus(gf1::port::kDramData));
}

void settleDelay() {
  // The bytes read don't matter. A port read is paced by the bus rather than the processor, so the
  // wait doesn't shrink much on a faster machine.
  for (int i = 0; i < kSettleReads; ++i) cpu::in8(cardPort);
}

// startVolumeRamp(F750h, 57D0h) falls with bounds 57h and F7h.
// Test: CardDriver.RampsAndAddresses
void startVolumeRamp(uint16_t from, uint16_t to) {
  bool rising = from < to;
  uint16_t lower = rising ? from : to;
  uint16_t upper = rising ? to : from;
  // The bounds are the high bytes of the volume words, lower one first whatever the direction.
  // From 97C0h to C7C0h they are 97h and C7h. The control register is written last because that
  // write starts the ramp.
  writeRegister8(gf1::reg::kRampStart, static_cast<uint8_t>(lower >> 8));
  writeRegister8(gf1::reg::kRampEnd, static_cast<uint8_t>(upper >> 8));
  writeRegister8(gf1::reg::kVolumeControl, rising ? kRampUp : kRampDown);
}

void writeVoicePosition(CardAddress a) { writeAddressPair(gf1::reg::kPositionHigh, a); }
void writeVoiceLoopStart(CardAddress a) { writeAddressPair(gf1::reg::kLoopStartHigh, a); }
void writeVoiceEnd(CardAddress a) { writeAddressPair(gf1::reg::kEndHigh, a); }

uint16_t readVoicePositionOffset() {
  uint16_t high = readRegister16(gf1::reg::kPositionHigh + gf1::reg::kRead);
  uint16_t low = readRegister16(gf1::reg::kPositionLow + gf1::reg::kRead);
  // Undoes writeAddressPair and lets the cast drop the bank: 0224h and 6800h give 1234h again.
  return static_cast<uint16_t>((high << 7) | (low >> 9));
}

uint8_t irqLatchValue(uint16_t irq) {
  switch (irq) {
    case 2: return 0x41;
    case 3: return 0x43;
    case 5: return 0x42;
    case 7: return 0x44;
    case 11: return 0x45;
    case 12: return 0x46;
    case 15: return 0x47;
    default: return 0x40;  // a line the card can't drive: no IRQ selected
  }
}

uint8_t vectorNumberOf(uint16_t irq) {
  // The first controller's lines start at vector 08h, the second's at 70h: IRQ 7 is vector 0Fh,
  // IRQ 11 is 73h.
  return static_cast<uint8_t>(irq <= 7 ? irq + 0x08 : irq + 0x68);
}

// cardIrq 11 is bit 3 of A1h, cardIrq 7 bit 7 of 21h, and no other bit changes.
// Test: CardInterrupt.InstalledMaskedAndReleased
void setIrqMask(uint8_t bit) {
  uint8_t high = cpu::in8(pic::kSlaveMask);
  uint8_t low = cpu::in8(pic::kMasterMask);
  uint16_t mask = static_cast<uint16_t>(low | (high << 8));
  uint16_t line = static_cast<uint16_t>(1u << (cardIrq & 15));  // an IRQ above 15 would shift past the mask
  mask = static_cast<uint16_t>(bit ? (mask | line) : (mask & ~line));
  cpu::out8(pic::kMasterMask, static_cast<uint8_t>(mask & 0xFF));
  cpu::out8(pic::kSlaveMask, static_cast<uint8_t>(mask >> 8));
}

void installCardInterrupt(realmode::Procedure handler) {
  // Interrupts stay off until the end because the timer starts before the vector is in place, and
  // the vector is written a byte at a time.
  cpu::cli();
  // This value makes the next write to the latch port set the IRQ, so the latch write must follow
  // directly.
  cpu::out8(cardPortPlus(gf1::port::kMixControl), gf1::mix::kIrqLatchNext);
  cpu::out8(cardPortPlus(gf1::port::kIrqDmaLatch), irqLatchValue(cardIrq));
  cpu::out8(cardPortPlus(gf1::port::kMixControl), gf1::mix::kLineOut);
  writeRegister8(gf1::reg::kReset, 0x03);
  writeRegister8(gf1::reg::kTimer2Count, kTimer2CountFd);
  writeRegister8(gf1::reg::kTimerControl, kTimer2Enabled);
  cpu::out8(cardPortPlus(gf1::port::kTimerCommand), gf1::kTimerControlIndex);
  cpu::out8(cardPortPlus(gf1::port::kTimerData), kStartTimer2);
  // A second start keeps the vector saved by the first, so that the release restores DOS's own.
  if (!vectorReplaced) {
    // The number is kept with the vector so that the release writes to the same table entry.
    vectorNumber = vectorNumberOf(cardIrq);
    uint8_t* v = vectorEntry(vectorNumber);
    savedVector = static_cast<uint32_t>(v[0] | (v[1] << 8)) | (static_cast<uint32_t>(v[2] | (v[3] << 8)) << 16);
    vectorReplaced = true;
  }
  uint32_t far = realmode::farPointer(handler);
  uint8_t* v = vectorEntry(vectorNumber);
  v[0] = far & 0xFF;
  v[1] = (far >> 8) & 0xFF;
  v[2] = (far >> 16) & 0xFF;
  v[3] = (far >> 24) & 0xFF;
  // The line is opened only once the whole vector points at the handler.
  setIrqMask(0);
  cpu::sti();
}

void releaseCardInterrupt() {
  // The card is held in reset and its line masked before the vector changes back, so the card's
  // interrupt can't arrive through the old vector.
  writeRegister8(gf1::reg::kReset, 0x00);
  cpu::out8(cardPortPlus(gf1::port::kMixControl), gf1::mix::kOff);
  setIrqMask(1);
  // Without a start there is no saved vector, and the table keeps what it holds.
  if (vectorReplaced) {
    uint8_t* v = vectorEntry(vectorNumber);
    v[0] = savedVector & 0xFF;
    v[1] = (savedVector >> 8) & 0xFF;
    v[2] = (savedVector >> 16) & 0xFF;
    v[3] = (savedVector >> 24) & 0xFF;
    vectorReplaced = false;
  }
}

void acknowledgeCardTimer() {
  // Turning the timer's interrupt off clears the pending request; turning it on again lets the
  // next overflow interrupt.
  writeRegister8(gf1::reg::kTimerControl, 0x00);
  writeRegister8(gf1::reg::kTimerControl, kTimer2Enabled);
}

void endCardInterrupt() {
  // An IRQ of 8 or above passes through both controllers, so both must be told that it is
  // finished.
  cpu::out8(pic::kSlaveCommand, pic::kNonSpecificEoi);
  cpu::out8(pic::kMasterCommand, pic::kNonSpecificEoi);
}

// Forgets the saved vector without writing it back, so an installed handler has to be released
// before this is called.
void reloadCardData() {
  cardBanks = 0;
  vectorNumber = 0;
  savedVector = 0;
  vectorReplaced = false;
}

}  // namespace player

using namespace player;

void resetCard() {
  // The reset bit must be held low and then high for a moment, hence a delay after each write.
  writeRegister8(gf1::reg::kReset, 0x00);
  settleDelay();
  writeRegister8(gf1::reg::kReset, 0x01);
  settleDelay();
  writeRegister8(gf1::reg::kDmaControl, 0x00);
  writeRegister8(gf1::reg::kTimerControl, 0x00);
  writeRegister8(gf1::reg::kSamplingControl, 0x00);
  // The register takes the number of active voices less one: 16 voices give CFh.
  writeRegister8(gf1::reg::kActiveVoices, 0xC0 | (kVoiceCount - 1));
  cpu::in8(static_cast<uint16_t>(cardPort + gf1::port::kIrqStatus));
  clearPendingInterrupts();
  for (int v = 31; v >= 0; --v) {
    selectVoice(static_cast<uint8_t>(v));
    writeRegister8(gf1::reg::kVoiceControl, kStopVoice);
    settleDelay();
    writeRegister8(gf1::reg::kVolumeControl, kStopRamp);
  }
  // Cleared a second time, since voices still running during the loop above may have raised new
  // interrupts.
  clearPendingInterrupts();
  writeRegister8(gf1::reg::kReset, 0x07);
  for (int v = 0; v < kVoiceCount; ++v) {
    selectVoice(static_cast<uint8_t>(v));
    writeRegister8(gf1::reg::kRampRate, 0x3F);
    // Starts each voice at the silence word, a known point for its first ramp.
    writeRegister16(gf1::reg::kCurrentVolume, VolumeTable[0]);
  }
}

// Counts banks from the bottom and stops at the first that fails, so cardBanks ends between 0 and
// 4. Across the three test bytes each bit is both 0 and 1, so a line stuck at one level shows up.
// The test overwrites the first byte of each bank it tries, so it must run before samples are
// loaded.
void probeCardMemory() {
  static constexpr uint8_t kTestBytes[3] = {0x47, 0x58, 0xAA};
  cardBanks = 0;
  for (uint32_t bank = 0; bank < 4; ++bank) {
    uint32_t address = bank * 0x40000;  // 256 KB banks: bank byte 4k, offset 0
    for (uint8_t b : kTestBytes) {
      pokeDram(address, b);
      if (peekDram(address) != b) return;
    }
    ++cardBanks;
  }
}

void stopMusic() {
  cpu::out8(static_cast<uint16_t>(cardPort + gf1::port::kMixControl), gf1::mix::kSilent);
  // Only the voices that play channels need stopping here; resetCard has already stopped the rest.
  for (int v = kVoiceCount - 1; v >= 0; --v) {
    selectVoice(static_cast<uint8_t>(v));
    writeRegister8(gf1::reg::kVoiceControl, kStopVoice);
    settleDelay();
    writeRegister8(gf1::reg::kVolumeControl, kStopRamp);
  }
  releaseCardInterrupt();
}
