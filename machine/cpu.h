// What the program's instructions do to the machine: port I/O, the interrupt flag, and the idle
// step of a busy-wait on a memory variable. Every call costs the bus time of bus_timing.h, lets
// due events happen and may run an interrupt handler before it returns, as a CPU would between
// two instructions.
#pragma once
#include <cstdint>

#include "machine/timer_passes.h"

namespace cpu {
uint8_t in8(uint16_t port);
uint16_t in16(uint16_t port);
void out8(uint16_t port, uint8_t value);
void out16(uint16_t port, uint16_t value);  // low byte to port, high byte to port + 1
void cli();
void sti();
bool interruptsEnabled();
// One pass of a loop that waits for a memory variable an interrupt handler sets (frameFlag):
// nothing but an interrupt can end such a wait, so time may skip to the next event.
void idle();

// A loop that reads a port until the bits of `mask` read `until`, `while ((in8(port) & mask) !=
// until) {}`; returns the value that ended it. Reads that could not see those bits change are
// skipped, whole reads at a time, so the loop ends at the read and the time it would have.
uint8_t pollPort(uint16_t port, uint8_t mask, uint8_t until);

// A loop that latches timer channel 0 and reads its count, low byte then high byte, pass after
// pass until done(count) says the reading ends it; returns that count. Each pass costs, answers and
// lets happen what the counter latch command and the two reads would; between events the machine
// answers whole passes without decoding their accesses one by one. `done` looks at nothing but the
// count, as a loop that compares the reading with a bound does.
using TimerTest = bool (*)(const void* context, uint16_t count);
uint16_t pollTimer(TimerTest done, const void* context);
// The same, with the passes between events walked by a loop that has `done` compiled in.
uint16_t pollTimer(TimerTest done, TimerWalk walk, const void* context);
template <class Done>
uint16_t pollTimer(const Done& done) {
  return pollTimer([](const void* c, uint16_t count) { return (*static_cast<const Done*>(c))(count); },
                   [](const void* c, const TimerPasses& passes, bool& ended, uint16_t& last) {
                     return passes.walk(*static_cast<const Done*>(c), ended, last);
                   },
                   &done);
}
}  // namespace cpu
