// The card's mixing cost: host CPU time (this thread's) to mix one virtual second, for two loads:
// - 16 looped voices, all sounding (different pitches, pans and volumes, one of them ramping);
// - the replay's shape: 16 active voices of which 6 sound at a time, restarted in turn every row
//   (a ramp to silence at full rate, a stop, a new position, a ramp up), one of them without a loop
//   so that it runs out and stops, the rest stopped and silent;
// each caught up once per frame as the machine does, every 1 ms (about as often as the magazine's
// replay touches the card while it plays), and every 50 us (a register write after every few frames).
// Each figure is the median of 7 runs of 4 virtual seconds, with the range.
// Goal: under 10 ms per virtual second (1 % of one core).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

#include "machine/gf1.h"
#include "machine/pic.h"
#include "machine/scheduler.h"

namespace {
constexpr uint16_t kBase = 0x220;

double threadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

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

void setUpCard(Card& c) {
  c.gf1.setJumpers(true, kBase);
  c.reg8(0x4C, 0x00);
  c.reg8(0x4C, 0x01);
  c.reg8(0x0E, 0xCF);
  c.reg8(0x4C, 0x03);
  c.out(0x000, 0x09);
  // 16 samples of 4 KB.
  for (uint32_t a = 0; a < 16 * 4096; ++a) {
    c.reg16(0x43, static_cast<uint16_t>(a));
    c.reg8(0x44, static_cast<uint8_t>(a >> 16));
    c.out(0x107, static_cast<uint8_t>((a * 7) ^ (a >> 5)));
  }
}

// Every voice loops over the second half of its sample.
void setUpAllSounding(Card& c) {
  setUpCard(c);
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

// The replay's shape: one row every 20 ms restarts one of six channels (ramp down at full rate,
// then, 1.2 ms later, stop it, set its sample and ramp it up); channel 3 plays without a loop.
struct Replay {
  int row = 0;
  TimePs nextRowPs = 0;
  bool restartDue = false;
  TimePs restartPs = 0;
  int channel = 0;

  void start(Card& c) {
    setUpCard(c);
    for (int v = 0; v < 6; ++v) restart(c, v);
    nextRowPs = c.now;
  }
  void restart(Card& c, int v) {
    uint32_t base = static_cast<uint32_t>(v + 6 * (row % 2)) * 4096;
    c.out(0x102, static_cast<uint8_t>(v));
    c.reg8(0x00, 0x03);
    c.reg16(0x01, static_cast<uint16_t>(0x0200 + v * 0x0157 + (row % 5) * 0x40));
    c.address(0x02, base + 1024);
    c.address(0x04, base + (v == 3 ? 1500 : 4095));
    c.address(0x0A, base);
    c.reg8(0x0C, static_cast<uint8_t>(2 + 2 * v));
    c.reg8(0x06, 0x3F);
    c.reg8(0x07, 0x10);
    c.reg8(0x08, static_cast<uint8_t>(0xC0 + 8 * v));
    c.reg8(0x0D, 0x00);
    c.reg8(0x00, v == 3 ? 0x00 : 0x08);
  }
  void rampDown(Card& c, int v) {
    c.out(0x102, static_cast<uint8_t>(v));
    c.reg8(0x07, 0x00);
    c.reg8(0x0D, 0x40);
  }
  void step(Card& c) {
    if (restartDue && c.now >= restartPs) {
      restartDue = false;
      restart(c, channel);
    }
    if (c.now >= nextRowPs) {
      nextRowPs += 20 * kPsPerMs;
      ++row;
      channel = row % 6;
      rampDown(c, channel);
      restartDue = true;
      restartPs = c.now + 1'200 * kPsPerUs;
    }
  }
};

// Host ms per virtual second over `seconds`, caught up every stepPs (the replay, if any, acting
// at those catch-ups).
double mixSeconds(Card& c, Replay* replay, int seconds, TimePs stepPs) {
  std::vector<int16_t> out;
  TimePs end = c.now + seconds * kPsPerSecond;
  double t0 = threadCpuMs();
  while (c.now < end) {
    c.now += stepPs;
    if (replay) replay->step(c);
    c.gf1.catchUp(c.now);
    if (c.now % (16 * kPsPerMs) < stepPs) {
      out.clear();
      c.gf1.takeOutput(out);
    }
  }
  return (threadCpuMs() - t0) / seconds;
}

struct Figure {
  double median, low, high;
};

Figure measure(bool replayShape, TimePs stepPs) {
  std::vector<double> runs;
  for (int i = 0; i < 7; ++i) {
    Card c;
    Replay replay;
    if (replayShape) replay.start(c);
    else setUpAllSounding(c);
    Replay* r = replayShape ? &replay : nullptr;
    mixSeconds(c, r, 1, stepPs);  // warm up
    runs.push_back(mixSeconds(c, r, 4, stepPs));
  }
  std::sort(runs.begin(), runs.end());
  return {runs[runs.size() / 2], runs.front(), runs.back()};
}
}  // namespace

// Bench files are linked into one program: this weak main runs the figure when it is alone there;
// beside another bench's main, that main has to call runGf1Bench().
void runGf1Bench() {
  std::printf("gf1: host CPU ms to mix one virtual second at 38,587.5 frames/s (median of 7, range); goal < 10 ms\n");
  struct Step {
    const char* name;
    TimePs ps;
  };
  const Step steps[] = {{"caught up per frame", 16'683'333'333}, {"every 1 ms", kPsPerMs}, {"every 50 us", 50 * kPsPerUs}};
  for (bool replayShape : {false, true}) {
    std::printf("  %s\n", replayShape ? "the replay's shape: 6 of 16 voices sounding, one restarted every 20 ms"
                                      : "16 looped voices, all sounding");
    for (const Step& s : steps) {
      Figure f = measure(replayShape, s.ps);
      std::printf("    %-20s %6.2f ms (%.2f-%.2f)\n", s.name, f.median, f.low, f.high);
    }
  }
}

__attribute__((weak)) int main() {
  runGf1Bench();
  return 0;
}
