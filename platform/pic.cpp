#include "platform/pic.h"

Pic::Pic() {
  chip_[0].vectorBase = 0x08;
  chip_[1].vectorBase = 0x70;
  // As the BIOS leaves an AT: everything unmasked on the slave's path except what DOS masks;
  // the master passes the timer, keyboard and cascade.
  chip_[0].imr = 0xB8;  // IRQ 3, 4, 5, 7 masked
  chip_[1].imr = 0x9D;  // IRQ 9, 13, 14 open; 8, 10, 11, 12, 15 masked until a driver opens them
}

int Pic::highestBit(uint8_t bits) {
  for (int i = 0; i < 8; ++i)
    if (bits & (1u << i)) return i;
  return -1;
}

uint8_t Pic::read(uint16_t port) {
  Chip& c = chip_[(port & 0x80) ? 1 : 0];
  if (port & 1) return c.imr;
  return c.readIsr ? c.isr : c.irr;
}

void Pic::write(uint16_t port, uint8_t value) {
  Chip& c = chip_[(port & 0x80) ? 1 : 0];
  if (port & 1) {
    if (c.initStep == 2) {  // ICW2: vector base
      c.vectorBase = value & 0xF8;
      c.initStep = 3;
    } else if (c.initStep == 3) {  // ICW3: cascade wiring (fixed on the AT)
      c.initStep = c.expectIcw4 ? 4 : 0;
    } else if (c.initStep == 4) {  // ICW4: 8086 mode, normal EOI
      c.initStep = 0;
    } else {
      c.imr = value;  // OCW1
    }
    return;
  }
  if (value & 0x10) {  // ICW1: starts initialisation, clears the mask and the registers
    c.imr = 0;
    c.isr = 0;
    c.irr = 0;
    c.readIsr = false;
    c.expectIcw4 = value & 1;
    c.initStep = 2;
    return;
  }
  if ((value & 0x18) == 0x08) {  // OCW3
    if (value & 0x02) c.readIsr = value & 0x01;
    return;
  }
  // OCW2
  uint8_t cmd = value & 0xE0;
  if (cmd == 0x20) {  // non-specific EOI: ends the highest-priority in-service level
    int b = highestBit(c.isr);
    if (b >= 0) c.isr &= static_cast<uint8_t>(~(1u << b));
  } else if (cmd == 0x60) {  // specific EOI
    c.isr &= static_cast<uint8_t>(~(1u << (value & 7)));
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

int Pic::chipPending(int ci) const {
  const Chip& c = chip_[ci];
  uint8_t req = c.irr & static_cast<uint8_t>(~c.imr);
  if (ci == 0) {
    // The slave's output drives master input 2 while it has a request it would present.
    if (chipPending(1) >= 0) req |= 0x04 & static_cast<uint8_t>(~c.imr);
  }
  int r = highestBit(req);
  if (r < 0) return -1;
  int s = highestBit(c.isr);
  if (s >= 0 && s <= r) return -1;  // equal or higher priority is in service
  return r;
}

int Pic::pending() const {
  int m = chipPending(0);
  if (m < 0) return -1;
  if (m != 2) return m;
  int s = chipPending(1);
  return s < 0 ? -1 : 8 + s;
}

uint8_t Pic::acknowledge(int irq) {
  if (irq >= 8) {
    Chip& sl = chip_[1];
    uint8_t bit = static_cast<uint8_t>(1u << (irq - 8));
    sl.irr &= static_cast<uint8_t>(~bit);
    sl.isr |= bit;
    chip_[0].isr |= 0x04;
    return static_cast<uint8_t>(sl.vectorBase + (irq - 8));
  }
  Chip& m = chip_[0];
  uint8_t bit = static_cast<uint8_t>(1u << irq);
  m.irr &= static_cast<uint8_t>(~bit);
  m.isr |= bit;
  return static_cast<uint8_t>(m.vectorBase + irq);
}
