// Channel 0 of the 8253/8254 programmable interval timer (ports 40h, 43h), whose OUT drives IRQ0.
// Follows the Intel 8254 data sheet. The input clock is 1,193,182 Hz; GATE is tied high.
// Modelled: control words (counter latch, access modes LSB/MSB/both, modes 0-5 as mode 3 or 2),
// mode 3 counting by two with a reload every half period, the OUT level and its rising edge, the
// latch held until both bytes are read, a count of 0 meaning 65,536, and the counter standing
// still between a control word and the completion of its count.
// Not modelled: channels 1 and 2, BCD counting, read-back command, gate control.
#pragma once
#include <cstdint>

#include "platform/time.h"

class Scheduler;
class Pic;

class Pit {
 public:
  static constexpr int64_t kInputHz = 1'193'182;  // 14.31818 MHz / 12, as the PC divides it

  Pit(Scheduler& events, Pic& pic);
  void reset(TimePs now);  // as the BIOS leaves it: mode 3, count 65,536, running
  uint8_t read(uint16_t port, TimePs now);
  void write(uint16_t port, uint8_t value, TimePs now);
  void onEdge(TimePs deadline);  // the event: OUT rose

  // Introspection for tests and the runner.
  uint32_t reload() const { return reload_; }    // count in force, 1..65,536
  uint16_t countAt(TimePs now) const;            // the counting element, as a latch would hold it
  bool outAt(TimePs now) const;
  bool running() const { return running_; }

 private:
  int64_t ticksSinceLoad(TimePs now) const;
  void armNextEdge(TimePs after);

  Scheduler& events_;
  Pic& pic_;
  uint8_t mode_ = 3;
  uint8_t access_ = 3;        // 1 LSB, 2 MSB, 3 LSB then MSB
  bool writeHigh_ = false;    // next count byte written is the MSB
  uint8_t pendingLow_ = 0;
  uint32_t reload_ = 65536;
  bool running_ = false;
  int64_t loadTick_ = 0;      // input-clock tick at which the current count was loaded
  uint16_t frozen_ = 0;       // value shown while the counter waits for its count
  bool latched_ = false;
  uint16_t latch_ = 0;
  bool readHigh_ = false;     // next byte read is the MSB
};
