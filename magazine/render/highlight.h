// Highlight bars drawn straight into video memory over a presented page: the main menu's item
// labels (lit as stored, or dimmed with their white faces in colour 14) and the two list markers
// that flank the chosen line of a list page, with the pixels under them kept in an off-screen save
// area (rows 0-14, bytes 80-87) and put back when the bar moves. Where to draw comes from
// viewState.barOffset, barImage and barWidth.
#pragma once
#include <cstdint>

constexpr uint32_t kLabelRows = 24;
constexpr uint8_t kLabelSeeThrough = 2;
constexpr uint8_t kLabelFace = 15;
constexpr uint8_t kDimmedFace = 14;
constexpr uint32_t kMarkerRows = 15;
constexpr uint32_t kMarkerBytes = 4;        // 32 pixels
constexpr uint32_t kMarkerRowPixels = 32;
constexpr uint8_t kMarkerSeeThrough = 4;
constexpr uint32_t kRightMarkerBytes = 36;  // the right marker stands 288 pixels right of the left
constexpr uint32_t kLeftSaveArea = 80;      // video bytes 80-83 of rows 0-14
constexpr uint32_t kRightSaveArea = 84;     // video bytes 84-87 of rows 0-14
constexpr uint32_t kBarRowStep = 1'920;     // 16 video rows: one text line of a list page

void drawItemDimmed();
void drawItemLit();
void showListBar();
void hideListBar();
