// The real-mode side of the program (the music player): DOS and BIOS interrupts called directly,
// memory by segment:offset, the interrupt vector table, and far pointers of its own procedures.
#pragma once
#include <cstdint>

#include "machine/extender.h"

namespace realmode {
using extender::RealRegs;
using Procedure = void (*)();

void interrupt(uint8_t vector, RealRegs& regs);  // INT n
// Conventional memory at segment:offset, [.., .. + length); outside RAM is a machine fault.
uint8_t* memory(uint16_t segment, uint16_t offset, uint32_t length);
// The far pointer (segment << 16 | offset) of one of the program's real-mode procedures, as it
// would stand in the vector table.
uint32_t farPointer(Procedure procedure);
}  // namespace realmode
