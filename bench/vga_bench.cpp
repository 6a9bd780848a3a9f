// Speed of the VGA model: host nanoseconds per CPU access of video memory and per port access
// (the device alone, and through the machine's front ends with their bus time and interrupt
// check), through the extender's block services with and without the VGA's spans, and per
// finished frame with and without pixels, in each BIOS mode (in text mode with pixels, a page with
// blinking cells, which redraw at every blink phase, and a still page).
// Run: build/quovel_vga_bench [millions of accesses]   (default 20)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "machine/bus_timing.h"
#include "machine/cpu.h"
#include "machine/extender.h"
#include "host/headless/headless.h"
#include "machine/machine.h"
#include "machine/scheduler.h"
#include "machine/vga.h"

namespace {
using Clock = std::chrono::steady_clock;
// The caller gives the number of accesses, not of loop passes: a loop that reads and writes once
// per pass hands in 2.0 * n.
double nsSince(Clock::time_point t0, double count) {
  return std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / count;
}
// Values read are folded into this volatile, so the compiler has to keep the loops that produce
// them; its unsigned wrap-around does no harm.
volatile uint32_t gSink;

// The device alone: its own event queue, frames handed to a sink that keeps nothing.
struct Device {
  Scheduler events;
  Vga vga{events, [](FrameImage& f, TimePs) { gSink = gSink + static_cast<uint32_t>(f.number); }};
  TimePs now = 0;
  // blinking: in text mode, cells with the blink attribute among them (else none blinks, as on the
  // setup screen: only the cursor changes the picture, on its scan lines every 8 frames).
  Device(uint8_t mode, bool pixels, bool blinking = true) {
    events.setHandler(EventSlot::Vga, [this](TimePs t) { vga.onRetraceStart(t); });
    vga.setRenderPixels(pixels);
    vga.setMode(mode, 0);
    // Something on the screen: every plane byte different.
    vga.writePort(0x3C4, 0x02, 0);
    vga.writePort(0x3C5, 0x0F, 0);
    for (uint32_t i = 0; i < 0x10000; ++i) {
      uint8_t v = static_cast<uint8_t>(i * 13);
      if (mode == 0x03 && !blinking && (i & 1)) v &= 0x7F;  // the attribute byte
      vga.writeMemory(mode == 0x03 ? 0xB8000 + (i & 0x7FFF) : 0xA0000 + i, v, 0);
    }
  }
  void step(TimePs cost) {
    now += cost;
    if (events.nextDeadline() <= now) events.runDue(now);
  }
};

void memoryAccesses(long n) {
  Device d(0x12, false);
  d.vga.writePort(0x3CE, 0x05, 0);
  d.vga.writePort(0x3CF, 0x02, 0);  // write mode 2, as the magazine draws
  auto t0 = Clock::now();
  for (long i = 0; i < n; ++i) {
    uint32_t a = 0xA0000 + static_cast<uint32_t>(i & 0xFFFF);
    d.step(bus::kVideoMemoryPs);
    gSink = gSink + d.vga.readMemory(a, d.now);
    d.step(bus::kVideoMemoryPs);
    d.vga.writeMemory(a, static_cast<uint8_t>(i), d.now);
  }
  std::printf("  device, mode 12h, read then write (write mode 2):  %6.2f ns per access\n", nsSince(t0, 2.0 * n));

  // A fresh device starts without the write mode chosen above, so it is set again before timing.
  Device p(0x12, true);
  p.vga.writePort(0x3CE, 0x05, 0);
  p.vga.writePort(0x3CF, 0x02, 0);
  t0 = Clock::now();
  for (long i = 0; i < n; ++i) {
    uint32_t a = 0xA0000 + static_cast<uint32_t>(i & 0xFFFF);
    p.step(bus::kVideoMemoryPs);
    gSink = gSink + p.vga.readMemory(a, p.now);
    p.step(bus::kVideoMemoryPs);
    p.vga.writeMemory(a, static_cast<uint8_t>(i), p.now);
  }
  std::printf("  the same, every frame drawn in pixels as it goes:  %6.2f ns per access\n", nsSince(t0, 2.0 * n));
}

void portAccesses(long n) {
  Device d(0x12, false);
  auto t0 = Clock::now();
  for (long i = 0; i < n; ++i) {
    d.step(bus::kVgaPortPs);
    gSink = gSink + d.vga.readPort(0x3DA, d.now);
  }
  std::printf("  device, Input Status 1 read:                      %6.2f ns per access\n", nsSince(t0, static_cast<double>(n)));
  t0 = Clock::now();
  for (long i = 0; i < n; ++i) {
    d.step(bus::kVgaPortPs);
    // The mask keeps the value within the 6 bits of a DAC colour component.
    d.vga.writePort(0x3C9, static_cast<uint8_t>(i & 63), d.now);
  }
  std::printf("  device, DAC data write:                           %6.2f ns per access\n", nsSince(t0, static_cast<double>(n)));
  t0 = Clock::now();
  for (long i = 0; i < n; ++i) {
    d.step(bus::kVgaPortPs);
    d.vga.writePort(0x3D5, 0x3C, d.now);  // CRTC Offset (the index left at 13h)
  }
  std::printf("  device, CRTC data write:                          %6.2f ns per access\n", nsSince(t0, static_cast<double>(n)));
}

void machineAccesses(long n) {
  HeadlessBackend backend(HeadlessOptions{});
  MachineConfig config;
  Machine machine(config, backend);
  // The cpu and extender calls below name no machine, so this binding has to outlive them.
  MachineBinding bind(machine);
  extender::RealRegs r;
  r.ax = 0x0012;
  extender::realModeInterrupt(0x10, r);
  // A word write to the index port sets two registers' worth at once: the low byte 05h is the
  // index, the high byte 02h the data, which gives write mode 2.
  cpu::out16(0x3CE, 0x0205);
  extender::Selector sel = extender::allocSelector();
  extender::setSelectorBase(sel, 0xA0000);
  auto t0 = Clock::now();
  for (long i = 0; i < n; ++i) {
    uint32_t off = static_cast<uint32_t>(i & 0xFFFF);
    gSink = gSink + extender::read8(sel, off);
    extender::write8(sel, off, static_cast<uint8_t>(i));
  }
  std::printf("  machine, extender::read8 + write8:                %6.2f ns per access\n", nsSince(t0, 2.0 * n));
  t0 = Clock::now();
  for (long i = 0; i < n; ++i) {
    // Offsets stay even and end at FFFEh, so a word never runs over the end of the 64 KB window: i
    // = 32,767 gives FFFEh, i = 32,768 gives 0.
    uint32_t off = static_cast<uint32_t>((2 * i) & 0xFFFF);
    gSink = gSink + extender::read16(sel, off);
    extender::write16(sel, off, static_cast<uint16_t>(i));
  }
  std::printf("  machine, extender::read16 + write16:              %6.2f ns per access\n", nsSince(t0, 2.0 * n));
  long polls = n / 4;
  t0 = Clock::now();
  for (long i = 0; i < polls; ++i) gSink = gSink + cpu::in8(0x3DA);
  std::printf("  machine, cpu::in8(3DAh) in a loop:                %6.2f ns per read (%.1f virtual ms)\n",
              nsSince(t0, static_cast<double>(polls)), static_cast<double>(machine.now()) / kPsPerMs);
}

// The extender's block services as the strips use them: 20 rows of 2 bytes, 120 bytes apart, the
// values 640 apart; with the VGA's spans and with the accesses taken one at a time.
void blockAccesses(long n) {
  std::vector<uint8_t> values(640 * 20);
  for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<uint8_t>(i * 7);
  for (bool words : {false, true}) {
    for (bool spans : {true, false}) {
      // Each of the four combinations gets its own machine, so none inherits video memory or
      // virtual time from the one before.
      HeadlessBackend backend(HeadlessOptions{});
      MachineConfig config;
      Machine machine(config, backend);
      MachineBinding bind(machine);
      machine.setVideoSpans(spans);
      extender::RealRegs r;
      r.ax = 0x0012;
      extender::realModeInterrupt(0x10, r);
      cpu::out16(0x3CE, 0x0205);
      // Bit Mask (index 08h) of 40h: only bit 6 comes from the value written, the other bits from
      // the latches, so the result of a write depends on the read before it.
      cpu::out16(0x3CE, 0x4008);
      extender::Selector sel = extender::allocSelector();
      extender::setSelectorBase(sel, 0xA0000);
      // One call covers 20 * 2 = 40 bytes, hence the same 40 in the figure below.
      long calls = n / 40;
      auto t0 = Clock::now();
      for (long i = 0; i < calls; ++i) {
        // 17,280 is 144 * 120, the start of row 144. The added part runs through the even columns
        // 0 to 118, so the two bytes stay within their row.
        uint32_t off = static_cast<uint32_t>((i * 2) % 120 + 17'280);
        if (words) extender::paintRows16(sel, off, values.data(), 2, 20, 120, 640);
        else extender::paintRows(sel, off, values.data(), 2, 20, 120, 640);
      }
      std::printf("  machine, extender::%-11s (20 rows of 2), %-8s %6.2f ns per byte read and written\n",
                  words ? "paintRows16" : "paintRows", spans ? "spans:" : "singly:", nsSince(t0, 40.0 * calls));
    }
  }
}

void frames(uint8_t mode, bool pixels, int count, bool blinking = true, bool alone = false) {
  Device d(mode, pixels, blinking);
  TimePs period = d.vga.framePeriodPs();
  auto t0 = Clock::now();
  for (int i = 0; i < count; ++i) d.step(period);
  const char* what = !pixels ? "no pixels" : mode != 0x03 ? "pixels" : blinking ? "pixels, blinking cells"
                     : alone ? "still page, lines alone" : "pixels, still page";
  std::printf("  mode %02Xh, %-22s                   %8.1f us per frame\n", mode, what, nsSince(t0, count) / 1000.0);
}
}  // namespace

int main(int argc, char** argv) {
  double millions = argc > 1 ? std::atof(argv[1]) : 20.0;
  if (millions <= 0) millions = 20.0;
  long n = static_cast<long>(millions * 1e6 / 2);
  std::printf("VGA model speed (%.0f million accesses per case)\n", millions);
  std::printf("Video memory:\n");
  memoryAccesses(n);
  std::printf("Ports:\n");
  portAccesses(n);
  std::printf("Through the machine's front ends:\n");
  machineAccesses(n / 4);
  blockAccesses(n / 4);
  std::printf("Frames (the beam run through whole frames, nothing else happening):\n");
  for (uint8_t mode : {0x12, 0x13, 0x03}) {
    frames(mode, false, 2000);
    frames(mode, true, 300);
  }
  frames(0x03, true, 2000, false);
  Vga::endEveryLineAlone(true);  // the still page with each line looked at and left on its own
  frames(0x03, true, 2000, false, true);
  Vga::endEveryLineAlone(false);
  return 0;
}
