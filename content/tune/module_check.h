// What the magazine's player will make of an S3M module, found before the run by reading the
// module as its loader does (magazine/player/loader.cpp, by the numbers of loader_limits.h): what
// it clamps, cuts or leaves out (warnings), and what it cannot load at all (errors), among them
// conventional memory: the player's blocks against what the machine leaves it after the program.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "content/diagnostics.h"

namespace tune {

struct ModuleFigures {
  bool scrm = false;             // "SCRM" at byte 44
  int channels = 0;              // the channels the player plays
  int instruments = 0;           // loaded (at most 99)
  int patterns = 0;              // given blocks of memory
  int orders = 0;                // the orders it plays
  uint32_t memoryNeededBytes = 0;     // the player's blocks at their largest, in conventional memory
  uint32_t memoryAvailableBytes = 0;  // what the machine leaves it
  uint32_t cardBytes = 0;             // the samples on the card, with the byte the loader adds to each
};

// The default free memory is the player's on the machine as the program sets it up by default.
// Messages name `file`, as the user gave it.
ModuleFigures checkModule(const std::vector<uint8_t>& module, const std::string& file, Diagnostics& d,
                          uint32_t freeParagraphs = 0);

}  // namespace tune
