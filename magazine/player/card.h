// The player's driver of the sound card's GF1 synthesiser: the primitive operations the loader and
// the replay build on, the card's start-up and shutdown, the timer that paces the replay, the
// acknowledgement of its interrupt and VolumeTable. Every access goes through the card's ports at
// cardPort; nothing here waits for or checks the card.
#pragma once
#include <cstdint>

#include "machine/ports.h"
#include "machine/realmode.h"

namespace player {

// The card's ports (relative to cardPort), registers and mix control values are named in
// machine/ports.h (gf1::port, gf1::reg, gf1::mix), as the card itself and its tests name them.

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
