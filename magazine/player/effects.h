// The sixteen internal commands and the sub-commands of E: what each does on the tick that reads
// its row and on every other tick of the row.
#pragma once
#include <cstdint>

#include "magazine/player/replay.h"

namespace player {

// A half sine: 255 x sin(pi x i / 32), rounded.
extern const uint8_t VibratoTable[32];

// Called with channel c's record, after its row's note, instrument and volume were applied.
void rowStartAction(ChannelState& ch, uint8_t c);
// Called on the ticks after the row's own, after tickInRow and arpStep were advanced.
void perTickAction(ChannelState& ch);

}  // namespace player
