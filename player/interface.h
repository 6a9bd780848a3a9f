// What the player's parts share beyond the five variables of player.h: the load's error code and
// the printing of the player's messages.
#pragma once
#include <cstdint>

namespace player {

constexpr uint16_t kLoadOk = 0, kFileMissing = 1, kNoMemory = 3;
extern uint16_t errorCode;

// Prints a "$"-terminated message of the load image (image::k...Message) with DOS function 09h.
void printPlayerMessage(uint32_t imageOffset);

}  // namespace player
