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

// A cell's fields (PatternCell, 4 bytes).
inline uint8_t cellInstrument(const uint8_t* cell) { return static_cast<uint8_t>((cell[0] & 0xF0) | (cell[2] >> 4)); }
inline uint16_t cellPeriod(const uint8_t* cell) { return static_cast<uint16_t>(((cell[0] & 0x0F) << 8) | cell[1]); }
inline uint8_t cellCommand(const uint8_t* cell) { return cell[2] & 0x0F; }
inline uint8_t cellParam(const uint8_t* cell) { return cell[3]; }

}  // namespace player
