// The opening picture in mode 13h: fade in, wait for Space or Enter (or 700 retraces), fade out.
#pragma once

// On return the display is in mode 12h.
void showOpeningPicture();
