// The machine's shortcuts for a program's polling loops, each against the same loop run read by
// read. A loop that latches timer channel 0 and reads it until the reading passes a bound: the
// machine answers whole passes from the counter between events; the loop must read the same
// counts, end at the same virtual time and leave the timer, the interrupt controller and
// everything after it the same, whatever falls inside the loop: the timer's own edge with its
// handler (which reads the timer too), a count written to wait for the next half period, a latch
// standing from before the loop, a counter not yet loaded, mode 2. A loop that reads Input Status
// 1 until a bit changes: the reads that could not see it change are skipped; the loop must end at
// the same read, at the same time, with the same frames finished.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "machine/cpu.h"
#include "machine/ports.h"
#include "tests/support/bare_machine.h"
#include "tests/support/run_magazine.h"

namespace {
struct Loop {
  const char* what;
  std::function<void(Machine&)> setUp;  // programs the timer (and the handler) before the loop
  uint16_t bound;                       // the loop ends at the first count at or below it ...
  int atLeast;                          // ... once it has made this many passes
};

struct Outcome {
  std::vector<uint16_t> counts;  // every count the loop's test was given
  TimePs end = 0;
  uint16_t countAfter = 0;       // a plain reading after the loop
  uint8_t irr = 0;
  std::vector<uint16_t> handlerCounts;  // what the IRQ0 handler read
};

std::vector<uint16_t>* gHandlerCounts = nullptr;

// What stands after a loop: the time, a plain reading of the count, the requests pending.
Outcome finished(Machine& m, Outcome& o) {
  o.end = m.now();
  cpu::out8(pit::kControl, pit::kLatchChannel0);
  o.countAfter = static_cast<uint16_t>(cpu::in8(pit::kChannel0) | (cpu::in8(pit::kChannel0) << 8));
  o.irr = m.pic().master().irr;
  gHandlerCounts = nullptr;
  return std::move(o);
}

void irq0Handler() {
  cpu::out8(pit::kControl, pit::kLatchChannel0);
  uint8_t lo = cpu::in8(pit::kChannel0);
  uint8_t hi = cpu::in8(pit::kChannel0);
  gHandlerCounts->push_back(static_cast<uint16_t>(lo | (hi << 8)));
  cpu::out8(pic::kMasterCommand, pic::kNonSpecificEoi);
}

void program(uint8_t control, uint16_t count) {
  cpu::out8(pit::kControl, control);
  cpu::out8(pit::kChannel0, count & 0xFF);
  cpu::out8(pit::kChannel0, count >> 8);
}

Outcome runLoop(const Loop& loop, bool whole) {
  BareMachine bare;
  Machine& m = bare.machine;
  m.setTimerPassesWhole(whole);
  Outcome o;
  gHandlerCounts = &o.handlerCounts;
  loop.setUp(m);
  int passes = 0;
  cpu::pollTimer([&](uint16_t count) {
    o.counts.push_back(count);
    return ++passes >= loop.atLeast && count <= loop.bound;
  });
  return finished(m, o);
}

const std::vector<Loop>& timerLoops() {
  static const std::vector<Loop> loops = {
      {"mode 3 from switch-on, through two reloads, interrupts off",
       [](Machine&) {}, 100, 40'000},
      {"mode 3, count 19,886, IRQ0 taken inside the loop by a handler that reads the timer",
       [](Machine& m) {
         program(0x36, 19'886);
         m.pic().write(0x21, 0xFE);
         m.setProtectedIrqHandler(0, irq0Handler);
         cpu::sti();
       },
       50, 12'000},
      {"a count written without a control word waits for the half period",
       [](Machine&) {
         program(0x36, 30'000);
         cpu::out8(pit::kChannel0, 0x10);
         cpu::out8(pit::kChannel0, 0x27);  // 10,000 from the next half period on
       },
       30, 9'000},
      {"a latch standing from before the loop is read first",
       [](Machine& m) {
         cpu::out8(pit::kControl, pit::kLatchChannel0);
         m.spend(5 * kPsPerMs);
       },
       40'000, 1},
      {"the counter loads on the clock after its count: the first passes see it waiting",
       [](Machine&) { program(0x34, 7'000); }, 20, 100},
      {"mode 2 with a short period: many periods between two passes' worth of clocks",
       [](Machine&) { program(0x34, 5); }, 1, 3'000},
  };
  return loops;
}

TEST(PitPolling, WholePassesReadWhatAccessByAccessReads) {
  const std::vector<Loop>& loops = timerLoops();
  for (const Loop& loop : loops) {
    Outcome bytes = runLoop(loop, false), whole = runLoop(loop, true);
    EXPECT_EQ(whole.counts, bytes.counts) << loop.what;
    EXPECT_EQ(whole.end, bytes.end) << loop.what;
    EXPECT_EQ(whole.countAfter, bytes.countAfter) << loop.what;
    EXPECT_EQ(whole.irr, bytes.irr) << loop.what;
    EXPECT_EQ(whole.handlerCounts, bytes.handlerCounts) << loop.what;
    EXPECT_GE(bytes.counts.size(), static_cast<size_t>(loop.atLeast)) << loop.what;
  }
  // The cases do what they say: the handler ran inside its loop, the standing latch was read.
  EXPECT_FALSE(runLoop(loops[1], true).handlerCounts.empty());
  EXPECT_EQ(runLoop(loops[3], true).counts.size(), 1u);
}

// A loop whose test is a range of counts is not walked pass by pass: the pass that ends it is
// computed. Against the walk over the same passes, for counts and steps around the frame clock's
// and far from them: odd and even counts in both modes, steps of a fraction of a clock to nearly
// a period, ranges narrower than a pass's fall (stepped over), ranges around 65,535.
TEST(PitPolling, ARangeTestEndsAtThePassTheWalkEndsAt) {
  uint64_t seed = 0x9E3779B97F4A7C15ull;
  auto next = [&seed](uint64_t below) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<int64_t>((seed >> 17) % below);
  };
  const int64_t wrap = kPsPerSecond;
  int ended = 0, ranOut = 0;
  for (int i = 0; i < 4'000; ++i) {
    TimerPasses run;
    const int64_t counts[] = {2, 3, 5, 8'352, 8'353, 19'886, 32'768, 32'769, 65'535, 65'536};
    run.count = i % 3 == 0 ? counts[next(10)] : 2 + next(65'535);
    run.square = next(2) == 0;
    run.remWrap = wrap;
    // Less than a period a pass, as the timer's steady passes are (the magazine's: 3 us, 3.58 clocks).
    int64_t stepUnits = 1 + next(static_cast<uint64_t>(run.count) * wrap / (1 + next(8)) - 1);
    if (i % 4 == 0 && run.count > 3) stepUnits = 3'579'546'000'000;
    run.stepTicks = stepUnits / wrap;
    run.stepRem = stepUnits % wrap;
    run.rem = next(wrap);
    run.pos = next(static_cast<uint64_t>(run.count));
    run.passes = i % 5 == 0 ? 1 + next(3) : 1 + next(40'000);
    TimerCountRange range{static_cast<uint16_t>(next(65'536)), static_cast<uint16_t>(next(65'536))};
    if (i % 2) range = {0x8001, static_cast<uint16_t>(next(2 * run.count + 2))};  // the frame clock's
    bool walkedEnd = false, reachedEnd = false;
    uint16_t walkedLast = 0, reachedLast = 0;
    int64_t walked = run.walk([&range](uint16_t c) { return range(c); }, walkedEnd, walkedLast);
    int64_t reached = run.walk(range, reachedEnd, reachedLast);
    ASSERT_EQ(reached, walked) << "case " << i;
    ASSERT_EQ(reachedEnd, walkedEnd) << "case " << i;
    ASSERT_EQ(reachedLast, walkedLast) << "case " << i;
    (walkedEnd ? ended : ranOut)++;
  }
  // Both outcomes are tried often.
  EXPECT_GT(ended, 1'000);
  EXPECT_GT(ranOut, 500);
}

// The frame clock's split wait `while (reading < due) {}`, its reading the count negated as a
// signed 16-bit number, is the range test from 32,769 around to -due, for every count.
TEST(PitPolling, TheFrameClocksBoundIsARangeOfCounts) {
  for (int due = -32'768; due <= -2; due += 97) {
    TimerCountRange range{0x8001, static_cast<uint16_t>(-due)};
    for (uint32_t c = 0; c < 65'536; ++c) {
      int16_t reading = static_cast<int16_t>(-static_cast<int16_t>(c));
      ASSERT_EQ(range(static_cast<uint16_t>(c)), reading >= due) << "count " << c << " due " << due;
    }
  }
}

// The same loops as above with a range test, answered in closed form, against access by access:
// the same count ending the loop, at the same time, with the same interrupts in between.
TEST(PitPolling, ARangeLoopReadsWhatAccessByAccessReads) {
  struct Ranged {
    const Loop& setUp;
    TimerCountRange range;
  };
  const std::vector<Loop>& loops = timerLoops();
  const std::vector<Ranged> cases = {
      {loops[0], {0x8001, 100}}, {loops[0], {60'000, 60'003}}, {loops[1], {0x8001, 40}},
      {loops[1], {9'000, 9'001}}, {loops[2], {0x8001, 30}},    {loops[3], {0, 65'535}},
      {loops[4], {0x8001, 20}},  {loops[5], {2, 2}},
  };
  for (const Ranged& c : cases) {
    auto run = [&c](bool whole) {
      BareMachine bare;
      Machine& m = bare.machine;
      m.setTimerPassesWhole(whole);
      Outcome o;
      gHandlerCounts = &o.handlerCounts;
      c.setUp.setUp(m);
      o.counts.push_back(cpu::pollTimer(c.range));
      return finished(m, o);
    };
    Outcome bytes = run(false), whole = run(true);
    std::string what = std::string(c.setUp.what) + ", counts " + std::to_string(c.range.first) + " to " +
                       std::to_string(c.range.last);
    EXPECT_EQ(whole.counts, bytes.counts) << what;
    EXPECT_EQ(whole.end, bytes.end) << what;
    EXPECT_EQ(whole.countAfter, bytes.countAfter) << what;
    EXPECT_EQ(whole.irr, bytes.irr) << what;
    EXPECT_EQ(whole.handlerCounts, bytes.handlerCounts) << what;
    EXPECT_TRUE(c.range(bytes.counts[0])) << what;
  }
}

// The retrace and display-enable waits of the frame clock, in the modes the magazine uses, with
// the timer's interrupt (whose handler waits for a retrace too) and a key's interrupt coming in.
TEST(StatusPolling, SkippedReadsEndTheLoopWhereEveryReadEndsIt) {
  struct Wait {
    uint8_t mask, until;
  };
  const Wait retraceEnds{0x08, 0x00}, retraceStarts{0x08, 0x08}, displayOn{0x01, 0x00}, displayOff{0x01, 0x01};
  const std::vector<Wait> sequence = {retraceEnds, retraceStarts, displayOn, displayOff, displayOn,
                                      displayOff, retraceEnds, displayOn, retraceStarts, retraceEnds};
  struct Outcome {
    std::vector<uint8_t> values;
    std::vector<TimePs> ends;
    uint64_t frames = 0;
    int handlerRuns = 0;
  };
  static int handlerRuns = 0;
  auto run = [&](uint8_t mode, bool interrupts, bool skips) {
    BareMachine bare;
    Machine& m = bare.machine;
    m.setStatusSkips(skips);
    m.vga().setMode(mode, m.now());
    handlerRuns = 0;
    if (interrupts) {
      program(0x36, 11'931);  // 100 Hz
      m.pic().write(0x21, 0xFC);
      m.setProtectedIrqHandler(0, [] {
        ++handlerRuns;
        while (cpu::in8(vga::kInputStatus1) & 0x08) {
        }
        cpu::out8(pic::kMasterCommand, pic::kNonSpecificEoi);
      });
      m.setProtectedIrqHandler(1, [] {
        ++handlerRuns;
        cpu::in8(keyboard::kData);
        cpu::out8(pic::kMasterCommand, pic::kNonSpecificEoi);
      });
      m.keyboard().press(Key::Up, m.now());  // held: it repeats through the loops
      cpu::sti();
    }
    Outcome o;
    for (int round = 0; round < 40; ++round)
      for (const Wait& w : sequence) {
        uint8_t v;
        if (skips) v = cpu::pollPort(vga::kInputStatus1, w.mask, w.until);
        else
          while (((v = cpu::in8(vga::kInputStatus1)) & w.mask) != w.until) {
          }
        o.values.push_back(v);
        o.ends.push_back(m.now());
      }
    o.frames = m.vga().frames();
    o.handlerRuns = handlerRuns;
    return o;
  };
  for (uint8_t mode : {0x03, 0x12})
    for (bool interrupts : {false, true}) {
      Outcome every = run(mode, interrupts, false), skipped = run(mode, interrupts, true);
      std::string what = "mode " + std::to_string(mode) + (interrupts ? " with interrupts" : "");
      EXPECT_EQ(skipped.values, every.values) << what;
      EXPECT_EQ(skipped.ends, every.ends) << what;
      EXPECT_EQ(skipped.frames, every.frames) << what;
      EXPECT_EQ(skipped.handlerRuns, every.handlerRuns) << what;
      EXPECT_GE(every.frames, 38u) << what;
      if (interrupts) {
        EXPECT_GT(every.handlerRuns, 30) << what;
      }
    }
}

// The frame clock's split wait is a timer loop of some 1,600 passes a frame, its retrace waits
// status loops: the magazine with the music playing shows the same frames at the same times and
// plays the same samples with the shortcuts and with every pass and read made.
TEST(PollingLoops, TheMagazineRunsTheSameWithTheShortcuts) {
  struct Seen {
    std::vector<uint64_t> frames;  // a hash of each frame's pixels and line starts, with its time
    std::vector<int16_t> audio;
  };
  auto run = [](bool whole) {
    Seen seen;
    MagazineRun r;
    r.config = makeRunConfig();
    r.options.frames = 700;
    r.options.keys = keys(std::string(kKeysIntoMagazine) + " 500:Down 560:Enter");
    r.options.wantPixels = [](uint64_t n) { return n % 20 == 0; };
    r.options.onFrame = [&seen](const FrameImage& f, TimePs at) {
      uint64_t h = 1469598103934665603ull ^ static_cast<uint64_t>(at);
      auto mix = [&h](uint32_t v) { h = (h ^ v) * 1099511628211ull; };
      for (uint32_t s : f.lineStart) mix(s);
      if (f.hasPixels)
        for (uint32_t p : f.rgb) mix(p);
      seen.frames.push_back(h);
    };
    r.options.onAudio = [&seen](const std::vector<int16_t>& s, int64_t, int64_t, TimePs) {
      seen.audio.insert(seen.audio.end(), s.begin(), s.end());
    };
    r.beforeRun = [whole](Machine& m) {
      m.setTimerPassesWhole(whole);
      m.setStatusSkips(whole);
    };
    r.run();
    return seen;
  };
  Seen bytes = run(false), whole = run(true);
  ASSERT_EQ(bytes.frames.size(), 700u);
  EXPECT_TRUE(whole.frames == bytes.frames);
  EXPECT_GT(bytes.audio.size(), 100'000u);
  EXPECT_TRUE(whole.audio == bytes.audio);
}
}  // namespace
