// Palette fades. fadeOut and fadeIn take 13 frames and change only colours 10-15 (the background
// picture and the ink; DAC registers 3Ah-3Fh), so the header picture stays lit; fadeInFirst takes
// 32 frames and brings all sixteen colours up once at start-up. Every step waits for a frame, whose
// split is done by then, and writes its colours right after it.
#include "magazine/changes/fades.h"

#include <cstring>

#include "magazine/load_image.h"
#include "machine/cpu.h"
#include "machine/extender.h"
#include "machine/ports.h"
#include "magazine/timing/frame_clock.h"

uint8_t workPalette[768];

namespace {
constexpr int kPaletteBytes = 48;
constexpr int kPageFadeSteps = 13;
constexpr int kFirstFadeSteps = 32;
constexpr int kFirstPageColour = 10;
// Colour to DAC register, as the BIOS leaves the attribute controller in mode 12h.
constexpr uint8_t kDacOfColour[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                      0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};

const uint8_t* magazinePalette() {
  return extender::flat(extender::programBase() + image::kMagazinePalette, image::kMagazinePaletteBytes);
}

// Each colour with its own index write: the fades do not rely on the index's auto-increment.
// Test: FadesPalette.EachColourOfEachStepHasItsOwnIndexWrite
void writeColours(int first, int last) {
  for (int c = first; c <= last; ++c) {
    cpu::out8(vga::kDacWriteIndex, kDacOfColour[c]);
    cpu::out8(vga::kDacData, workPalette[3 * c]);
    cpu::out8(vga::kDacData, workPalette[3 * c + 1]);
    cpu::out8(vga::kDacData, workPalette[3 * c + 2]);
  }
}
}  // namespace

void fadeOut() {
  std::memcpy(workPalette, magazinePalette(), kPaletteBytes);
  for (int step = 0; step < kPageFadeSteps; ++step) {
    for (int i = 0; i < kPaletteBytes; ++i) {
      int8_t v = static_cast<int8_t>(workPalette[i]);
      // A component stops at 1, never 0, unless it was 0.
      // Test: FadesPalette.FadeOutLowersThePageColoursFor13FramesAndStopsAt1
      if (v > 5) v = static_cast<int8_t>(v - 5);
      else if (v > 4) v = static_cast<int8_t>(v - 4);
      else if (v > 3) v = static_cast<int8_t>(v - 3);
      else if (v > 2) v = static_cast<int8_t>(v - 2);
      else if (v > 1) v = static_cast<int8_t>(v - 1);
      workPalette[i] = static_cast<uint8_t>(v);
    }
    waitFrame();
    writeColours(kFirstPageColour, 15);
  }
}

void fadeIn() {
  std::memset(workPalette, 0, kPaletteBytes);
  const uint8_t* target = magazinePalette();
  for (int step = 0; step < kPageFadeSteps; ++step) {
    for (int i = 0; i < kPaletteBytes; ++i) {
      int t = static_cast<int8_t>(target[i]);
      int w = static_cast<int8_t>(workPalette[i]);
      // The differences are signed 8-bit values: t - 4 is negative for t below 4.
      if (static_cast<int8_t>(t - 4) > w) w += 5;
      else if (static_cast<int8_t>(t - 3) > w) w += 4;
      else if (static_cast<int8_t>(t - 2) > w) w += 3;
      else if (static_cast<int8_t>(t - 1) > w) w += 2;
      else if (t > w) w += 1;
      workPalette[i] = static_cast<uint8_t>(w);
    }
    waitFrame();
    writeColours(kFirstPageColour, 15);
  }
}

void fadeInFirst() {
  std::memset(workPalette, 0, kPaletteBytes);
  const uint8_t* target = magazinePalette();
  for (int step = 0; step < kFirstFadeSteps; ++step) {
    for (int i = 0; i < kPaletteBytes; ++i) {
      int t = static_cast<int8_t>(target[i]);
      int w = static_cast<int8_t>(workPalette[i]);
      if (static_cast<int8_t>(t - 1) > w) w += 2;
      else if (t > w) w += 1;
      workPalette[i] = static_cast<uint8_t>(w);
    }
    waitFrame();
    writeColours(0, 15);
  }
}
