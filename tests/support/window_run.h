// The whole program in the window, as the window tests run it: the window on SDL's dummy video
// and audio drivers, and the built-in issue on a machine with the tests' settings. Only for tests
// built with the window (QUOVEL_HAVE_SDL2).
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "host/sdl/window.h"
#include "magazine/control/startup.h"
#include "magazine/load_image.h"
#include "tests/support/run_magazine.h"

inline std::unique_ptr<Backend> openDummyWindow(WindowOptions& wo) {
  ::setenv("SDL_VIDEODRIVER", "dummy", 1);
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::string error;
  std::unique_ptr<Backend> w = openWindowBackend(wo, error);
  EXPECT_TRUE(w) << error;
  return w;
}

inline RunOutcome runBuiltInIssueOn(Backend& backend) {
  Machine machine(makeRunConfig(), backend);
  Program program{reloadProgramData, startUp, kLoadImage, kLoadImageSize};
  return runProgram(machine, program);
}
