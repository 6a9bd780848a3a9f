// Timer channel 0 as a program reads and programs it: mode 3 counting by two with a reload every
// half period, the counter latch held until both bytes are read, count 0 as 65,536, OUT's rising
// edges as IRQ0 requests, the extra edge of a control word written while OUT is low, and a count
// written without a control word waiting for the end of the half period.
#include <gtest/gtest.h>

#include <vector>

#include "machine/pic.h"
#include "machine/pit.h"
#include "machine/scheduler.h"

namespace {
// The timer with its interrupt controller and event queue; times are counted in input clocks.
struct Timer {
  Scheduler events;
  Pic pic;
  Pit pit{events, pic};
  int64_t loadTick = 0;
  Timer() {
    events.setHandler(EventSlot::Pit, [this](TimePs t) { pit.onEdge(t); });
    pic.write(0x21, 0x00);
  }
  static TimePs at(int64_t tick) { return tickStart(tick, Pit::kInputHz); }
  // Control word 36h (or another) and a count, LSB then MSB, written at `tick`.
  void program(uint32_t count, int64_t tick, uint8_t control = 0x36) {
    pit.write(0x43, control, at(tick));
    pit.write(0x40, count & 0xFF, at(tick));
    pit.write(0x40, (count >> 8) & 0xFF, at(tick));
    loadTick = tick + 1;  // the count is loaded on the next input clock
  }
  uint16_t latchedAt(int64_t tick) {
    pit.write(0x43, 0x00, at(tick));
    uint8_t lo = pit.read(0x40, at(tick));
    uint8_t hi = pit.read(0x40, at(tick));
    return static_cast<uint16_t>(lo | (hi << 8));
  }
  // The ticks at which OUT rose (IRQ0 was requested) up to `until`, each request serviced.
  std::vector<int64_t> edgesUntil(int64_t until) {
    std::vector<int64_t> edges;
    while (events.nextDeadline() <= at(until)) {
      TimePs t = events.nextDeadline();
      events.runDue(t);
      if (pic.pending() == 0) {
        edges.push_back(ticksAt(t, Pit::kInputHz));
        pic.acknowledge(0);
        pic.write(0x20, 0x20);
      }
    }
    return edges;
  }
  bool irq0Requested() const { return pic.master().irr & 0x01; }
};

struct Reading {
  int64_t clocks;  // input clocks since the count was loaded
  uint16_t count;
};

TEST(PitMode3, TheCountFallsByTwoPerClockAndReloadsEveryHalfPeriod) {
  struct Case {
    uint32_t n;
    std::vector<Reading> readings;
  };
  const Case cases[] = {
      {1000, {{0, 1000}, {1, 998}, {499, 2}, {500, 1000}, {503, 994}, {999, 2}, {1000, 1000}, {2345, 310}}},
      // Odd: N-1 counted down by two; the high half lasts (N+1)/2 clocks, the low half (N-1)/2.
      {1001, {{0, 1000}, {499, 2}, {500, 0}, {501, 1000}, {1000, 2}, {1001, 1000}}},
      // Count 0 is 65,536: the reading starts at 0, and negated it grows by 2 from 0.
      {0, {{0, 0}, {1, 65534}, {32767, 2}, {32768, 0}, {32769, 65534}}},
  };
  for (const Case& c : cases) {
    Timer t;
    t.program(c.n, 50);
    for (const Reading& r : c.readings)
      EXPECT_EQ(t.latchedAt(t.loadTick + r.clocks), r.count) << "N " << c.n << " after " << r.clocks << " clocks";
  }
}

TEST(PitMode3, NegatedReadingsRiseByTwoFromMinusNWithinEachHalfPeriod) {
  Timer t;
  t.program(16720, 0);
  int16_t previous = 0;
  for (int64_t e = 0; e < 3 * 16720; ++e) {
    int16_t reading = static_cast<int16_t>(-static_cast<int16_t>(t.latchedAt(t.loadTick + e)));
    if (e % 8360 == 0) {
      ASSERT_EQ(reading, -16720) << e;
    } else {
      ASSERT_EQ(reading, previous + 2) << e;
    }
    ASSERT_LT(reading, 0);
    previous = reading;
  }
}

TEST(PitLatch, HoldsItsCountUntilBothBytesAreRead) {
  Timer t;
  t.program(1000, 0);
  t.pit.write(0x43, 0x00, Timer::at(t.loadTick + 10));  // holds 980
  uint8_t lo = t.pit.read(0x40, Timer::at(t.loadTick + 200));
  t.pit.write(0x43, 0x00, Timer::at(t.loadTick + 300));  // ignored: the first latch is not read out
  uint8_t hi = t.pit.read(0x40, Timer::at(t.loadTick + 400));
  EXPECT_EQ(lo | (hi << 8), 980);
  // Unlatched, the count is read live (and two bytes can tear).
  uint8_t liveLo = t.pit.read(0x40, Timer::at(t.loadTick + 450));
  uint8_t liveHi = t.pit.read(0x40, Timer::at(t.loadTick + 451));
  EXPECT_EQ(liveLo, (1000 - 900) & 0xFF);
  EXPECT_EQ(liveHi, ((1000 - 902) >> 8) & 0xFF);
}

TEST(PitOut, RisesOncePerPeriodAfterTheFirstFullPeriod) {
  for (uint32_t n : {1000u, 1001u, 2u}) {
    Timer t;
    t.program(n, 7);
    std::vector<int64_t> edges = t.edgesUntil(t.loadTick + 4 * n);
    std::vector<int64_t> expected;
    for (int k = 1; k <= 4; ++k) expected.push_back(t.loadTick + k * n);
    EXPECT_EQ(edges, expected) << "N " << n;
  }
}

TEST(PitOut, AControlWordWhileOutIsLowIsOneMoreEdge) {
  struct Case {
    int64_t clocks;  // into the period when 36h is written
    bool edge;
  };
  for (Case c : {Case{200, false}, Case{600, true}, Case{999, true}, Case{1000, false}}) {
    Timer t;
    t.program(1000, 0);
    t.edgesUntil(t.loadTick + c.clocks - 1);  // service what came before
    EXPECT_FALSE(t.irq0Requested());
    t.pit.write(0x43, 0x36, Timer::at(t.loadTick + c.clocks));
    EXPECT_EQ(t.irq0Requested(), c.edge) << c.clocks << " clocks into the period";
    EXPECT_FALSE(t.events.armed(EventSlot::Pit)) << "the timer stands until its count is written";
    EXPECT_TRUE(t.pit.outAt(Timer::at(t.loadTick + c.clocks)));
  }
}

TEST(PitOut, ACountWithoutAControlWordWaitsForTheEndOfTheHalfPeriod) {
  struct Case {
    int64_t writtenAt;            // clocks after the first load of 1000
    std::vector<int64_t> edges;   // clocks after the first load
    Reading reading;
  };
  const Case cases[] = {
      // In the high half: it ends at 500 and the new count's low half (300) follows.
      {100, {800, 1400, 2000}, {510, 580}},
      // In the low half: the old period ends at 1000 with its edge, then periods of 600.
      {700, {1000, 1600, 2200}, {1010, 580}},
  };
  for (const Case& c : cases) {
    Timer t;
    t.program(1000, 0);
    int64_t base = t.loadTick;
    EXPECT_EQ(t.latchedAt(base + c.writtenAt), 1000 - 2 * (c.writtenAt % 500));
    t.pit.write(0x40, 600 & 0xFF, Timer::at(base + c.writtenAt));
    t.pit.write(0x40, 600 >> 8, Timer::at(base + c.writtenAt));
    EXPECT_EQ(t.latchedAt(base + c.writtenAt + 1), 1000 - 2 * ((c.writtenAt + 1) % 500)) << "nothing changes at once";
    EXPECT_EQ(t.latchedAt(base + c.reading.clocks), c.reading.count);
    std::vector<int64_t> edges = t.edgesUntil(base + c.edges.back());
    for (int64_t& e : edges) e -= base;
    EXPECT_EQ(edges, c.edges) << "written " << c.writtenAt << " clocks in";
  }
}

TEST(PitModes, ModeTwoCountsByOneAndDropsOutForOneClock) {
  Timer t;
  t.program(100, 0, 0x34);
  EXPECT_EQ(t.latchedAt(t.loadTick + 0), 100);
  EXPECT_EQ(t.latchedAt(t.loadTick + 37), 63);
  EXPECT_TRUE(t.pit.outAt(Timer::at(t.loadTick + 98)));
  EXPECT_FALSE(t.pit.outAt(Timer::at(t.loadTick + 99)));
  EXPECT_TRUE(t.pit.outAt(Timer::at(t.loadTick + 100)));
  EXPECT_EQ(t.edgesUntil(t.loadTick + 300), (std::vector<int64_t>{t.loadTick + 100, t.loadTick + 200, t.loadTick + 300}));
}

TEST(PitModes, TheBiosLeavesMode3With65536Running) {
  Timer t;
  t.pit.reset(0);
  EXPECT_TRUE(t.pit.running());
  EXPECT_EQ(t.pit.reload(), 65536u);
  std::vector<int64_t> edges = t.edgesUntil(2 * 65536 + 2);
  EXPECT_EQ(edges, (std::vector<int64_t>{65537, 131073})) << "18.2 requests a second";
}

TEST(PitModes, ALowByteOnlyCountAndACountOfOne) {
  Timer t;
  t.pit.write(0x43, 0x16, 0);  // LSB only, mode 3
  t.pit.write(0x40, 10, 0);
  EXPECT_EQ(t.pit.reload(), 10u);
  t.pit.write(0x43, 0x00, Timer::at(3));
  EXPECT_EQ(t.pit.read(0x40, Timer::at(3)), 6) << "one byte a read in this access mode";
  EXPECT_EQ(t.pit.read(0x40, Timer::at(3)), 6) << "the latch is gone, the count still 6";
  t.edgesUntil(19);
  // A count of 1 is illegal in mode 3: it runs as 2 rather than stopping the square wave.
  t.pit.write(0x40, 1, Timer::at(20));
  EXPECT_EQ(t.edgesUntil(40).size(), 10u);
}
}  // namespace

