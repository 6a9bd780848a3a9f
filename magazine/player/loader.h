// The module loader: reads the S3M module appended to the program file, uploads its samples to
// the card and turns its packed patterns into PatternCells of the sixteen internal commands and
// VolumeColumns, in DOS blocks that the replay walks row by row.
#pragma once
#include <cstdint>

#include "magazine/player/loader_limits.h"
#include "magazine/player/song.h"

namespace player {

// The outcome of the last loadModule, read by the rest of the program through playerErrorCode().
constexpr uint16_t kLoadOk = 0, kFileMissing = 1, kNoMemory = 3;
extern uint16_t errorCode;

// The internal command and parameter of an S3M command k (1 = A .. 26 = Z) with info x (already
// taken from commandMemory where the command remembers); false when it converts to nothing.
bool convertCommand(uint8_t k, uint8_t x, uint8_t& command, uint8_t& param);
// Whether command k takes a zero info byte from commandMemory.
bool commandRemembers(uint8_t k);

void reloadLoaderData();

}  // namespace player
