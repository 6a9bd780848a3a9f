// What each machine access costs in virtual time: the bus of a 486DX2-66 with a VL-bus VGA and an
// ISA sound card. The magazine's own instructions are not timed; only what reaches the machine.
#pragma once
#include "machine/time.h"

namespace bus {
constexpr TimePs kIsaPortPs = 1 * kPsPerUs;        // IN/OUT on an 8-bit ISA device (timer, 8259, 8042, card)
constexpr TimePs kVgaPortPs = 500'000;             // IN/OUT on the VL-bus VGA's registers
constexpr TimePs kVideoMemoryPs = 120'000;         // one 8- or 16-bit read or write of video memory
constexpr TimePs kIdleStepPs = 1 * kPsPerUs;       // one pass of a busy-wait on a memory variable
constexpr TimePs kRealModeCallPs = 10 * kPsPerUs;  // extender: switch to real mode and back
constexpr TimePs kInterruptEntryPs = 3 * kPsPerUs; // IRQ acknowledge, vector fetch, entry and IRET
}  // namespace bus