// A polling loop latches the count every few microseconds, and the timer answers from its last
// answer: every reading must be what a timer with the same history, asked only at that picosecond,
// shows. The loop's pace (3 us: the latch and two reads on the bus), times off the microsecond,
// a whole second crossed, and a count written without a control word halfway.
TEST(PitPolling, ReadingsOfALoopEqualTheCountAskedOnce) {
  const TimePs start = kPsPerSecond - 200 * kPsPerUs;
  const int passes = 4000, reloadAt = 2000;
  auto timeOf = [&](int i) { return start + i * 3 * kPsPerUs + (i % 7) * 137; };
  auto reload = [](Timer& timer, TimePs t) {
    timer.pit.write(0x40, 0x00, t);
    timer.pit.write(0x40, 0x40, t);
  };
  Timer polled;
  polled.program(0x5D37, 10);
  for (int i = 0; i < passes; ++i) {
    TimePs t = timeOf(i);
    if (i == reloadAt) reload(polled, t);
    polled.pit.write(0x43, 0x00, t);
    uint8_t lo = polled.pit.read(0x40, t);
    uint8_t hi = polled.pit.read(0x40, t);
    Timer once;
    once.program(0x5D37, 10);
    if (i >= reloadAt) reload(once, timeOf(reloadAt));
    ASSERT_EQ(static_cast<uint16_t>(lo | (hi << 8)), once.pit.countAt(t)) << "pass " << i;
  }
}
