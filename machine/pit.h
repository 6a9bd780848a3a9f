// Channel 0 of the 8253/8254 programmable interval timer (ports 40h, 43h), whose OUT drives IRQ0.
// Follows docs/hardware.md section 6 (the Intel 8254 data sheet). The input clock is 1,193,182 Hz; GATE is
// tied high.
// Modelled: control words (counter latch, access modes LSB, MSB, LSB then MSB), mode 3 counting
// by two with a reload every half period, mode 2, the OUT level and its rising edge (one IRQ0
// request per edge, and one more for a control word written while OUT is low), the latch held
// until it has been read in full, a count of 0 meaning 65,536, the counter standing still between
// a control word and the completion of its count, and a count written without a control word
// taking effect at the end of the current half period (mode 3) or period (mode 2).
// Not modelled: channels 1 and 2, BCD counting, the read-back command, gate control; modes 0, 1,
// 4 and 5 count as mode 2.
#pragma once
#include <cstdint>

#include "machine/time.h"
#include "machine/timer_passes.h"

class Scheduler;
class Pic;

class Pit {
 public:
  static constexpr int64_t kInputHz = 1'193'182;  // 14.31818 MHz / 12, as the PC divides it

  Pit(Scheduler& events, Pic& pic);
  void reset(TimePs now);  // as the BIOS leaves it: mode 3, count 65,536, running
  uint8_t read(uint16_t port, TimePs now);
  void write(uint16_t port, uint8_t value, TimePs now);
  // The two accesses of a polling loop, port 40h read with a latch standing and the counter latch
  // command, answered without the general decoding (same results as read and write).
  uint8_t readData(TimePs now) {
    if (latched_ && access_ == 3) {
      if (!readHigh_) {
        readHigh_ = true;
        return static_cast<uint8_t>(latch_ & 0xFF);
      }
      readHigh_ = false;
      latched_ = false;
      return static_cast<uint8_t>(latch_ >> 8);
    }
    return read(0x40, now);
  }
  void latchCommand(TimePs now) {
    if (!latched_) {
      latch_ = countAt(now);
      latched_ = true;
      readHigh_ = false;
    }
  }
  // Whole passes of a polling loop, the latch command and then both bytes, answered at once when no
  // latch stands and the count is read LSB then MSB from its first byte. Up to `passes` of them,
  // latched `step` apart from `firstLatch`: each count goes to done(context, count) until that says
  // the loop ends. Returns the passes made; `last` is the count of the last one, which the latch
  // keeps, as the second read leaves it.
  bool readsWholeCounts() const { return !latched_ && access_ == 3 && !readHigh_; }
  // With a walk the steady passes go to it (the loop's test compiled into the walk), else to done
  // one at a time.
  int64_t wholeCounts(TimePs firstLatch, TimePs step, int64_t passes, bool (*done)(const void*, uint16_t),
                      TimerWalk walk, const void* context, bool& ended, uint16_t& last);
  void onEdge(TimePs deadline);  // the event: OUT rose

  // Introspection for tests and the runner.
  uint32_t reload() const { return current_.count; }  // count in force (as of the last access), 2..65,536
  uint16_t countAt(TimePs now) const;                 // the counting element, as a latch would hold it
  bool outAt(TimePs now) const;
  bool running() const { return running_; }
  uint64_t controlWords() const { return controlWords_; }  // mode-setting control words written so far

 private:
  // A count and the input-clock tick at which one of its periods began (OUT rising).
  struct Phase {
    uint32_t count = 65536;
    int64_t startTick = 0;
  };
  const Phase& phaseAt(int64_t tick) const;
  int64_t inPeriod(const Phase& p, int64_t tick) const;  // clocks since the start of the current period
  int64_t edgeAfter(const Phase& p, int64_t tick) const;  // first rising edge later than tick
  void settle(int64_t tick);
  void armNextEdge(TimePs after);
  void load(uint32_t count, TimePs now);

  Scheduler& events_;
  Pic& pic_;
  uint8_t mode_ = 3;          // 3 or 2
  uint8_t access_ = 3;        // 1 LSB, 2 MSB, 3 LSB then MSB
  bool writeHigh_ = false;    // next count byte written is the MSB
  uint8_t pendingLow_ = 0;
  bool running_ = false;
  int64_t validFromTick_ = 0; // the first tick counted with the current count
  Phase current_;
  bool hasNext_ = false;      // a count written without a control word, waiting for its half period
  Phase next_;
  int64_t nextFromTick_ = 0;
  uint16_t frozen_ = 0;       // value shown while the counter waits for its count
  bool latched_ = false;
  uint64_t controlWords_ = 0;
  uint16_t latch_ = 0;
  bool readHigh_ = false;     // next byte read is the MSB
  // The last position asked for, so that the next one (a few clocks later) needs no division.
  int64_t tickNear(TimePs now) const;  // tickOf(now), cheaply for a time near the last one
  mutable TimePs tickCacheNow_ = 0;
  mutable int64_t tickCacheTick_ = 0, tickCacheRem_ = 0;
  mutable Phase cachePhase_{0, 0};
  mutable int64_t cacheTick_ = 0, cacheInPeriod_ = 0;
};
