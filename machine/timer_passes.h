// The counts a timer polling loop reads between two events, while one count and mode stay in force:
// its passes come a fixed step apart, so the input clocks begun and the position in the counter's
// period follow from one pass to the next by additions. The walk is a template so that the loop's
// own test is compiled into it (cpu::pollTimer): a pass is a few additions and that comparison.
#pragma once
#include <cstdint>

struct TimerPasses {
  int64_t count = 0;      // N, the count in force
  bool square = false;    // mode 3: the count goes down by 2 from N & ~1 in each half period
  int64_t stepTicks = 0;  // whole input clocks per pass
  int64_t stepRem = 0;    // and the rest, in units of 1 / remWrap clocks
  int64_t remWrap = 1;
  int64_t rem = 0;        // the first latch's part of a clock, in the same units
  int64_t pos = 0;        // clocks into the period at the first latch
  int64_t passes = 0;     // at most this many (the last one ends before the next event)

  // Gives done(count) each pass's count until it says the loop ends (ended) or the passes run out;
  // returns the passes made, `last` the count of the last one.
  template <class Done>
  int64_t walk(const Done& done, bool& ended, uint16_t& last) const {
    ended = false;
    const int64_t n = count, high = (n + 1) / 2, even = n & ~int64_t{1};
    auto countOf = [&](int64_t p) {
      int64_t inHalf = p < high ? p : p - high;
      return static_cast<uint16_t>(square ? even - 2 * inHalf : n - p);
    };
    // Without branches (whether a pass carries a clock follows no pattern a predictor learns), and
    // with the position's chain of additions as short as it goes: an add, a subtract, a select.
    const int64_t wrap = remWrap, ticks = stepTicks, ticksCarried = stepTicks + 1, part = stepRem;
    auto advance = [n, wrap, ticks, ticksCarried, part](int64_t& p, int64_t& r) {
      r += part;
      int64_t over = r - wrap;
      bool carry = over >= 0;
      r = carry ? over : r;
      p += carry ? ticksCarried : ticks;
      int64_t wrapped = p - n;
      p = wrapped >= 0 ? wrapped : p;
    };
    int64_t p = pos, r = rem, made = 0;
    uint16_t c = 0;
    while (made < passes) {
      c = countOf(p);
      ++made;
      if (done(c)) {
        ended = true;
        break;
      }
      advance(p, r);
    }
    last = c;
    return made;
  }
};

// A loop's walk over the passes: context is its test, as cpu::pollTimer gives it.
using TimerWalk = int64_t (*)(const void* context, const TimerPasses& passes, bool& ended, uint16_t& last);
