// What the program's instructions do to the machine: port I/O, the interrupt flag, and the idle
// step of a busy-wait on a memory variable. Every call costs the bus time of bus_timing.h, lets
// due events happen and may run an interrupt handler before it returns, as a CPU would between
// two instructions.
#pragma once
#include <cstdint>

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
}  // namespace cpu
