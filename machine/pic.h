// The two 8259A interrupt controllers of an AT, master at 20h/21h and slave at A0h/A1h, as the
// BIOS leaves them: edge-triggered, cascaded on master input 2, vector bases 08h and 70h, normal
// EOI, fixed priority 0, 1, 8-15, 3-7. Follows docs/hardware.md section 7 (the Intel 8259A data sheet).
// Modelled: the initialisation sequence (ICW1-ICW4, vector base, single or cascaded, automatic
// EOI), masks (OCW1), non-specific and specific EOI (OCW2), reading IRR or ISR (OCW3); requests
// that arrive while masked or in service stay pending and collapse into one.
// Not modelled: priority rotation (the rotating EOI commands end the interrupt without rotating),
// special mask mode, polling mode, special fully nested mode, level-triggered mode, and the
// spurious IRQ7: a request is kept until it is serviced, as a source that holds its line would.
#pragma once
#include <cstdint>

class Pic {
 public:
  // One controller's registers.
  struct Chip {
    uint8_t irr = 0;  // Interrupt Request Register: inputs that saw a rising edge, not yet serviced
    uint8_t isr = 0;  // In-Service Register: acknowledged, not yet ended by an EOI
    uint8_t imr = 0;  // Interrupt Mask Register (OCW1): bit n = 1 holds input n off
    uint8_t line = 0;  // current level of each input, for edge detection
    bool readIsr = false;  // OCW3: the command port reads ISR (else IRR)
    uint8_t initStep = 0;  // ICW2..ICW4 still expected after an ICW1 (0 = none)
    bool expectIcw4 = false;
    bool single = false;   // ICW1 bit 1: no cascade, so no ICW3
    bool autoEoi = false;  // ICW4 bit 1
    uint8_t vectorBase = 0;
  };

  Pic();
  uint8_t read(uint16_t port);
  void write(uint16_t port, uint8_t value);

  // Device side: set the level of IRQ line 0-15. A rising edge sets the request bit; requests
  // collapse into one until serviced. pulse() is a rising edge followed at once by a fall.
  void setLine(int irq, bool high);
  void pulse(int irq);

  // CPU side: the IRQ (0-15) that would interrupt now, or -1.
  int pending() const;
  // Interrupt acknowledge: moves the request into service and returns its vector number.
  uint8_t acknowledge(int irq);

  const Chip& master() const { return chip_[0]; }
  const Chip& slave() const { return chip_[1]; }
  uint16_t maskWord() const { return static_cast<uint16_t>(chip_[0].imr | (chip_[1].imr << 8)); }

 private:
  static int highestBit(uint8_t bits);  // lowest number = highest priority, -1 when none
  int chipPending(int c) const;
  Chip chip_[2];
};
