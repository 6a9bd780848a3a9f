// Page composition in PageBuffer: buffer rows 8-327 get background rows 10-329 (buffer row r holds
// background row r + 2) and the 20 lines of one text page over them, line l on rows 8 + 16 l to
// 23 + 16 l, character c with its left edge at x = 12 + 9 c. Rows 0-7 and 328-339 keep what
// prepareBackground put there. None of the composers touches video memory or the registers.
#pragma once
#include <cstdint>

constexpr uint32_t kComposedFirstRow = 8;
constexpr uint32_t kComposedRows = 320;        // buffer rows 8-327
constexpr uint32_t kBackgroundSkipRows = 2;    // buffer row r shows background row r + 2
constexpr uint32_t kTextLeftX = 12;

// Page firstPage + composePage of the text at textBase, in 660-byte pages, into the left half.
void composeColumnPage();
// Page firstPage + composePage in 1,360-byte pages, across both halves.
void composeFullPage();
// The main menu's page: the background in both halves, no text.
void composeEmptyPage();
