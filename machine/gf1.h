// The sound card's GF1 synthesiser: 32 voices playing 8-bit samples from 1 MB of on-board memory,
// with their volume ramps and pan, the active-voices register and the output rate it gives, the
// reset and mix-control registers, the IRQ latch, and timer 2 with its interrupt.
// Follows docs/hardware.md section 9. The card's output is mixed lazily, up to the current virtual time, on
// every register access and at every frame.
#pragma once
#include <cstdint>
#include <vector>

#include "machine/time.h"

class Scheduler;
class Pic;

class Gf1 {
 public:
  Gf1(Scheduler& events, Pic& pic);
  ~Gf1();
  Gf1(const Gf1&) = delete;
  Gf1& operator=(const Gf1&) = delete;

  // Jumpers: the base port (210h-260h) the card answers at and the IRQ line its latch values
  // map to. present=false removes the card: nothing answers.
  void setJumpers(bool present, uint16_t basePort);
  bool present() const;
  uint16_t basePort() const;
  // base+0, 6, 8, 9, 0Bh, 102h-105h, 107h (asked on every port access the machine does not take
  // itself, so it is answered here from a copy of the jumpers)
  bool claims(uint16_t port) const {
    if (!present_) return false;
    uint16_t off = static_cast<uint16_t>(port - base_);
    if (off < 0x10) return (0x0B41u >> off) & 1;
    return off >= 0x102 && off <= 0x107 && off != 0x106;
  }

  uint8_t read8(uint16_t port, TimePs now);
  uint16_t read16(uint16_t port, TimePs now);
  void write8(uint16_t port, uint8_t value, TimePs now);
  void write16(uint16_t port, uint16_t value, TimePs now);

  void onTimer(TimePs deadline);  // the event: a timer overflowed
  void catchUp(TimePs now);       // mix the output up to now

  // Output: stereo frames at outputRate, interleaved left/right, as mixed since the last take.
  // The rate is 617,400 / active voices frames a second, returned as numerator/denominator.
  void takeOutput(std::vector<int16_t>& interleaved);
  int64_t outputRateNum() const;
  int64_t outputRateDen() const;

  // Tests and benchmarks: every frame mixed from now on is also appended to *sink (nullptr stops).
  void captureOutput(std::vector<int16_t>* sink);

  // Introspection for tests.
  uint8_t dram(uint32_t address) const;
  int irqLine() const;  // the 8259 input the latch selected (the bus's IRQ 2 arrives at 9), or -1
  bool irqLineHigh() const;
  int activeVoices() const;
  int voiceLevel(int voice) const;  // the current volume, 0-4095, as mixed up to the last catch-up
  uint64_t timerInterruptsRaised(int timer) const;  // timer 1 or 2: times its IRQ status was set
  int timerPeriodsOwed(int timer) const;

 // The model's state; its layout is private to the device's own files.
  struct State;

 private:
  State* s_;
  bool present_ = false;  // the jumpers, as claims() reads them
  uint16_t base_ = 0x220;
};
