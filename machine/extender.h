// The 32-bit DOS extender's services as the program's protected-mode code uses them: selectors
// with a base, the zero-based flat view of linear memory, high-memory allocation, the protected-
// mode IRQ handlers, real-mode interrupts and far calls, and the return to DOS.
#pragma once
#include <cstdint>

namespace extender {
using Selector = uint16_t;
using Procedure = void (*)();

// Registers of a simulated real-mode interrupt or call.
struct RealRegs {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, bp = 0, ds = 0, es = 0, flags = 0;
  bool carry() const { return flags & 1; }
};

Selector allocSelector();
void setSelectorBase(Selector selector, uint32_t base);
// Accesses through a selector: video memory (base A0000h or B8000h) goes to the VGA and costs
// bus time; any other base reaches RAM.
uint8_t read8(Selector selector, uint32_t offset);
uint16_t read16(Selector selector, uint32_t offset);
void write8(Selector selector, uint32_t offset, uint8_t value);
void write16(Selector selector, uint32_t offset, uint16_t value);
// The block service: rows of `width` bytes at successive offsets from `offset`, `pitch` apart,
// each byte read and then written with values[column] (the values' rows `valuePitch` apart):
// the same result and the same bus time as read8 then write8 for every byte in turn.
void paintRows(Selector selector, uint32_t offset, const uint8_t* values, uint32_t width, uint32_t rows,
               uint32_t pitch, uint32_t valuePitch);
// The same with 16-bit accesses: each word of a row read, then written with its two values (low
// byte first); the same result and bus time as read16 then write16 for every word. width is even.
void paintRows16(Selector selector, uint32_t offset, const uint8_t* values, uint32_t width, uint32_t rows,
                 uint32_t pitch, uint32_t valuePitch);

// The flat data segment: linear memory [address, address + length) as the program's own data.
// Never the video window. A range outside RAM is a machine fault.
uint8_t* flat(uint32_t address, uint32_t length);
// Where the load image starts, and the PSP.
uint32_t programBase();
uint32_t pspAddress();

// High memory: carry clear (true) with the block's linear address, or false.
bool allocHighMemory(uint32_t bytes, uint32_t& linear);

Procedure getIrqHandler(int irq);
void setIrqHandler(int irq, Procedure handler);

void realModeInterrupt(uint8_t vector, RealRegs& regs);
void callRealMode(Procedure procedure);

[[noreturn]] void exitToDos(uint8_t code);
}  // namespace extender

// Thrown by the return to DOS (INT 21h function 4Ch or the extender's exit): the runner catches it.
struct ProgramExit {
  uint8_t code;
};
