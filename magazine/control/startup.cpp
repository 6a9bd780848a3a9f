#include "magazine/control/startup.h"

#include "magazine/changes/fades.h"
#include "magazine/control/navigation.h"
#include "magazine/control/opening_picture.h"
#include "magazine/control/setup_screen.h"
#include "magazine/view_state.h"
#include "magazine/load_image.h"
#include "machine/cpu.h"
#include "machine/extender.h"
#include "machine/ports.h"
#include "magazine/player/loader_limits.h"
#include "magazine/player/player.h"
#include "magazine/render/screen.h"
#include "magazine/timing/frame_clock.h"

namespace {
constexpr uint8_t kKeyboardIrqBit = 0x02;  // IRQ1
constexpr uint16_t kProgramParagraphs = player::loader_limits::kProgramBlockParagraphs;  // 490,000 bytes
constexpr uint32_t kVideoWindow = 0xA0000;
// The DAC registers that mode 12h's sixteen colours use, in colour order.
constexpr uint8_t kColourDacIndex[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                         0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
constexpr int kMusicFadeFrames = 32;

extender::Procedure previousIrq0;

void dosPrint(uint32_t linear) {
  extender::RealRegs r;
  r.ax = 0x0900;
  r.ds = static_cast<uint16_t>(linear >> 4);
  r.dx = static_cast<uint16_t>(linear & 0x0F);
  extender::realModeInterrupt(0x21, r);
}

void setVideoMode(uint8_t mode) {
  extender::RealRegs r;
  r.ax = mode;
  extender::realModeInterrupt(0x10, r);
}

void maskKeyboardIrq(bool masked) {
  uint8_t v = cpu::in8(pic::kMasterMask);
  cpu::out8(pic::kMasterMask, masked ? (v | kKeyboardIrqBit) : (v & ~kKeyboardIrqBit));
}

uint8_t readCrtc(uint8_t index) {
  cpu::out8(vga::kCrtcIndex, index);
  return cpu::in8(vga::kCrtcData);
}
void writeCrtc(uint8_t index, uint8_t value) {
  cpu::out8(vga::kCrtcIndex, index);
  cpu::out8(vga::kCrtcData, value);
}

// The program's end after the music is stopped: the exit message, and back to DOS with the
// given exit status (0: the run ended as the reader chose).
[[noreturn]] void printExitAndLeave(uint8_t status) {
  dosPrint(extender::programBase() + image::kExitMessage);
  extender::exitToDos(status);
}
}  // namespace

void reloadProgramData() {
  viewState = ViewState{};
  frameClock = FrameClock{};
  previousIrq0 = nullptr;
  reloadPlayerData();
  reloadPageData();
}

void startUp() {
  // From here on no keyboard interrupt runs: every screen polls port 60h.
  cpu::sti();
  maskKeyboardIrq(true);
  // Leave the rest of conventional memory to DOS, for the player's blocks.
  extender::RealRegs r;
  r.ax = 0x4A00;
  r.es = static_cast<uint16_t>(extender::pspAddress() >> 4);
  r.bx = kProgramParagraphs;
  extender::realModeInterrupt(0x21, r);
  // Mended: a block DOS cannot grow to the program's size (less free memory than
  // kLeastConventionalKb) ends the run with the player's message, rather than the program running
  // on into memory that is not its own. Nothing is set up yet but the keyboard's mask, which the
  // extender's exit puts back.
  // Test: ConventionalMemory.TooLittleForTheProgramEndsWithAMessage
  if (r.carry()) {
    dosPrint(extender::programBase() + image::kNoMemoryMessage);
    dosPrint(extender::programBase() + image::kLineBreak);
    extender::exitToDos(1);
  }
  // The player reads ULTRASND from the environment the PSP points to.
  pspSegment = static_cast<uint16_t>(extender::pspAddress() >> 4);
  extender::callRealMode(parseUltrasnd);
  // The setup screen: start, sound setup, information or quit.
  runSetupScreen();
  if (viewState.quitRequested == 1) finishRun();
  // The opening picture ends in mode 12h.
  showOpeningPicture();
  // The screen stays black until the first fade-in.
  waitRetraceStart();
  for (uint8_t dacIndex : kColourDacIndex) {
    cpu::out8(vga::kDacWriteIndex, dacIndex);
    cpu::out8(vga::kDacData, 0);
    cpu::out8(vga::kDacData, 0);
    cpu::out8(vga::kDacData, 0);
  }
  // Line Compare 479 (below every displayed line) and Offset 60 (120-byte rows).
  waitRetraceStart();
  writeCrtc(vga::crtc::kLineCompare, 0xDF);
  writeCrtc(vga::crtc::kMaximumScanLine, readCrtc(vga::crtc::kMaximumScanLine) & ~0x40);
  writeCrtc(vga::crtc::kOverflow, readCrtc(vga::crtc::kOverflow) | 0x10);
  writeCrtc(vga::crtc::kOffset, 0x3C);
  // The main menu opens on its second item.
  viewState.menuItem = 1;
  // With sound: the card reset, the song at its start, the card's memory sized, the module
  // loaded and the music started on the card's timer interrupt.
  if (viewState.soundOn == 1) {
    extender::callRealMode(resetCard);
    extender::callRealMode(rewindSong);
    extender::callRealMode(probeCardMemory);
    extender::callRealMode(loadModule);
    extender::callRealMode(startMusic);
    // Held from here until the frame clock's first split unmasks it, as every split does. The steps
    // up to the main menu keep interrupts off for 100-300 ms (the two measurements) and the timer
    // handler masks the card's IRQ until a split; had the song begun before that, its first row
    // would last as long. A hold of more than a frame counts as one interrupt, so the first row
    // comes 12 interrupts after the release, exactly as long as every other row of its speed.
    extender::callRealMode(maskMusicIrq);
  }
  // A selector for video memory at A0000h, kept in viewState.
  viewState.videoMemory = extender::allocSelector();
  extender::setSelectorBase(viewState.videoMemory, kVideoWindow);
  // Without PageBuffer the magazine cannot be shown: stop the music, go back to text mode (mode
  // 12h's colours are all black by now: nothing printed there could be read), say why, leave with
  // status 1. The extender's exit puts back the interrupt controller masks it found (the
  // keyboard's among them); the timer has not been touched yet.
  uint32_t buffer = 0;
  if (!extender::allocHighMemory(kPageBufferBytes, buffer)) {
    if (viewState.soundOn == 1) {
      extender::callRealMode(stopMusic);
      extender::callRealMode(freeModule);
    }
    setVideoMode(0x03);
    dosPrint(extender::programBase() + image::kNoMemoryMessage);
    dosPrint(extender::programBase() + image::kLineBreak);
    printExitAndLeave(1);
  }
  viewState.pageBuffer = buffer;
  // The background picture put in strip order; then write mode 2, the standing write mode from
  // here on, and the header picture drawn.
  prepareBackground();
  setWriteMode(kWriteMode2);
  drawHeaderPicture();
  // The timer still runs at DOS's rate; until measured, the handler reloads it with 65,536.
  previousIrq0 = extender::getIrqHandler(0);
  extender::setIrqHandler(0, timerInterrupt);
  // Where in a frame the split must be made, and how long a frame lasts in timer clocks.
  calibrateSplit();
  measureFramePeriod();
  // The main menu, faded in from black, and its key loop until Esc.
  drawMainMenu();
  fadeInFirst();
  mainMenuLoop();
  shutDown();
}

void shutDown() {
  if (viewState.soundOn == 1) {
    for (int i = 0; i < kMusicFadeFrames; ++i) {
      waitFrame();
      masterVolume = static_cast<uint16_t>(masterVolume - 2);
    }
    extender::callRealMode(stopMusic);
    extender::callRealMode(freeModule);
  }
  // From here on no program code runs on the timer interrupt.
  extender::setIrqHandler(0, previousIrq0);
  finishRun();
}

void finishRun() {
  // The timer back at count 65,536 (about 18.2 interrupts a second).
  cpu::out8(pit::kControl, pit::kChannel0Mode3);
  cpu::out8(pit::kChannel0, 0x00);
  cpu::out8(pit::kChannel0, 0x00);
  maskKeyboardIrq(false);
  setVideoMode(0x03);
  printExitAndLeave(0);
}
