// The counts a timer polling loop reads between two events, while one count and mode stay in force:
// its passes come a fixed step apart, so the input clocks begun and the position in the counter's
// period follow from one pass to the next by additions. The walk is a template so that the loop's
// own test is compiled into it (cpu::pollTimer): a pass is a few additions and that comparison.
#pragma once
#include <algorithm>
#include <cstdint>
#include <type_traits>

// A loop's test that the count lies in a range: first, first + 1, ... last, counting on from 65,535
// to 0. A reading compared with a bound is such a test when the reading steps once per count but
// for one jump, as the frame clock's negated count does (its readings at or above a bound are the
// counts from 32,769 on around to the bound negated).
struct TimerCountRange {
  uint16_t first = 0, last = 0;
  bool operator()(uint16_t count) const {
    return static_cast<uint16_t>(count - first) <= static_cast<uint16_t>(last - first);
  }
};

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
  // A range test is not walked: the pass that ends the loop is computed (reach).
  template <class Done>
  int64_t walk(const Done& done, bool& ended, uint16_t& last) const {
    if constexpr (std::is_same_v<Done, TimerCountRange>)
      if (reachable()) return reach(done, ended, last);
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

  /* The same passes, the loop's test a range, in closed form. The counts fall by 1 (by 2 in mode
     3) per clock through a run of positions, the period (each half period); the counts of a run
     that lie in the range are at most three runs of positions, one for each way the range lies
     around 65,536, and the first pass at or past a position follows from one division: pass k is
     at pos + (rem + k x step) / remWrap clocks, the step stepTicks x remWrap + stepRem. So a run
     costs a few divisions, whatever the passes in it. */
  bool reachable() const {
    return count >= 2 && count <= 65536 && remWrap > 0 && remWrap <= 10'000'000'000'000 &&
           stepTicks >= 0 && stepRem >= 0 && stepRem < remWrap && (stepTicks > 0 || stepRem > 0) && pos >= 0 &&
           pos < count && rem >= 0 && rem < remWrap;
  }
  int64_t reach(const TimerCountRange& range, bool& ended, uint16_t& last) const {
    ended = false;
    last = 0;
    if (passes <= 0) return 0;
    const int64_t n = count, high = (n + 1) / 2, even = n & ~int64_t{1};
    const int64_t wrap = remWrap, step = stepTicks * wrap + stepRem;
    const int64_t first = range.first, span = static_cast<uint16_t>(range.last - range.first);
    auto countOf = [&](int64_t p) {
      int64_t inHalf = p < high ? p : p - high;
      return static_cast<uint16_t>(square ? even - 2 * inHalf : n - p);
    };
    auto floorDiv = [](int64_t a, int64_t b) { return a / b - (a % b < 0 ? 1 : 0); };
    auto ceilDiv = [](int64_t a, int64_t b) { return a / b + (a % b > 0 ? 1 : 0); };
    int64_t k = 0, p = pos, r = rem;  // pass k, p + r / wrap clocks into the period
    // Passes from k to the first at or past position `to`, less than a period on.
    auto passesTo = [&](int64_t to) { return to <= p ? 0 : ((to - p) * wrap - r + step - 1) / step; };
    auto move = [&](int64_t passesOn) {
      int64_t units = r + passesOn * step;
      p += units / wrap;
      r = units % wrap;
      k += passesOn;
      if (p >= n) p %= n;
    };
    // Through the run p lies in: 1 when pass k ends the loop, -1 when the passes run out first, 0
    // with k the first pass after the run.
    auto throughRun = [&]() {
      // The run: positions [from, to), the count at a position top - fall x (position - from).
      bool second = square && p >= high;
      int64_t from = second ? high : 0, to = square && !second ? high : n;
      int64_t top = square ? even : n, fall = square ? 2 : 1;
      for (int64_t around = 65536; around >= -65536; around -= 65536) {  // highest counts first
        int64_t lo = std::max(p, from + ceilDiv(top - (first + span + around), fall));
        int64_t hi = std::min(to - 1, from + floorDiv(top - (first + around), fall));
        if (lo > hi) continue;
        int64_t on = passesTo(lo);
        if (k + on >= passes) return -1;
        move(on);
        if (p >= lo && p <= hi) return 1;
        if (p < lo || p >= to) return 0;  // the pass stepped over the rest of the run
      }
      int64_t on = passesTo(to);
      if (k + on >= passes) return -1;
      move(on);
      return 0;
    };
    int outcome;
    while ((outcome = throughRun()) == 0) {
    }
    if (outcome < 0) move(passes - 1 - k);
    ended = outcome > 0;
    last = countOf(p);
    return k + 1;
  }
};

// A loop's walk over the passes: context is its test, as cpu::pollTimer gives it.
using TimerWalk = int64_t (*)(const void* context, const TimerPasses& passes, bool& ended, uint16_t& last);
