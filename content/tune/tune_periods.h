// The magazine's period table, as its loader builds it: 96 periods, index = octave x 12 + note,
// octave 0 as given and octave k the octave-0 value divided by 2^k, rounded half up (so C-4 is
// 428 and B-7, the shortest, 28). The tune's checks and its sanity mixer read notes through it.
#pragma once
#include <array>
#include <cstdint>

namespace tune {

constexpr int kOctave0Periods[12] = {6848, 6464, 6096, 5760, 5424, 5120, 4832, 4560, 4304, 4064, 3840, 3628};
constexpr int kShortestPeriod = 28, kLongestPeriod = 6848;

constexpr int periodOfIndex(int index) {
  const int octave = index / 12, n = index % 12;
  return octave == 0 ? kOctave0Periods[n] : (kOctave0Periods[n] + (1 << (octave - 1))) >> octave;
}

// A note byte of the module (octave in bits 7-4, note 0..11 in bits 3-0).
constexpr int periodOfNote(uint8_t note) { return periodOfIndex((note >> 4) * 12 + (note & 0x0F)); }

constexpr std::array<int, 96> makePeriodTable() {
  std::array<int, 96> t{};
  for (int i = 0; i < 96; ++i) t[static_cast<size_t>(i)] = periodOfIndex(i);
  return t;
}
constexpr std::array<int, 96> kPeriodTable = makePeriodTable();
static_assert(kPeriodTable[48] == 428 && kPeriodTable[95] == 28 && kPeriodTable[24] == 1712);

}  // namespace tune
