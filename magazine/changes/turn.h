// The sliding page turn on Right and Left in the page viewer. The page area is one long run of
// 120-byte rows; the display shows an 80-byte window of it, placed by the raster split at byte
// column 2 x splitValue. A turn composes the incoming column or page once, then per frame copies
// one 16-pixel strip of it just outside the window's edge and moves the window 2 bytes towards
// it: 20 steps for a column (320 pixels), 40 for a full page. Nothing on screen is redrawn.
#pragma once

void turnPageForward();
void turnPageBack();
