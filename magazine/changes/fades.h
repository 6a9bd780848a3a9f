// Palette fades of the page colours (10-15) and the first fade-in of all sixteen.
#pragma once
#include <cstdint>

// The palette being shown during a fade: 256 entries of R, G, B. All zero at program start; the
// opening picture fades with it first, the magazine's fades use its first 48 bytes.
extern uint8_t workPalette[768];

void fadeOut();
void fadeIn();
void fadeInFirst();
