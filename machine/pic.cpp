#include "machine/pic.h"

namespace {
constexpr uint8_t kCascadeInput = 0x04;  // the slave's INT drives master input 2
}

Pic::Pic() {
  chip_[0].vectorBase = 0x08;
  chip_[1].vectorBase = 0x70;
  // As the BIOS and DOS leave an AT: the master passes the timer, keyboard, cascade and floppy;
  // the slave passes IRQ 9, 13 and 14; the rest stay masked until a driver opens them.
  chip_[0].imr = 0xB8;  // IRQ 3, 4, 5, 7 masked
  chip_[1].imr = 0x9D;  // IRQ 8, 10, 11, 12, 15 masked
}

int Pic::highestBit(uint8_t bits) { return bits ? __builtin_ctz(bits) : -1; }  // the lowest bit set: IR0 first

uint8_t Pic::read(uint16_t port) {
  int ci = (port & 0x80) ? 1 : 0;
  Chip& c = chip_[ci];
  if (port & 1) return c.imr;
  if (c.readIsr) return c.isr;
  uint8_t irr = c.irr;
  if (ci == 0 && chipPending(1) >= 0) irr |= kCascadeInput;  // the slave's request line as seen at input 2
  return irr;
}

void Pic::write(uint16_t port, uint8_t value) {
  Chip& c = chip_[(port & 0x80) ? 1 : 0];
  if (port & 1) {
    if (c.initStep == 2) {  // ICW2: vector base
      c.vectorBase = value & 0xF8;
      c.initStep = c.single ? (c.expectIcw4 ? 4 : 0) : 3;
    } else if (c.initStep == 3) {  // ICW3: cascade wiring (fixed on the AT)
      c.initStep = c.expectIcw4 ? 4 : 0;
    } else if (c.initStep == 4) {  // ICW4: 8086 mode; bit 1 automatic EOI
      c.autoEoi = value & 0x02;
      c.initStep = 0;
    } else {
      c.imr = value;  // OCW1
    }
    return;
  }
  if (value & 0x10) {  // ICW1: starts initialisation; clears the mask, the requests and the service
    c.imr = 0;
    c.isr = 0;
    c.irr = 0;
    c.readIsr = false;
    c.expectIcw4 = value & 0x01;
    c.single = value & 0x02;
    c.autoEoi = false;
    c.initStep = 2;
    return;
  }
  if ((value & 0x18) == 0x08) {  // OCW3
    if (value & 0x02) c.readIsr = value & 0x01;
    return;
  }
  // OCW2. The rotating forms end the interrupt as their plain forms do.
  switch (value & 0xE0) {
    case 0x20:    // non-specific EOI: ends the highest-priority level in service
    case 0xA0: {  // rotate on non-specific EOI
      int b = highestBit(c.isr);
      if (b >= 0) c.isr &= static_cast<uint8_t>(~(1u << b));
      break;
    }
    case 0x60:  // specific EOI for input (value & 7)
    case 0xE0:  // rotate on specific EOI
      c.isr &= static_cast<uint8_t>(~(1u << (value & 7)));
      break;
    default: break;  // set priority, rotate in automatic EOI mode, no operation
  }
}

void Pic::setLine(int irq, bool high) {
  if (irq < 0 || irq > 15) return;
  Chip& c = chip_[irq >> 3];
  uint8_t bit = static_cast<uint8_t>(1u << (irq & 7));
  bool was = c.line & bit;
  if (high) {
    c.line |= bit;
    if (!was) c.irr |= bit;
  } else {
    c.line &= static_cast<uint8_t>(~bit);
  }
}

void Pic::pulse(int irq) {
  setLine(irq, true);
  setLine(irq, false);
}

/* A controller passes on its highest-priority unmasked request only when no request of equal or
   higher priority is in service. Here: the slave's output counts as a request at master input 2
   (masked by master bit 2), and while any slave interrupt is in service master ISR bit 2 holds
   every further slave request back, higher ones included (no special fully nested mode). */
int Pic::chipPending(int ci) const {
  const Chip& c = chip_[ci];
  uint8_t req = c.irr;
  if (ci == 0 && chipPending(1) >= 0) req |= kCascadeInput;
  req &= static_cast<uint8_t>(~c.imr);
  int r = highestBit(req);
  if (r < 0) return -1;
  int s = highestBit(c.isr);
  if (s >= 0 && s <= r) return -1;
  return r;
}

int Pic::pending() const {
  int m = chipPending(0);
  if (m != 2) return m;
  int s = chipPending(1);
  return s < 0 ? -1 : 8 + s;
}

uint8_t Pic::acknowledge(int irq) {
  if (irq < 0 || irq > 15) return 0;
  Chip& c = chip_[irq >> 3];
  uint8_t bit = static_cast<uint8_t>(1u << (irq & 7));
  c.irr &= static_cast<uint8_t>(~bit);
  if (!c.autoEoi) c.isr |= bit;
  if (irq >= 8 && !chip_[0].autoEoi) chip_[0].isr |= kCascadeInput;
  return static_cast<uint8_t>(c.vectorBase + (irq & 7));
}
