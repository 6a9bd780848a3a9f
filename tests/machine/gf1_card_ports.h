// Driving the sound card in device tests as a program does: through the ports at base + 0 ..
// base + 107h with cpu::out8/out16/in8/in16 on a bare machine, by the names of machine/ports.h, and
// capturing what the card mixes.
#pragma once
#include <cstdint>
#include <vector>

#include "machine/cpu.h"
#include "machine/ports.h"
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

  void select(int voice) const { out(gf1::port::kVoiceSelect, static_cast<uint8_t>(voice)); }
  void write8(uint8_t reg, uint8_t v) const {
    out(gf1::port::kRegisterSelect, reg);
    out(gf1::port::kDataHigh, v);
  }
  void write16(uint8_t reg, uint16_t v) const {
    out(gf1::port::kRegisterSelect, reg);
    cpu::out16(static_cast<uint16_t>(base + gf1::port::kDataLow), v);
  }
  uint8_t read8(uint8_t reg) const {
    out(gf1::port::kRegisterSelect, reg);
    return in(gf1::port::kDataHigh);
  }
  uint16_t read16(uint8_t reg) const {
    out(gf1::port::kRegisterSelect, reg);
    return cpu::in16(static_cast<uint16_t>(base + gf1::port::kDataLow));
  }
  void poke(uint32_t address, uint8_t b) const {
    write16(gf1::reg::kDramAddressLow, static_cast<uint16_t>(address));
    write8(gf1::reg::kDramAddressHigh, static_cast<uint8_t>(address >> 16));
    out(gf1::port::kDramData, b);
  }
  uint8_t peek(uint32_t address) const {
    write16(gf1::reg::kDramAddressLow, static_cast<uint16_t>(address));
    write8(gf1::reg::kDramAddressHigh, static_cast<uint8_t>(address >> 16));
    return in(gf1::port::kDramData);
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
    uint32_t hi = read16(gf1::reg::kRead | gf1::reg::kPositionHigh), lo = read16(gf1::reg::kRead | gf1::reg::kPositionLow);
    return ((hi & 0x1FFF) << 16) | lo;
  }

  // Out of reset and running, `voices` active, DAC on, line out on (as the player leaves it).
  void bringUp(int voices = 16, uint8_t resetValue = 0x03) const {
    write8(gf1::reg::kReset, 0x00);
    write8(gf1::reg::kReset, 0x01);
    write8(gf1::reg::kActiveVoices, static_cast<uint8_t>(0xC0 | (voices - 1)));
    write8(gf1::reg::kReset, resetValue);
    out(gf1::port::kMixControl, 0x09);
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
    write8(gf1::reg::kVoiceControl, 0x03);
    write8(gf1::reg::kVolumeControl, 0x03);
    write16(gf1::reg::kFrequency, v.frequency);
    address(gf1::reg::kLoopStartHigh, v.start);
    address(gf1::reg::kEndHigh, v.end);
    address(gf1::reg::kPositionHigh, v.position);
    write16(gf1::reg::kCurrentVolume, v.volume);
    write8(gf1::reg::kPan, v.pan);
    write8(gf1::reg::kVoiceControl, v.control);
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
