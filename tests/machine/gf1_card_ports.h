// Driving the sound card in device tests as a program does: through the ports at base + 0 ..
// base + 107h with cpu::out8/out16/in8/in16 on a bare machine, and capturing what the card mixes.
#pragma once
#include <cstdint>
#include <vector>

#include "machine/cpu.h"
#include "tests/support/bare_machine.h"

namespace gf1test {

inline MachineConfig cardAt(uint16_t base) {
  MachineConfig c;
  c.cardPort = base;
  return c;
}

struct CardPorts {
  uint16_t base = 0x220;

  void out(uint16_t off, uint8_t v) const { cpu::out8(static_cast<uint16_t>(base + off), v); }
  uint8_t in(uint16_t off) const { return cpu::in8(static_cast<uint16_t>(base + off)); }

  void select(int voice) const { out(0x102, static_cast<uint8_t>(voice)); }
  void write8(uint8_t reg, uint8_t v) const {
    out(0x103, reg);
    out(0x105, v);
  }
  void write16(uint8_t reg, uint16_t v) const {
    out(0x103, reg);
    cpu::out16(static_cast<uint16_t>(base + 0x104), v);
  }
  uint8_t read8(uint8_t reg) const {
    out(0x103, reg);
    return in(0x105);
  }
  uint16_t read16(uint8_t reg) const {
    out(0x103, reg);
    return cpu::in16(static_cast<uint16_t>(base + 0x104));
  }
  void poke(uint32_t address, uint8_t b) const {
    write16(0x43, static_cast<uint16_t>(address));
    write8(0x44, static_cast<uint8_t>(address >> 16));
    out(0x107, b);
  }
  uint8_t peek(uint32_t address) const {
    write16(0x43, static_cast<uint16_t>(address));
    write8(0x44, static_cast<uint8_t>(address >> 16));
    return in(0x107);
  }
  void pokeBytes(uint32_t address, const std::vector<int>& bytes) const {
    for (size_t i = 0; i < bytes.size(); ++i) poke(address + static_cast<uint32_t>(i), static_cast<uint8_t>(bytes[i]));
  }
  // An address pair (high register first) for a card address with a 9-bit fraction.
  void address(uint8_t highReg, uint32_t address, uint16_t fraction = 0) const {
    write16(highReg, static_cast<uint16_t>(address >> 7));
    write16(static_cast<uint8_t>(highReg + 1), static_cast<uint16_t>(((address & 0x7F) << 9) | (fraction & 0x1FF)));
  }
  // The selected voice's position as address * 512 + fraction.
  uint32_t position() const {
    uint32_t hi = read16(0x8A), lo = read16(0x8B);
    return ((hi & 0x1FFF) << 16) | lo;
  }

  // Out of reset and running, `voices` active, DAC on, line out on (as the player leaves it).
  void bringUp(int voices = 16, uint8_t resetValue = 0x03) const {
    write8(0x4C, 0x00);
    write8(0x4C, 0x01);
    write8(0x0E, static_cast<uint8_t>(0xC0 | (voices - 1)));
    write8(0x4C, resetValue);
    out(0x000, 0x09);
  }

  struct VoiceSetup {
    uint32_t start = 0, end = 0, position = 0;
    uint16_t frequency = 0x0400;  // one sample per frame
    uint16_t volume = 0xFFF0;
    uint8_t pan = 0;
    uint8_t control = 0x00;  // 00h play once, 08h loop
  };
  void startVoice(int voice, const VoiceSetup& v) const {
    select(voice);
    write8(0x00, 0x03);
    write8(0x0D, 0x03);
    write16(0x01, v.frequency);
    address(0x02, v.start);
    address(0x04, v.end);
    address(0x0A, v.position);
    write16(0x09, v.volume);
    write8(0x0C, v.pan);
    write8(0x00, v.control);
  }
};

// Runs virtual time on with interrupts delivered as they come (the CPU's interrupt flag as it is).
inline void runWithInterrupts(Machine& m, TimePs until) {
  while (m.now() < until) {
    m.spend(std::min<TimePs>(until - m.now(), 10 * kPsPerUs));
    m.deliverInterrupts();
  }
}

// Frames the card has mixed into `sink` (stereo pairs).
inline int64_t framesIn(const std::vector<int16_t>& sink) { return static_cast<int64_t>(sink.size() / 2); }

}  // namespace gf1test
