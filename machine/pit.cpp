#include "machine/pit.h"

#include "machine/pic.h"
#include "machine/scheduler.h"

namespace {
// Input clocks begun by now: floor(now x 1,193,182 / 1e12), split at whole seconds so that no
// product needs more than 64 bits (a program polls the timer often).
int64_t tickOf(TimePs now) {
  return (now / kPsPerSecond) * Pit::kInputHz + (now % kPsPerSecond) * Pit::kInputHz / kPsPerSecond;
}
// A count of 1 is illegal in modes 2 and 3 (it would stop the square wave); it counts as 2.
uint32_t legalCount(uint32_t count) { return count == 0 ? 65536 : count < 2 ? 2 : count; }
}  // namespace

Pit::Pit(Scheduler& events, Pic& pic) : events_(events), pic_(pic) {}

void Pit::reset(TimePs now) {
  mode_ = 3;
  access_ = 3;
  writeHigh_ = false;
  readHigh_ = false;
  latched_ = false;
  hasNext_ = false;
  running_ = false;
  load(65536, now);
}

const Pit::Phase& Pit::phaseAt(int64_t tick) const {
  return hasNext_ && tick >= nextFromTick_ ? next_ : current_;
}

void Pit::settle(int64_t tick) {
  if (hasNext_ && tick >= nextFromTick_) {
    current_ = next_;
    validFromTick_ = nextFromTick_;
    hasNext_ = false;
  }
}

int64_t Pit::inPeriod(const Phase& p, int64_t tick) const {
  int64_t n = p.count;
  int64_t pos;
  if (p.count == cachePhase_.count && p.startTick == cachePhase_.startTick && tick >= cacheTick_ &&
      tick - cacheTick_ < n) {
    pos = cacheInPeriod_ + (tick - cacheTick_);
    if (pos >= n) pos -= n;
  } else {
    pos = (tick - p.startTick) % n;
  }
  cachePhase_ = p;
  cacheTick_ = tick;
  cacheInPeriod_ = pos;
  return pos;
}

/* Mode 3 with count N: OUT is high for the first half of every period and low for the second
   (N even: N/2 clocks each; N odd: (N+1)/2 high, (N-1)/2 low). The counting element is loaded with
   N (N-1 when odd) at the start of each half and goes down by 2 per input clock, so a latched
   reading sweeps from N down to 2 twice a period. Mode 2 counts N down to 1 by one; OUT is low for
   the one clock at 1.
   Here: the count and OUT are derived from the ticks since the start of the phase's period. */
/* A polling loop asks for the count every few microseconds: the input clocks begun by then follow
   from the last answer by a few additions (the remainder of now x 1,193,182 / 1e12 is carried),
   the same floor as tickOf gives. */
int64_t Pit::tickNear(TimePs now) const {
  TimePs d = now - tickCacheNow_;
  if (d < 0 || d > 16 * kPsPerUs) {
    tickCacheNow_ = now;
    tickCacheTick_ = tickOf(now);
    tickCacheRem_ = static_cast<int64_t>((static_cast<__int128>(now) * kInputHz) % kPsPerSecond);
    return tickCacheTick_;
  }
  int64_t rem = tickCacheRem_ + d * kInputHz;  // below 2e13: no overflow
  int64_t tick = tickCacheTick_;
  while (rem >= kPsPerSecond) {
    rem -= kPsPerSecond;
    ++tick;
  }
  tickCacheNow_ = now;
  tickCacheTick_ = tick;
  tickCacheRem_ = rem;
  return tick;
}

uint16_t Pit::countAt(TimePs now) const {
  if (!running_) return frozen_;
  int64_t tick = tickNear(now);
  if (tick < validFromTick_) return frozen_;  // the count is loaded on the first clock after it is written
  const Phase& p = phaseAt(tick);
  int64_t n = p.count;
  int64_t pos = inPeriod(p, tick);
  if (mode_ != 3) return static_cast<uint16_t>(n - pos);
  int64_t high = (n + 1) / 2;
  int64_t inHalf = pos < high ? pos : pos - high;
  return static_cast<uint16_t>((n & ~int64_t{1}) - 2 * inHalf);
}

bool Pit::outAt(TimePs now) const {
  if (!running_) return true;
  int64_t tick = tickOf(now);
  if (tick < validFromTick_) return true;
  const Phase& p = phaseAt(tick);
  int64_t n = p.count;
  int64_t pos = inPeriod(p, tick);
  return mode_ == 3 ? pos < (n + 1) / 2 : pos != n - 1;
}

// OUT rises at the start of every period after the first: startTick + k N, k >= 1 (after a load
// OUT is already high, so the first edge ends the first full period).
int64_t Pit::edgeAfter(const Phase& p, int64_t tick) const {
  int64_t k = tick < p.startTick ? 1 : (tick - p.startTick) / p.count + 1;
  return p.startTick + k * p.count;
}

void Pit::armNextEdge(TimePs after) {
  if (!running_) {
    events_.cancel(EventSlot::Pit);
    return;
  }
  int64_t tick = tickOf(after);
  int64_t edge = edgeAfter(current_, tick);
  // An edge exactly where a waiting count takes over still belongs to the old count.
  if (hasNext_ && edge > nextFromTick_) edge = edgeAfter(next_, std::max(tick, nextFromTick_));
  events_.schedule(EventSlot::Pit, tickStart(edge, kInputHz));
}

