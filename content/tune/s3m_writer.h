// Writes a module in the S3M layout: the 96-byte header, the order list, the instrument and
// pattern parapointers, one 80-byte instrument record per sample, the samples as 8-bit unsigned
// mono data and the packed patterns, every part starting on a 16-byte paragraph. Parapointers
// count paragraphs from the module's first byte, wherever the module is later placed.
// What it does not write: AdLib instruments, 16-bit or stereo samples, a default-pan table, the
// "special" block.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace s3m {

constexpr int kRowsPerPattern = 64;
constexpr int kMaxChannels = 32;
constexpr uint8_t kNoNote = 0xFF;
constexpr uint8_t kKeyOff = 0xFE;
constexpr uint8_t kNoVolume = 0xFF;
constexpr uint8_t kNoCommand = 0;
constexpr uint8_t kOrderEnd = 0xFF;
constexpr uint8_t kChannelUnused = 0xFF;
constexpr uint16_t kHeaderBytes = 0x60;
constexpr uint16_t kInstrumentRecordBytes = 0x50;
constexpr uint16_t kParagraphBytes = 16;

// One event of a pattern. The note byte holds the octave in bits 7-4 and the note (0 = C .. 11 = B)
// in bits 3-0, or kNoNote / kKeyOff. The command is 1 = A .. 26 = Z, 0 = none.
struct Cell {
  uint8_t note = kNoNote;
  uint8_t instrument = 0;
  uint8_t volume = kNoVolume;
  uint8_t command = kNoCommand;
  uint8_t info = 0;
  bool empty() const { return note == kNoNote && instrument == 0 && volume == kNoVolume && command == kNoCommand; }
};

struct Pattern {
  std::vector<Cell> cells;  // kRowsPerPattern rows of channelCount cells, row by row
};

struct Sample {
  std::string name;      // up to 27 characters, stored zero-terminated in 28 bytes
  std::string fileName;  // up to 12 characters (DOS 8.3)
  std::vector<uint8_t> data;  // 8-bit unsigned, 80h = silence
  uint8_t volume = 64;        // default volume 0..64
  bool loop = false;
  uint32_t loopBegin = 0;  // loop is [loopBegin, loopEnd) when loop is set
  uint32_t loopEnd = 0;
  uint32_t c2SpeedHz = 8363;  // the rate at which the note C-4 plays the sample
};

struct Module {
  std::string title;  // up to 27 characters
  uint8_t initialSpeed = 6;
  uint8_t initialTempo = 125;
  uint8_t globalVolume = 64;
  uint8_t masterVolume = 0xB0;  // bit 7 = stereo
  // Settings of channels 0-31: 0-7 left, 8-15 right, kChannelUnused for a channel not in use.
  std::array<uint8_t, kMaxChannels> channelSettings{};
  int channelCount = 0;          // cells per row in every Pattern
  std::vector<uint8_t> orders;   // pattern numbers; the writer appends the kOrderEnd marker
  std::vector<Sample> samples;   // instrument numbers 1..n
  std::vector<Pattern> patterns; // pattern numbers 0..n-1
};

// Where the parts of a written module lie, in bytes from its start.
struct Layout {
  uint16_t orderCount = 0;  // OrdNum as written: the orders, the end marker, an even count
  std::vector<uint32_t> instrumentOffsets;
  std::vector<uint32_t> sampleOffsets;
  std::vector<uint32_t> patternOffsets;
  uint32_t totalBytes = 0;
};

// The bytes of the module, or an empty vector with *error saying what does not fit the format
// (a name too long, a pattern of the wrong size, a count or offset beyond 16 bits).
std::vector<uint8_t> writeModule(const Module& module, std::string* error, Layout* layout = nullptr);

// The packed form of one pattern: per row the events of the non-empty cells, then a 0 byte.
std::vector<uint8_t> packPattern(const Pattern& pattern, int channelCount);

}  // namespace s3m
