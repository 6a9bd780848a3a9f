#include "platform/pit.h"

#include "platform/pic.h"
#include "platform/scheduler.h"

Pit::Pit(Scheduler& events, Pic& pic) : events_(events), pic_(pic) {}

void Pit::reset(TimePs now) {
  mode_ = 3;
  access_ = 3;
  writeHigh_ = false;
  reload_ = 65536;
  running_ = true;
  loadTick_ = ticksAt(now, kInputHz) + 1;
  latched_ = false;
  readHigh_ = false;
  armNextEdge(now);
}

int64_t Pit::ticksSinceLoad(TimePs now) const { return ticksAt(now, kInputHz) - loadTick_; }

/* Mode 3 with count N: OUT is high for the first half of every period and low for the second
   (N even: N/2 each; N odd: (N+1)/2 high, (N-1)/2 low). The counting element is loaded with N
   (N-1 when odd) at the start of each half and goes down by 2 per input clock.
   Here: the count is derived from the clock ticks since the load; OUT rises every N ticks. */
uint16_t Pit::countAt(TimePs now) const {
  if (!running_) return frozen_;
  int64_t e = ticksSinceLoad(now);
  if (e < 0) return static_cast<uint16_t>(reload_);
  int64_t n = reload_;
  int64_t inPeriod = e % n;
  if (mode_ != 3) return static_cast<uint16_t>(n - inPeriod);  // rate generator: counts by one
  int64_t highHalf = (n + 1) / 2;
  int64_t start = (n & 1) ? n - 1 : n;
  int64_t pos = inPeriod < highHalf ? inPeriod : inPeriod - highHalf;
  return static_cast<uint16_t>(start - 2 * pos);
}

bool Pit::outAt(TimePs now) const {
  if (!running_) return true;
  int64_t e = ticksSinceLoad(now);
  if (e < 0) return true;
  int64_t n = reload_;
  if (mode_ != 3) return (e % n) != n - 1;
  return (e % n) < (n + 1) / 2;
}

void Pit::armNextEdge(TimePs after) {
  if (!running_) {
    events_.cancel(EventSlot::Pit);
    return;
  }
  int64_t e = ticksSinceLoad(after);
  int64_t n = reload_;
  int64_t k = e < 0 ? 1 : e / n + 1;  // rising edges at the end of every full period
  events_.schedule(EventSlot::Pit, tickStart(loadTick_ + k * n, kInputHz));
}

void Pit::onEdge(TimePs deadline) {
  pic_.pulse(0);
  armNextEdge(deadline);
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
    latched_ = false;
  }
  return out;
}

void Pit::write(uint16_t port, uint8_t value, TimePs now) {
  if (port == 0x43) {
    if ((value >> 6) != 0) return;  // other channels are not modelled
    uint8_t access = (value >> 4) & 3;
    if (access == 0) {  // counter latch command: a second latch before the read is ignored
      if (!latched_) {
        latch_ = countAt(now);
        latched_ = true;
        readHigh_ = false;
      }
      return;
    }
    // A control word stops the counter until its count is written and sets OUT high at once:
    // if OUT was low that is a rising edge, which the 8259 records as a request.
    bool wasLow = !outAt(now);
    frozen_ = countAt(now);
    access_ = access;
    uint8_t mode = (value >> 1) & 7;
    mode_ = (mode & 3) == 3 ? 3 : 2;
    writeHigh_ = access == 2;
    readHigh_ = false;
    latched_ = false;
    running_ = false;
    events_.cancel(EventSlot::Pit);
    if (wasLow) pic_.pulse(0);
    return;
  }
  if (port != 0x40) return;
  auto load = [&](uint32_t count) {
    reload_ = count == 0 ? 65536 : count;
    running_ = true;
    loadTick_ = ticksAt(now, kInputHz) + 1;  // loaded on the first input clock after the write
    armNextEdge(now);
  };
  if (access_ == 1) {
    load(value);
  } else if (access_ == 2) {
    load(static_cast<uint32_t>(value) << 8);
  } else if (!writeHigh_) {
    pendingLow_ = value;
    writeHigh_ = true;
    if (running_) {  // writing a new count without a control word: the counter keeps running
      frozen_ = countAt(now);
    }
  } else {
    writeHigh_ = false;
    load(pendingLow_ | (static_cast<uint32_t>(value) << 8));
  }
}