void Pit::onEdge(TimePs deadline) {
  settle(tickOf(deadline));
  pic_.pulse(0);
  armNextEdge(deadline);
}

/* The passes of a polling loop come a fixed step apart: while one count and mode stay in force
   (no waiting count, the counter loaded), the input clocks begun and the position in the period
   follow from one pass to the next by additions, the same values countAt gives (TimerPasses). */
int64_t Pit::wholeCounts(TimePs firstLatch, TimePs step, int64_t passes, bool (*done)(const void*, uint16_t),
                         TimerWalk walk, const void* context, bool& ended, uint16_t& last) {
  ended = false;
  if (passes <= 0) return 0;
  int64_t tick = tickOf(firstLatch);
  int64_t lastTick = tickOf(firstLatch + (passes - 1) * step);
  bool steady = running_ && tick >= validFromTick_ && (!hasNext_ || lastTick < nextFromTick_) &&
                step * kInputHz / kPsPerSecond < current_.count;
  int64_t made = 0;
  if (!steady) {
    for (TimePs at = firstLatch; made < passes;) {
      last = latch_ = countAt(at);
      ++made;
      at += step;
      if (done(context, last)) {
        ended = true;
        break;
      }
    }
    return made;
  }
  TimerPasses run;
  run.count = current_.count;
  run.square = mode_ == 3;
  run.stepTicks = static_cast<int64_t>((static_cast<__int128>(step) * kInputHz) / kPsPerSecond);
  run.stepRem = static_cast<int64_t>((static_cast<__int128>(step) * kInputHz) % kPsPerSecond);
  run.remWrap = kPsPerSecond;
  run.rem = static_cast<int64_t>((static_cast<__int128>(firstLatch) * kInputHz) % kPsPerSecond);
  run.pos = (tick - current_.startTick) % run.count;
  run.passes = passes;
  uint16_t count = 0;
  if (walk) made = walk(context, run, ended, count);
  else made = run.walk([done, context](uint16_t c) { return done(context, c); }, ended, count);
  last = latch_ = count;
  return made;
}

uint8_t Pit::read(uint16_t port, TimePs now) {
  if (port != 0x40) return 0xFF;
  uint16_t v = latched_ ? latch_ : countAt(now);
  uint8_t out;
  if (access_ == 1) {
    out = v & 0xFF;
    latched_ = false;
  } else if (access_ == 2) {
    out = v >> 8;
    latched_ = false;
  } else if (!readHigh_) {
    out = v & 0xFF;
    readHigh_ = true;
  } else {
    out = v >> 8;
    readHigh_ = false;
    latched_ = false;  // the latch is held until both bytes have been read
  }
  return out;
}

void Pit::load(uint32_t count, TimePs now) {
  int64_t tick = tickOf(now);
  settle(tick);
  count = legalCount(count);
  if (!running_ || tick < validFromTick_) {
    // After a control word: the count is loaded on the next clock and the first period starts.
    running_ = true;
    hasNext_ = false;
    current_ = {count, tick + 1};
    validFromTick_ = tick + 1;
  } else {
    /* A new count without a control word changes nothing until the current half period (mode 3)
       or period (mode 2) ends; the next one is counted with the new value.
       Here: ending a high half, the new count starts in its low half. */
    int64_t n = current_.count;
    int64_t inPeriod = (tick - current_.startTick) % n;
    int64_t high = (n + 1) / 2;
    int64_t periodStart = tick - inPeriod;
    hasNext_ = true;
    if (mode_ == 3 && inPeriod < high) {
      nextFromTick_ = periodStart + high;
      next_ = {count, nextFromTick_ - (static_cast<int64_t>(count) + 1) / 2};
    } else {
      nextFromTick_ = periodStart + n;
      next_ = {count, nextFromTick_};
    }
  }
  armNextEdge(now);
}

void Pit::write(uint16_t port, uint8_t value, TimePs now) {
  if (port == 0x43) {
    if ((value >> 6) != 0) return;  // other channels and the read-back command are not modelled
    uint8_t access = (value >> 4) & 3;
    if (access != 0) ++controlWords_;
    if (access == 0) {  // counter latch command: a second latch before the read is ignored
      latchCommand(now);
      return;
    }
    // A control word stops the counter until its count is written and sets OUT high at once:
    // if OUT was low that is a rising edge, which the 8259 records as a request.
    settle(tickOf(now));
    bool wasLow = !outAt(now);
    frozen_ = countAt(now);
    access_ = access;
    uint8_t mode = (value >> 1) & 7;
    mode_ = (mode & 3) == 3 ? 3 : 2;
    writeHigh_ = false;
    readHigh_ = false;
    latched_ = false;
    running_ = false;
    hasNext_ = false;
    events_.cancel(EventSlot::Pit);
    if (wasLow) pic_.pulse(0);
    return;
  }
  if (port != 0x40) return;
  if (access_ == 1) {
    load(value, now);
  } else if (access_ == 2) {
    load(static_cast<uint32_t>(value) << 8, now);
  } else if (!writeHigh_) {
    pendingLow_ = value;
    writeHigh_ = true;
  } else {
    writeHigh_ = false;
    load(pendingLow_ | (static_cast<uint32_t>(value) << 8), now);
  }
}
