// Placeholder until the card model lands: a card that answers nothing.
#include "platform/gf1.h"

struct Gf1::State {
  bool present = false;
  uint16_t base = 0x220;
};

Gf1::Gf1(Scheduler&, Pic&) : s_(new State) {}
Gf1::~Gf1() { delete s_; }
void Gf1::setJumpers(bool present, uint16_t basePort) {
  s_->present = present;
  s_->base = basePort;
}
bool Gf1::present() const { return s_->present; }
uint16_t Gf1::basePort() const { return s_->base; }
// False for every port, whatever setJumpers stored, so the jumpers show only in present and
// basePort.
bool Gf1::claims(uint16_t) const { return false; }
uint8_t Gf1::read8(uint16_t, TimePs) { return 0xFF; }
uint16_t Gf1::read16(uint16_t, TimePs) { return 0xFFFF; }
void Gf1::write8(uint16_t, uint8_t, TimePs) {}
void Gf1::write16(uint16_t, uint16_t, TimePs) {}
void Gf1::onTimer(TimePs) {}
void Gf1::catchUp(TimePs) {}
void Gf1::takeOutput(std::vector<int16_t>&) {}
// The rate is kept as a fraction because it is not whole: 617,400 / 16 is 38,587.5.
int64_t Gf1::outputRateNum() const { return 617'400; }
int64_t Gf1::outputRateDen() const { return 16; }
uint8_t Gf1::dram(uint32_t) const { return 0; }
// A negative number means no line; Pic::setLine ignores such values.
int Gf1::irqLine() const { return -1; }
