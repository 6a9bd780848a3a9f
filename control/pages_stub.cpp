// Stand-in for the page rendering, page changes and navigation until they land: the main menu
// loop waits for frames, reads the keyboard and leaves on Esc. Their own files replace this one.
#include <cstring>

#include "changes/fades.h"
#include "control/navigation.h"
#include "control/startup.h"
#include "platform/cpu.h"
#include "render/screen.h"
#include "timing/frame_clock.h"

uint8_t workPalette[768];

void prepareBackground() {}
void drawHeaderPicture() {}
void fadeOut() {}
void fadeIn() {}
void fadeInFirst() {}
void drawMainMenu() {}
void mainMenuLoop() {
  while (true) {
    waitFrame();
    if (cpu::in8(0x60) == 0x01) shutDown();
  }
}
void moveMenuUp() {}
void moveMenuDown() {}
void openSection() {}
void listScreen(int) {}
void openEntry(int) {}
void pageViewer() {}
void leaveViewer() {}
void reloadPageData() { std::memset(workPalette, 0, sizeof workPalette); }
