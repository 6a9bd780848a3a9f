// A finished frame as the VGA produced it at the start of a vertical retrace.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

// The VGA hands its two frames over field by field (handOver in vga.cpp): a field added here is
// swapped there too.
struct FrameImage {
  uint64_t number = 0;    // frames since the machine was switched on, counted at each retrace start
  uint8_t mode = 0;       // BIOS mode in force: 03h, 12h or 13h
  int width = 0;          // 720 (03h), 640 (12h), 320 (13h, double-scanned to 400 lines here: height 400)
  int height = 0;         // 400 or 480
  bool hasPixels = false; // false when nobody asked for this frame's pixels (headless, no shot)
  std::vector<uint32_t> rgb;  // width x height, 0x00RRGGBB, 8 bits per component from the 6-bit DAC
  bool sameAsPrevious = false;  // the pixels are known to equal the previous frame's
  // Text mode: the 80 x 25 cells (character | attribute << 8) of the displayed page.
  bool text = false;
  std::array<uint16_t, 80 * 25> cells{};
  // The video memory address at which each displayed scan line started (the raster split shows
  // here: with Offset 60 line m starts at 120 m; below a split at line S it starts at
  // 120 (m - 1) + 2 v). Filled in every frame, with or without pixels.
  std::vector<uint32_t> lineStart;
};
