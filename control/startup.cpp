/*
 * Both entry points end the run: DOS prints the load image's exit message and the program leaves
 * with code 0.
 */
#include "control/startup.h"

#include "data/load_image.h"
#include "platform/extender.h"

void reloadProgramData() {}

void startUp() { finishRun(); }

void shutDown() { finishRun(); }

void finishRun() {
  extender::RealRegs r;
  uint32_t a = extender::programBase() + image::kExitMessage;
  r.ax = 0x0900;
  // Real mode needs segment:offset, so 12345h becomes 1234h:0005h.
  r.ds = static_cast<uint16_t>(a >> 4);
  r.dx = static_cast<uint16_t>(a & 15);
  extender::realModeInterrupt(0x21, r);
  extender::exitToDos(0);
}
