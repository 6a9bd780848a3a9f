// The window backend (SDL2): the frame scaled to the window at 4:3 (integer scaling where it
// fits), Alt+Enter for full screen, real key presses as scan codes, the card's output through the
// audio device, virtual time paced to wall time by sleeping. Closing the window ends the run.
#pragma once
#include <memory>
#include <string>

#include "platform/backend.h"

struct WindowOptions {
  bool fullscreen = false;
  int scale = 0;  // 0: as large as fits the desktop
  std::string title = "Quovel #1";
};

// Opens the window and the audio device. Returns nullptr with a message when no display can be
// opened; a missing audio device is not an error (the run is silent and says so on stderr).
std::unique_ptr<Backend> openWindowBackend(const WindowOptions& options, std::string& error);
