// The module as the player holds it in memory: the instruments, the order list and each pattern's
// PatternCells and VolumeColumn in DOS blocks, filled by the loader and walked by the replay, and
// the period table both of them use.
#pragma once
#include <array>
#include <cstdint>

#include "magazine/player/card.h"
#include "magazine/player/loader_limits.h"

namespace player {

constexpr int kInstrumentEntries = 100;
constexpr uint8_t kSilentInstrument = 100;
constexpr int kRows = 64;
constexpr int kCellBytes = 4;
constexpr uint8_t kNoVolume = 0xFF;          // VolumeColumn: nothing in this row
constexpr uint16_t kKeyOffPeriod = 1712;
constexpr uint16_t kShortestPeriod = 28;     // PeriodTable entry 95
constexpr uint16_t kLongestPeriod = 6848;    // PeriodTable entry 0
constexpr int kPeriodEntries = 96;

struct Instrument {
  CardAddress cardAddress;    // the sample's first byte in card memory
  uint16_t sampleEnd = 0;     // offset where playback ends: the uploaded length
  uint16_t volume = 0;        // default volume as stored in the module
  uint16_t c2Speed = 8363;    // Hz
  uint16_t loopStart = 0;     // loop begin - 1, or 0
  uint16_t loopLength = 0;    // 0 = the sample doesn't loop
};
extern Instrument InstrumentTable[kInstrumentEntries];  // index = instrument number - 1

extern uint8_t OrderList[256];  // pattern numbers; FFh past orderCount
extern uint8_t orderCount;      // entries that are played
extern uint16_t channelCount;   // channels 0 .. channelCount - 1 are read and played
// DOS segments of each pattern number's PatternCells and VolumeColumn; 0 = not loaded.
extern uint16_t patternCells[kPatternNumbers];
extern uint16_t patternVolumes[kPatternNumbers];
extern uint8_t commandMemory[16];  // last non-zero parameter per channel, in load order
extern bool moduleReady;           // a module is loaded and has orders to play

extern const std::array<uint16_t, kPeriodEntries> PeriodTable;  // index = octave x 12 + note

// The sixteen internal commands a cell carries (bits 3-0 of its third byte), each from the S3M
// commands the loader converts (S3mCommand in loader.h); the parameter's high nibble is x, its
// low one y.
enum class Command : uint8_t {
  Arpeggio = 0x0,               // J
  SlideUp = 0x1,                // F
  SlideDown = 0x2,              // E
  TonePortamento = 0x3,         // G
  Vibrato = 0x4,                // H
  PortamentoVolumeSlide = 0x5,  // L
  VibratoVolumeSlide = 0x6,     // K
  Unproduced7 = 0x7,            // never produced: no action
  FineVibrato = 0x8,            // U
  SampleOffset = 0x9,           // O
  VolumeSlide = 0xA,            // D with one nibble 0
  JumpToOrder = 0xB,            // B
  UnproducedC = 0xC,            // never produced: no action
  BreakToRow = 0xD,             // C
  Extended = 0xE,               // the sub-command is x, its value y
  SpeedOrTempo = 0xF,           // A (at most 20h), T
};

// The sub-commands of Command::Extended (x of its parameter).
enum class ExtendedCommand : uint8_t {
  ExtraFineSlideDown = 0x0,     // E with Ey
  FineSlideUp = 0x1,            // F with Fy
  FineSlideDown = 0x2,          // E with Fy
                                // 3-7: never produced, no action
  Pan = 0x8,                    // S8y, SAy
  Retrigger = 0x9,              // Q (its volume change dropped)
  FineVolumeUp = 0xA,           // D with yF
  FineVolumeDown = 0xB,         // D with Fy
  NoteCut = 0xC,                // SCy
  NoteDelay = 0xD,              // SDy
  PatternDelay = 0xE,           // SEy: kept, no action
  ExtraFineSlideUp = 0xF,       // F with Ey
};

inline uint8_t commandByte(Command c) { return static_cast<uint8_t>(c); }
// An Extended command's parameter: the sub-command in the high nibble, y in the low one.
inline uint8_t extendedParam(ExtendedCommand sub, uint8_t y) {
  return static_cast<uint8_t>((static_cast<uint8_t>(sub) << 4) | (y & 0x0F));
}
inline ExtendedCommand extendedCommandOf(uint8_t param) { return static_cast<ExtendedCommand>(param >> 4); }

// A cell's fields (PatternCell, 4 bytes).
inline uint8_t cellInstrument(const uint8_t* cell) { return static_cast<uint8_t>((cell[0] & 0xF0) | (cell[2] >> 4)); }
inline uint16_t cellPeriod(const uint8_t* cell) { return static_cast<uint16_t>(((cell[0] & 0x0F) << 8) | cell[1]); }
inline uint8_t cellCommand(const uint8_t* cell) { return cell[2] & 0x0F; }
inline uint8_t cellParam(const uint8_t* cell) { return cell[3]; }

}  // namespace player
