// The card's mixing cost: host time to mix one virtual second with 16 voices playing looped
// samples (different pitches, pans and volumes, one of them ramping), caught up once per frame as
// the machine does, and caught up every 50 us as a replay writing registers would make it.
// Goal: under 10 ms per virtual second (1 % of one core).
#include <chrono>
#include <cstdio>
#include <vector>

#include "machine/gf1.h"
#include "machine/pic.h"
#include "machine/scheduler.h"

namespace {
constexpr uint16_t kBase = 0x220;

struct Card {
  Scheduler events;
  Pic pic;
  Gf1 gf1{events, pic};
  TimePs now = 0;
  void out(uint16_t off, uint8_t v) {
    now += kPsPerUs;
    gf1.write8(static_cast<uint16_t>(kBase + off), v, now);
  }
  void reg8(uint8_t reg, uint8_t v) {
    out(0x103, reg);
    out(0x105, v);
  }
  void reg16(uint8_t reg, uint16_t v) {
    out(0x103, reg);
    now += kPsPerUs;
    gf1.write16(kBase + 0x104, v, now);
  }
  void address(uint8_t reg, uint32_t a) {
    reg16(reg, static_cast<uint16_t>(a >> 7));
    reg16(static_cast<uint8_t>(reg + 1), static_cast<uint16_t>((a & 0x7F) << 9));
  }
};

void setUp(Card& c) {
  c.gf1.setJumpers(true, kBase);
  c.reg8(0x4C, 0x00);
  c.reg8(0x4C, 0x01);
  c.reg8(0x0E, 0xCF);
  c.reg8(0x4C, 0x03);
  c.out(0x000, 0x09);
  // 16 samples of 4 KB with a loop over their second half.
  for (uint32_t a = 0; a < 16 * 4096; ++a) {
    c.reg16(0x43, static_cast<uint16_t>(a));
    c.reg8(0x44, static_cast<uint8_t>(a >> 16));
    c.out(0x107, static_cast<uint8_t>((a * 7) ^ (a >> 5)));
  }
  for (int v = 0; v < 16; ++v) {
    uint32_t base = static_cast<uint32_t>(v) * 4096;
    c.out(0x102, static_cast<uint8_t>(v));
    c.reg16(0x01, static_cast<uint16_t>(0x0100 + v * 0x0123));
    c.address(0x02, base + 2048);
    c.address(0x04, base + 4095);
    c.address(0x0A, base);
    c.reg16(0x09, static_cast<uint16_t>(0xE000 + v * 0x0100));
    c.reg8(0x0C, static_cast<uint8_t>(v));
    c.reg8(0x06, v == 5 ? 0x81 : 0x3F);  // voice 5 ramps slowly up and down for good
    c.reg8(0x07, 0x40);
    c.reg8(0x08, 0xF0);
    c.reg8(0x0D, v == 5 ? 0x18 : 0x03);
    c.reg8(0x00, 0x08);
  }
}

double mixSeconds(Card& c, int seconds, TimePs stepPs) {
  std::vector<int16_t> out;
  TimePs end = c.now + seconds * kPsPerSecond;
  auto t0 = std::chrono::steady_clock::now();
  while (c.now < end) {
    c.now += stepPs;
    c.gf1.catchUp(c.now);
    if (c.now % (16 * kPsPerMs) < stepPs) {
      out.clear();
      c.gf1.takeOutput(out);
    }
  }
  auto t1 = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::milli>(t1 - t0).count() / seconds;
}
}  // namespace

// Bench files are linked into one program: this weak main runs the figure when it is alone there;
// beside another bench's main, that main has to call runGf1Bench().
void runGf1Bench() {
  Card c;
  setUp(c);
  mixSeconds(c, 1, 16 * kPsPerMs);  // warm up
  double perFrame = mixSeconds(c, 10, 16'683'333'333);
  double perAccess = mixSeconds(c, 10, 50 * kPsPerUs);
  std::printf("gf1: mixing 16 looped voices at 38,587.5 frames/s: %.2f ms per virtual second caught up per frame, "
              "%.2f ms caught up every 50 us (goal < 10 ms: %.2f %% of a core)\n",
              perFrame, perAccess, perAccess / 10.0);
}

__attribute__((weak)) int main() {
  runGf1Bench();
  return 0;
}
