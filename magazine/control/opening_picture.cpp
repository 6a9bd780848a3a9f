#include "magazine/control/opening_picture.h"

#include "magazine/changes/fades.h"
#include "magazine/load_image.h"
#include "machine/cpu.h"
#include "machine/extender.h"
#include "machine/ports.h"
#include "magazine/timing/frame_clock.h"

namespace {
constexpr uint32_t kVideoWindow = 0xA0000;
constexpr uint32_t kRowBytes = 320;
constexpr int kPictureRows = 99;
constexpr uint32_t kPictureOffset = 16'000;  // screen row 50
constexpr int kFadeSteps = 64;
constexpr int kLongestWait = 700;            // retraces: 10 seconds at 70 frames a second

void setVideoMode(uint8_t mode) {
  extender::RealRegs r;
  r.ax = mode;
  extender::realModeInterrupt(0x10, r);
}

// Every entry with its own index write, from workPalette.
void writePalette() {
  for (int n = 0; n < 256; ++n) {
    cpu::out8(vga::kDacWriteIndex, static_cast<uint8_t>(n));
    cpu::out8(vga::kDacData, workPalette[n * 3]);
    cpu::out8(vga::kDacData, workPalette[n * 3 + 1]);
    cpu::out8(vga::kDacData, workPalette[n * 3 + 2]);
  }
}
}  // namespace

void showOpeningPicture() {
  const uint8_t* picture = extender::flat(extender::programBase() + image::kOpeningPicture, image::kOpeningPictureBytes);
  const uint8_t* palette = extender::flat(extender::programBase() + image::kOpeningPalette, image::kOpeningPaletteBytes);
  // Mode 13h with the 480-line sync polarity, all 256 colours black.
  setVideoMode(0x13);
  waitRetraceStart();
  cpu::out8(vga::kMiscOutputWrite, 0xE3);
  waitRetraceStart();
  for (int n = 0; n < 256; ++n) {
    cpu::out8(vga::kDacWriteIndex, static_cast<uint8_t>(n));
    cpu::out8(vga::kDacData, 0);
    cpu::out8(vga::kDacData, 0);
    cpu::out8(vga::kDacData, 0);
  }
  // The picture's top row as the pattern for the whole screen, then the picture itself.
  uint16_t screen = extender::allocSelector();
  extender::setSelectorBase(screen, kVideoWindow);
  for (uint32_t row = 0; row < 200; ++row)
    for (uint32_t x = 0; x < kRowBytes; ++x) extender::write8(screen, row * kRowBytes + x, picture[x]);
  for (uint32_t i = 0; i < kPictureRows * kRowBytes; ++i) extender::write8(screen, kPictureOffset + i, picture[i]);
  // Fade in: each step computed first and written right after a retrace begins.
  for (int step = 0; step < kFadeSteps; ++step) {
    for (int i = 0; i < 768; ++i)
      if (palette[i] > workPalette[i]) ++workPalette[i];
    waitRetraceStart();
    writePalette();
  }
  // Space or Enter ends the wait; every other key is ignored.
  for (int i = 0; i < kLongestWait; ++i) {
    waitRetraceStart();
    uint8_t key = cpu::in8(keyboard::kData);
    if (key == keyboard::kSpace || key == keyboard::kEnter) break;
  }
  // Fade out to black.
  for (int step = 0; step < kFadeSteps; ++step) {
    for (int i = 0; i < 768; ++i)
      if (workPalette[i] != 0) --workPalette[i];
    waitRetraceStart();
    writePalette();
  }
  // Mode 12h for the magazine, set at the start of a retrace.
  waitRetraceStart();
  setVideoMode(0x12);
}
