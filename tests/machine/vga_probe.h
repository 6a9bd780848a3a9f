// What the VGA tests do as a program would: BIOS mode sets, polling Input Status 1, video memory
// through a selector, and the frames the machine finishes, kept as they arrive.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "machine/cpu.h"
#include "machine/extender.h"
#include "machine/ports.h"
#include "tests/support/bare_machine.h"

namespace vgaprobe {
using vga::kDisplayDisabled, vga::kInputStatus1, vga::kVerticalRetrace;

inline void setMode(uint8_t mode) {
  extender::RealRegs r;
  r.ax = mode;
  extender::realModeInterrupt(0x10, r);
}
inline uint8_t status() { return cpu::in8(kInputStatus1); }
inline void waitRetraceStart() {
  while (status() & kVerticalRetrace) {
  }
  while (!(status() & kVerticalRetrace)) {
  }
}
// Ends where the horizontal blanking after a displayed scan line begins.
inline void waitLineEnd() {
  while (status() & kDisplayDisabled) {
  }
  while (!(status() & kDisplayDisabled)) {
  }
}
inline void crtc(uint8_t index, uint8_t value) { cpu::out16(vga::kCrtcIndex, static_cast<uint16_t>(index | (value << 8))); }
inline void graphics(uint8_t index, uint8_t value) { cpu::out16(vga::kGraphicsIndex, static_cast<uint16_t>(index | (value << 8))); }
inline void sequencer(uint8_t index, uint8_t value) { cpu::out16(vga::kSequencerIndex, static_cast<uint16_t>(index | (value << 8))); }
inline void dac(uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
  cpu::out8(vga::kDacWriteIndex, index);
  cpu::out8(vga::kDacData, r);
  cpu::out8(vga::kDacData, g);
  cpu::out8(vga::kDacData, b);
}
inline uint16_t selectorAt(uint32_t base) {
  extender::Selector s = extender::allocSelector();
  extender::setSelectorBase(s, base);
  return s;
}
inline uint32_t rgb(uint8_t r6, uint8_t g6, uint8_t b6) {
  auto up = [](uint8_t v) { return static_cast<uint32_t>((v << 2) | (v >> 4)); };
  return (up(r6) << 16) | (up(g6) << 8) | up(b6);
}

// A machine whose finished frames are kept (with pixels when `pixels` is set).
struct Rig {
  std::shared_ptr<std::vector<FrameImage>> frames = std::make_shared<std::vector<FrameImage>>();
  std::unique_ptr<BareMachine> m;
  explicit Rig(bool pixels = true, MachineConfig config = {}) {
    HeadlessOptions o;
    auto kept = frames;
    o.onFrame = [kept](const FrameImage& f, TimePs) { kept->push_back(f); };
    o.wantPixels = [pixels](uint64_t) { return pixels; };
    m = std::make_unique<BareMachine>(std::move(config), std::move(o));
  }
  Machine& machine() { return m->machine; }
  const FrameImage& last() const { return frames->back(); }
  // The frame finished at the next retrace start (drawn from what is shown until then).
  const FrameImage& nextFrame() {
    waitRetraceStart();
    return last();
  }
};
}  // namespace vgaprobe
