// The screen model of mode 12h with 120-byte rows, the header picture and the background picture
// in the strip order of PageBuffer.
#pragma once
#include <cstdint>

constexpr uint32_t kPageBufferBytes = 217'600;  // 340 rows of 640 bytes

void prepareBackground();
void drawHeaderPicture();
