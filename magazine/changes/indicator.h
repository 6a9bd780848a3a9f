// The page-position indicator: a white segment (colour 15) on a black track across video rows
// 136-137, as wide as one screen's share of the open text and standing at the share turned past.
// It is drawn whole after every full redraw of the page area and slides one byte (8 pixels) per
// page-turn step. It lies above the split line, so the page area's slide never shifts it.
#pragma once
#include <cstdint>

constexpr uint32_t kIndicatorRow = 16'320;  // video row 136, byte 0
constexpr uint32_t kIndicatorBytes = 80;

void drawPageIndicator();
void prepareIndicatorForward();
void prepareIndicatorBack();
void moveIndicatorForward();
void moveIndicatorBack();
