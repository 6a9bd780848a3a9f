// The player's driver of the sound card's GF1 synthesiser: the ports and registers it touches, the
// primitive operations the loader and the replay build on, the card's start-up and shutdown, the
// timer that paces the replay, the acknowledgement of its interrupt and VolumeTable. Every access
// goes through the card's ports at cardPort; nothing here waits for or checks the card.
#pragma once
#include <cstdint>

#include "machine/realmode.h"

namespace player {

// Ports, relative to cardPort.
namespace port {
constexpr uint16_t kMixControl = 0x000;      // write: 4Bh, 09h (line out on), 03h, 0Bh
constexpr uint16_t kIrqStatus = 0x006;       // read once in resetCard, value discarded
constexpr uint16_t kTimerCommand = 0x008;    // 04h selects timer control
constexpr uint16_t kTimerData = 0x009;       // 02h starts timer 2
constexpr uint16_t kIrqControl = 0x00B;      // the IRQ latch, while mix control bit 6 is set
constexpr uint16_t kVoiceSelect = 0x102;     // voice 0-31 for the voice registers that follow
constexpr uint16_t kRegisterSelect = 0x103;  // register number (+ 80h to read a voice register)
constexpr uint16_t kDataLow = 0x104;         // 16-bit registers: one 16-bit access here
constexpr uint16_t kDataHigh = 0x105;        // 8-bit registers
constexpr uint16_t kDramData = 0x107;        // the card-memory byte at the address in 43h/44h
}  // namespace port

// Mix control values.
namespace mix {
constexpr uint8_t kIrqLatchNext = 0x4B;  // latches on, line in and out off, next B+0Bh write = IRQ latch
constexpr uint8_t kLineOut = 0x09;       // latches on, line out on
constexpr uint8_t kSilent = 0x03;        // latches off, line in and line out off
constexpr uint8_t kOff = 0x0B;           // latches on, line in and line out off
}  // namespace mix

// Registers. Voice registers act on the selected voice and are read at their number + 80h.
namespace reg {
constexpr uint8_t kVoiceControl = 0x00;     // 8: 03h stop, 00h play once, 08h play and loop
constexpr uint8_t kFrequency = 0x01;        // 16: freqControl, freqControl / 1024 samples a frame
constexpr uint8_t kLoopStartHigh = 0x02;    // 16: address bits 19-7
constexpr uint8_t kEndHigh = 0x04;          // 16: address bits 19-7
constexpr uint8_t kRampRate = 0x06;         // 8: 3Fh, increment 63 every output frame
constexpr uint8_t kRampStart = 0x07;        // 8: upper byte of the ramp's lower bound
constexpr uint8_t kRampEnd = 0x08;          // 8: upper byte of the ramp's upper bound
constexpr uint8_t kCurrentVolume = 0x09;    // 16: a VolumeTable word
constexpr uint8_t kPositionHigh = 0x0A;     // 16: current position, address bits 19-7
constexpr uint8_t kPositionLow = 0x0B;      // 16: address bits 6-0 in bits 15-9, fraction below
constexpr uint8_t kPan = 0x0C;              // 8: 0 left .. 15 right, 7 centre
constexpr uint8_t kVolumeControl = 0x0D;    // 8: 03h stop ramp, 00h rise, 40h fall
constexpr uint8_t kActiveVoices = 0x0E;     // 8: CFh = 16 voices
constexpr uint8_t kDmaControl = 0x41;       // 8: written 0, read to clear a DMA interrupt
constexpr uint8_t kDramAddressLow = 0x43;   // 16: card-memory address bits 15-0
constexpr uint8_t kDramAddressHigh = 0x44;  // 8: card-memory address bits 19-16
constexpr uint8_t kTimerControl = 0x45;     // 8: 08h timer 2 interrupt enabled
constexpr uint8_t kTimer2Count = 0x47;      // 8: FDh
constexpr uint8_t kSamplingControl = 0x49;  // 8: written 0, read to clear a sampling interrupt
constexpr uint8_t kReset = 0x4C;            // 8: 00h reset, 01h run, 03h + converters, 07h + IRQs
constexpr uint8_t kInterruptSource = 0x8F;  // 8: read to clear a voice interrupt
constexpr uint8_t kRead = 0x80;             // added to a voice register's number to read it
}  // namespace reg

constexpr uint8_t kStopVoice = 0x03;
constexpr uint8_t kStopRamp = 0x03;
constexpr uint8_t kRampUp = 0x00;
constexpr uint8_t kRampDown = 0x40;
constexpr int kVoiceCount = 16;  // voices 0-15 play channels 0-15

// A 20-bit card-memory address as the player keeps it: a 16-bit offset and a bank (bits 16-19).
struct CardAddress {
  uint16_t offset = 0;
  uint16_t bank = 0;
};
// a + bytes, the bank taking the carry out of the offset.
CardAddress cardAddressPlus(CardAddress a, uint16_t bytes);
uint32_t linearCardAddress(CardAddress a);

// The card volume word for replay volumes 0..64; index 0 is silence.
extern const uint16_t VolumeTable[65];

void selectVoice(uint8_t voice);
void writeRegister8(uint8_t r, uint8_t value);
void writeRegister16(uint8_t r, uint16_t value);
uint8_t readRegister8(uint8_t r);    // r as read: a voice register's number + 80h
uint16_t readRegister16(uint8_t r);
void pokeDram(uint32_t address, uint8_t value);
uint8_t peekDram(uint32_t address);
void settleDelay();
// A ramp of the selected voice between two VolumeTable words; the caller has stopped any ramp.
void startVolumeRamp(uint16_t from, uint16_t to);
// Voice address pairs, high register first.
void writeVoicePosition(CardAddress a);
void writeVoiceLoopStart(CardAddress a);
void writeVoiceEnd(CardAddress a);
// The current position of the selected voice as a 16-bit address offset.
uint16_t readVoicePositionOffset();

// The value for the IRQ control latch, and the interrupt vector of a card IRQ.
uint8_t irqLatchValue(uint16_t irq);
uint8_t vectorNumberOf(uint16_t irq);
// Sets (1) or clears (0) the mask bit of cardIrq at the interrupt controllers; no other bit moves.
void setIrqMask(uint8_t bit);

// The card part of startMusic and of stopMusic. The handler is the replay's real-mode interrupt
// procedure, put in the card's vector.
void installCardInterrupt(realmode::Procedure handler);
void releaseCardInterrupt();
// First and last steps of musicInterrupt.
void acknowledgeCardTimer();
void endCardInterrupt();

extern uint8_t cardBanks;  // banks of card memory that answered probeCardMemory; nothing uses it

void reloadCardData();

}  // namespace player
