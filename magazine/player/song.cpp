// The module in memory: the period table and the tables the loader fills and the replay walks.
#include "magazine/player/song.h"

namespace player {

namespace {
constexpr uint16_t periodOctave0[12] = {6848, 6464, 6096, 5760, 5424, 5120, 4832, 4560, 4304, 4064, 3840, 3628};

// Octave k holds the octave-0 period divided by 2^k, halves rounded up.
constexpr std::array<uint16_t, kPeriodEntries> makePeriodTable() {
  std::array<uint16_t, kPeriodEntries> t{};
  for (int octave = 0; octave < 8; ++octave)
    for (int note = 0; note < 12; ++note) {
      uint32_t p = periodOctave0[note];
      t[octave * 12 + note] = static_cast<uint16_t>(octave == 0 ? p : (p + (1u << (octave - 1))) >> octave);
    }
  return t;
}
}  // namespace

constexpr std::array<uint16_t, kPeriodEntries> PeriodTable = makePeriodTable();
static_assert(PeriodTable[24] == kKeyOffPeriod && PeriodTable[95] == kShortestPeriod && PeriodTable[0] == kLongestPeriod &&
              PeriodTable[48] == 428);

Instrument InstrumentTable[kInstrumentEntries];
uint8_t OrderList[256];
uint8_t orderCount;
uint16_t channelCount;
uint16_t patternCells[kPatternNumbers];
uint16_t patternVolumes[kPatternNumbers];
uint8_t commandMemory[16];
bool moduleReady;

}  // namespace player
