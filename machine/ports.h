// The I/O ports of the PC's standard devices that the program reaches, the register indices behind
// the VGA's index/data pairs, and the command bytes the program writes to the timer and the
// interrupt controllers. One name per port for every folder; what each register does, with the
// documents it comes from, is in docs/hardware.md. The sound card's ports are relative to its
// jumpered base and live with its driver (magazine/player/card.h).
#pragma once
#include <cstdint>

// The VGA in colour addressing (Miscellaneous Output bit 0 set, as every mode here leaves it).
namespace vga {
constexpr uint16_t kAttributeController = 0x3C0;  // index and data alternate on one port
constexpr uint16_t kMiscOutputWrite = 0x3C2;
constexpr uint16_t kSequencerIndex = 0x3C4, kSequencerData = 0x3C5;
constexpr uint16_t kDacPixelMask = 0x3C6;
constexpr uint16_t kDacReadIndex = 0x3C7;   // a read gives the DAC's state instead
constexpr uint16_t kDacWriteIndex = 0x3C8;
constexpr uint16_t kDacData = 0x3C9;        // red, green, blue in turn, 6 bits each
constexpr uint16_t kMiscOutputRead = 0x3CC;
constexpr uint16_t kGraphicsIndex = 0x3CE, kGraphicsData = 0x3CF;
constexpr uint16_t kCrtcIndex = 0x3D4, kCrtcData = 0x3D5;
constexpr uint16_t kInputStatus1 = 0x3DA;

// Input Status 1.
constexpr uint8_t kDisplayDisabled = 0x01;  // in horizontal or vertical blanking
constexpr uint8_t kVerticalRetrace = 0x08;

// Sequencer registers (through 3C4h/3C5h).
namespace seq {
constexpr uint8_t kReset = 0x00;
constexpr uint8_t kClockingMode = 0x01;
constexpr uint8_t kMapMask = 0x02;
constexpr uint8_t kMemoryMode = 0x04;
}  // namespace seq

// Graphics Controller registers (through 3CEh/3CFh).
namespace gc {
constexpr uint8_t kSetReset = 0x00;
constexpr uint8_t kEnableSetReset = 0x01;
constexpr uint8_t kColourCompare = 0x02;
constexpr uint8_t kDataRotate = 0x03;       // bits 2-0 rotate count, bits 4-3 the ALU function
constexpr uint8_t kReadMapSelect = 0x04;
constexpr uint8_t kMode = 0x05;             // bits 1-0 write mode, bit 3 read mode
constexpr uint8_t kMiscellaneous = 0x06;
constexpr uint8_t kColourDontCare = 0x07;
constexpr uint8_t kBitMask = 0x08;
}  // namespace gc

// CRT Controller registers (through 3D4h/3D5h).
namespace crtc {
constexpr uint8_t kOverflow = 0x07;         // bit 4: Line Compare bit 8
constexpr uint8_t kMaximumScanLine = 0x09;  // bit 6: Line Compare bit 9
constexpr uint8_t kStartAddressHigh = 0x0C;
constexpr uint8_t kStartAddressLow = 0x0D;
constexpr uint8_t kOffset = 0x13;           // words per row: a row is twice this many bytes
constexpr uint8_t kLineCompare = 0x18;      // bits 7-0 of the split line
}  // namespace crtc
}  // namespace vga

// The 8254 timer: channel 0 drives IRQ 0.
namespace pit {
constexpr uint16_t kChannel0 = 0x40;
constexpr uint16_t kControl = 0x43;
constexpr uint8_t kChannel0Mode3 = 0x36;    // channel 0, low byte then high byte, mode 3, binary
constexpr uint8_t kLatchChannel0 = 0x00;    // counter latch command for channel 0
}  // namespace pit

// The two 8259A interrupt controllers: the master takes IRQ 0-7, the slave IRQ 8-15 on the
// master's IRQ 2.
namespace pic {
constexpr uint16_t kMasterCommand = 0x20, kMasterMask = 0x21;
constexpr uint16_t kSlaveCommand = 0xA0, kSlaveMask = 0xA1;
constexpr uint8_t kNonSpecificEoi = 0x20;   // OCW2: end the highest-priority level in service
}  // namespace pic

// The keyboard controller.
namespace keyboard {
constexpr uint16_t kData = 0x60;            // the last scan code the keyboard sent
}  // namespace keyboard
