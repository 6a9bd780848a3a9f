// The I/O ports of the PC's standard devices that the program reaches, the register indices behind
// the VGA's index/data pairs, and the command bytes the program writes to the timer and the
// interrupt controllers, the keyboard's scan codes, and the sound card's ports and registers. One
// name per number for every folder: the devices, the program and their tests; what each register
// does, with the documents it comes from, is in docs/hardware.md.
#pragma once
#include <cstdint>

// The VGA in colour addressing (Miscellaneous Output bit 0 set, as every mode here leaves it).
namespace vga {
constexpr uint16_t kAttributeController = 0x3C0;  // index and data alternate on one port
constexpr uint16_t kAttributeDataRead = 0x3C1;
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
constexpr uint8_t kVerticalRetraceEnd = 0x11;  // bit 7: registers 00h-07h protected
constexpr uint8_t kStartAddressHigh = 0x0C;
constexpr uint8_t kStartAddressLow = 0x0D;
constexpr uint8_t kOffset = 0x13;           // words per row: a row is twice this many bytes
constexpr uint8_t kModeControl = 0x17;
constexpr uint8_t kLineCompare = 0x18;      // bits 7-0 of the split line
}  // namespace crtc
}  // namespace vga

// The 8254 timer: channel 0 drives IRQ 0.
namespace pit {
constexpr uint16_t kChannel0 = 0x40;
constexpr uint16_t kChannel1 = 0x41, kChannel2 = 0x42;  // modelled, never programmed here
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

// The keyboard controller, and the keyboard's scan codes (set 1, as the controller translates
// them) for the keys the machine models.
namespace keyboard {
constexpr uint16_t kData = 0x60;            // the last scan code the keyboard sent
constexpr uint16_t kStatus = 0x64;          // bit 0: the output buffer is full

constexpr uint8_t kEsc = 0x01;
constexpr uint8_t kBackspace = 0x0E;
constexpr uint8_t kTab = 0x0F;
constexpr uint8_t kEnter = 0x1C;            // after kExtended: the keypad's Enter
constexpr uint8_t kA = 0x1E;
constexpr uint8_t kLeftShift = 0x2A;
constexpr uint8_t kZ = 0x2C;
constexpr uint8_t kSpace = 0x39;
constexpr uint8_t kF1 = 0x3B;
constexpr uint8_t kUp = 0x48;               // the keypad's cursor keys; after kExtended the
constexpr uint8_t kLeft = 0x4B;             // separate cursor block's
constexpr uint8_t kRight = 0x4D;
constexpr uint8_t kDown = 0x50;
constexpr uint8_t kBreak = 0x80;            // added to a make code when the key is released
constexpr uint8_t kExtended = 0xE0;         // the prefix of the keys that were added to the keyboard
constexpr uint8_t kOverrun = 0x00;          // sent in place of what no longer fits the keyboard's FIFO
}  // namespace keyboard

// The sound card's GF1 synthesiser: ports relative to the base its jumpers set (B, 210h-260h),
// the numbers of its voice and global registers behind the register select port, and the mix
// control values the program writes (docs/hardware.md section 9).
namespace gf1 {
namespace port {
constexpr uint16_t kMixControl = 0x000;      // write only: see mix::
constexpr uint16_t kIrqStatus = 0x006;       // read: bit 2 timer 1, bit 3 timer 2, 5 and 6 voices
constexpr uint16_t kTimerCommand = 0x008;    // write: timer index (04h selects timer control); read: timer status
constexpr uint16_t kTimerData = 0x009;       // timer control: 02h starts timer 2
constexpr uint16_t kIrqDmaLatch = 0x00B;     // the IRQ latch or the DMA latch, as mix control bit 6 chose
constexpr uint16_t kVoiceSelect = 0x102;     // voice 0-31 for the voice registers that follow
constexpr uint16_t kRegisterSelect = 0x103;  // register number (+ 80h to read a voice register)
constexpr uint16_t kDataLow = 0x104;         // 16-bit registers: one 16-bit access here
constexpr uint16_t kDataHigh = 0x105;        // 8-bit registers
constexpr uint16_t kDramData = 0x107;        // the card-memory byte at the address in 43h/44h
}  // namespace port

// The timer index written to B+8 that makes B+9 the timer control.
constexpr uint8_t kTimerControlIndex = 0x04;

// Mix control values.
namespace mix {
constexpr uint8_t kIrqLatchNext = 0x4B;  // latches on, line in and out off, next B+0Bh write = IRQ latch
constexpr uint8_t kLineOut = 0x09;       // latches on, line out on
constexpr uint8_t kSilent = 0x03;        // latches off, line in and line out off
constexpr uint8_t kOff = 0x0B;           // latches on, line in and line out off (as a reset leaves it)
}  // namespace mix

// Registers. Voice registers act on the selected voice and are read at their number + 80h; the
// comments give each one's width and what the program writes there.
namespace reg {
constexpr uint8_t kVoiceControl = 0x00;     // 8: 03h stop, 00h play once, 08h play and loop
constexpr uint8_t kFrequency = 0x01;        // 16: freqControl, freqControl / 1024 samples a frame
constexpr uint8_t kLoopStartHigh = 0x02;    // 16: address bits 19-7
constexpr uint8_t kLoopStartLow = 0x03;     // 16: address bits 6-0 in bits 15-9, fraction below
constexpr uint8_t kEndHigh = 0x04;          // 16: address bits 19-7
constexpr uint8_t kEndLow = 0x05;           // 16: address bits 6-0 in bits 15-9, fraction below
constexpr uint8_t kRampRate = 0x06;         // 8: 3Fh, increment 63 every output frame
constexpr uint8_t kRampStart = 0x07;        // 8: upper byte of the ramp's lower bound
constexpr uint8_t kRampEnd = 0x08;          // 8: upper byte of the ramp's upper bound
constexpr uint8_t kCurrentVolume = 0x09;    // 16: a VolumeTable word
constexpr uint8_t kPositionHigh = 0x0A;     // 16: current position, address bits 19-7
constexpr uint8_t kPositionLow = 0x0B;      // 16: address bits 6-0 in bits 15-9, fraction below
constexpr uint8_t kPan = 0x0C;              // 8: 0 left .. 15 right, 7 centre
constexpr uint8_t kVolumeControl = 0x0D;    // 8: 03h stop ramp, 00h rise, 40h fall
constexpr uint8_t kActiveVoices = 0x0E;     // 8: CFh = 16 voices
constexpr uint8_t kDmaControl = 0x41;       // 8: written 0, read to clear a DMA interrupt
constexpr uint8_t kDmaAddress = 0x42;       // 16
constexpr uint8_t kDramAddressLow = 0x43;   // 16: card-memory address bits 15-0
constexpr uint8_t kDramAddressHigh = 0x44;  // 8: card-memory address bits 19-16
constexpr uint8_t kTimerControl = 0x45;     // 8: 08h timer 2 interrupt enabled
constexpr uint8_t kTimer1Count = 0x46;      // 8
constexpr uint8_t kTimer2Count = 0x47;      // 8: FDh
constexpr uint8_t kSamplingFrequency = 0x48;  // 8
constexpr uint8_t kSamplingControl = 0x49;  // 8: written 0, read to clear a sampling interrupt
constexpr uint8_t kJoystickTrim = 0x4B;     // 8
constexpr uint8_t kReset = 0x4C;            // 8: 00h reset, 01h run, 03h + converters, 07h + IRQs
constexpr uint8_t kInterruptSource = 0x8F;  // 8: read to clear a voice interrupt
constexpr uint8_t kRead = 0x80;             // added to a voice register's number to read it
}  // namespace reg
}  // namespace gf1
