// Turns the tune's source (tune_source.h) into the module the program file carries, and holds it
// to what the magazine's player can take:
// - its loader: 1..99 instruments, pattern numbers up to 99, an order list ended by FFh, samples
//   shorter than 65,535 bytes with a loop end above 0 when they loop, volumes 0..64, notes whose
//   period fits the cell's 12 bits (octave 0 from C to G# does not), and every part within the
//   1,341 header bytes and 16-bit parapointers it reads;
// - the memory it has: each pattern takes channels x 320 bytes of conventional memory next to a
//   64 KB staging block (kPatternMemoryBudgetBytes), and the samples lie in the card's memory
//   (kSampleMemoryBudgetBytes, the smallest card's, with the extra byte the loader adds to each);
// - its replay: only the commands it plays, with parameters it reads as meant (no zero parameter
//   that would take another command's remembered one, no Q volume change, no tempo that acts as a
//   speed, breaks to rows 0..63, jumps inside the order list, arpeggio only on instruments at the
//   C2 speed of the period table, which the replay's arpeggio assumes).
// Faults are reported as "file:line: message" at the cell, instrument or order that causes them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "content/diagnostics.h"
#include "content/tune/s3m_writer.h"
#include "content/tune/tune_source.h"

namespace tune {

constexpr uint32_t kPatternMemoryBudgetBytes = 14 * 8 * 320;  // 14 patterns of 8 channels
constexpr uint32_t kPatternBytesPerChannel = 320;             // 64 rows x (4-byte cell + volume byte)
constexpr uint32_t kSampleMemoryBudgetBytes = 256 * 1024;
constexpr uint32_t kMaxSampleBytes = 65534;
constexpr uint32_t kLoaderHeaderBytes = 1341;
constexpr uint32_t kPeriodTableC2SpeedHz = 8363;

// The song as the replay walks it, from its first row until it comes back to a row it played.
struct SongWalk {
  double secondsBeforeLoop = 0;  // at the replay's tick rate of floor(2 x tempo / 5) a second
  int rowsBeforeLoop = 0;
  int loopOrder = 0;  // the order (index into the order list) and row where the song repeats
  int loopRow = 0;
  std::vector<int> ordersPlayed;  // in the order they are entered
};

struct BuiltTune {
  s3m::Module module;
  s3m::Layout layout;
  std::vector<uint8_t> bytes;
  std::vector<std::string> patternNames;  // by pattern number
  SongWalk walk;
  uint32_t sampleMemoryBytes = 0;   // on the card, extra bytes included
  uint32_t patternMemoryBytes = 0;  // in conventional memory
};

// False with every fault added to `faults`, at the file and line that causes it.
bool buildTune(const Source& source, BuiltTune& tune, Diagnostics& faults);

// Walks a module's order list the way the replay does (speed and tempo commands, jumps, breaks).
// False with *error when a jump or break leads nowhere.
bool walkSong(const s3m::Module& module, SongWalk& walk, std::string* error);

}  // namespace tune
