#include "magazine/timing/frame_clock.h"

#include "magazine/view_state.h"
#include "machine/cpu.h"
#include "machine/extender.h"
#include "machine/ports.h"
#include "magazine/player/player.h"

FrameClock frameClock;

namespace {
constexpr uint8_t kRestingOffset = 0x3C;  // 60: 120-byte rows
constexpr int kLinesToSplit = 138;

// Input Status 1 read until a bit reads as wanted: `while (displayDisabled()) {}` and the like.
void untilDisplayEnabled() { cpu::pollPort(vga::kInputStatus1, vga::kDisplayDisabled, 0); }
void untilDisplayDisabled() { cpu::pollPort(vga::kInputStatus1, vga::kDisplayDisabled, vga::kDisplayDisabled); }
void loadTimer(uint16_t count) {
  cpu::out8(pit::kControl, pit::kChannel0Mode3);
  cpu::out8(pit::kChannel0, count & 0xFF);
  cpu::out8(pit::kChannel0, count >> 8);
}
void takeFrameNow() {
  cpu::cli();
  frameClock.frameFlag = 0;
  frameClock.splitDue = static_cast<int16_t>(timerReading() + frameClock.splitDelay);
  cpu::sti();
}
void waitForFrameFlag() {
  while (!frameClock.frameFlag) cpu::idle();
}
}  // namespace

// The counter goes down; its negation goes up, to -2 at the end of a half period.
static int16_t readingOf(uint16_t count) { return static_cast<int16_t>(-static_cast<int16_t>(count)); }

int16_t timerReading() {
  cpu::out8(pit::kControl, pit::kLatchChannel0);
  uint8_t lo = cpu::in8(pit::kChannel0);
  uint8_t hi = cpu::in8(pit::kChannel0);
  return readingOf(static_cast<uint16_t>(lo | (hi << 8)));
}

void waitRetraceStart() {
  cpu::pollPort(vga::kInputStatus1, vga::kVerticalRetrace, 0);
  cpu::pollPort(vga::kInputStatus1, vga::kVerticalRetrace, vga::kVerticalRetrace);
}

void calibrateSplit() {
  cpu::cli();
  waitRetraceStart();
  loadTimer(0);
  // Each pass ends where the horizontal blanking after a displayed line begins; the first pass
  // first waits for the vertical blanking to end.
  for (int i = 0; i < kLinesToSplit; ++i) {
    untilDisplayEnabled();
    untilDisplayDisabled();
  }
  frameClock.splitDelay = static_cast<uint16_t>(timerReading());
  cpu::sti();
}

void measureFramePeriod() {
  cpu::cli();
  uint16_t a, b;
  do {
    waitRetraceStart();
    loadTimer(0);
    waitRetraceStart();
    a = static_cast<uint16_t>(timerReading());
    waitRetraceStart();
    loadTimer(0);
    waitRetraceStart();
    b = static_cast<uint16_t>(timerReading());
  } while (a != b);  // two consecutive frames must measure exactly equal
  uint32_t factor = viewState.soundOn ? 840 : 975;
  frameClock.timerReload = static_cast<uint16_t>((static_cast<uint32_t>(a) * factor / 1000) >> 1);
  waitRetraceStart();
  loadTimer(frameClock.timerReload);
  cpu::out8(pic::kMasterCommand, pic::kNonSpecificEoi);
  cpu::sti();
}

void timerInterrupt() {
  cpu::out8(pic::kMasterCommand, pic::kNonSpecificEoi);
  frameClock.frameFlag = 1;
  if (viewState.soundOn) extender::callRealMode(maskMusicIrq);
  waitRetraceStart();
  cpu::out8(pit::kControl, pit::kChannel0Mode3);
  cpu::sti();
  cpu::out8(pit::kChannel0, frameClock.timerReload & 0xFF);
  cpu::out8(pit::kChannel0, frameClock.timerReload >> 8);
}

/* A frame taken so late that its splitDue lies above -2 (the highest reading the timer shows in
   mode 3) can never be reached: the reading starts again from -timerReload at every half period.
   Such a frame's split goes where a frame taken on time has it: the reading -timerReload +
   splitDelay is the end of line 138 in every frame, since the timer is restarted at each retrace.
   When the beam is already past it the split is made at once, lower on the screen, never above
   line 139 where it would cut into the header picture. */
static void waitForSplitDue() {
  int16_t due = frameClock.splitDue;
  if (due > -2) due = static_cast<int16_t>(frameClock.splitDelay - frameClock.timerReload);
  if (due > -2) return;  // a display on which line 139 ends after half the timer's period
  // The loop `while (timerReading() < due) {}`, pass for pass: the readings at or above due are
  // those of the counts from 32,769 (the reading 32,767) on around to -due.
  cpu::pollTimer(TimerCountRange{0x8001, static_cast<uint16_t>(-due)});
}

void finishSplit() {
  waitForSplitDue();
  performSplit();
  if (viewState.soundOn) extender::callRealMode(unmaskMusicIrq);
}

void waitFrame() {
  waitForFrameFlag();
  takeFrameNow();
  finishSplit();
}

void takeFrame() {
  if (frameClock.frameFlag == 1 || frameClock.splitPending != 1) {
    waitForFrameFlag();
    takeFrameNow();
  }
  frameClock.splitPending = 0;
}

void pollFrame() {
  if (frameClock.frameFlag == 1) {
    cpu::cli();
    frameClock.frameFlag = 0;
    frameClock.splitPending = 1;
    frameClock.splitDue = static_cast<int16_t>(timerReading() + frameClock.splitDelay);
    cpu::sti();
  }
  if (frameClock.splitPending != 1) return;
  if (timerReading() < frameClock.splitDue) return;
  cpu::cli();
  frameClock.splitPending = 0;
  performSplit();
  if (viewState.soundOn) extender::callRealMode(unmaskMusicIrq);
}

void performSplit() {
  cpu::cli();
  untilDisplayEnabled();
  untilDisplayDisabled();
  untilDisplayEnabled();
  // The beam is at the start of a displayed line S: line S+1 starts 2 x splitValue after it.
  cpu::out16(vga::kCrtcIndex, static_cast<uint16_t>(vga::crtc::kOffset | ((viewState.splitValue & 0xFF) << 8)));
  untilDisplayDisabled();
  untilDisplayEnabled();
  cpu::out16(vga::kCrtcIndex, static_cast<uint16_t>(vga::crtc::kOffset | (kRestingOffset << 8)));
  untilDisplayDisabled();
  cpu::sti();
}
