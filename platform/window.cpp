// Placeholder until the SDL2 window lands.
#include "platform/window.h"

std::unique_ptr<Backend> openWindowBackend(const WindowOptions&, std::string& error) {
  error = "the window backend is not built yet";
  return nullptr;
}
