#include "host/sdl/window_events.h"

#include <SDL.h>
#include <SDL_syswm.h>  // Xlib's names (None, Status...) stay inside this file
#include <poll.h>

#include <cstring>

WindowEvents::WindowEvents(SDL_Window* window) {
  const char* driver = SDL_GetCurrentVideoDriver();
  // The drivers that draw nowhere take input only from SDL's own queue (pushed events).
  bool queueOnly = driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0);
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11 && info.info.x11.display)
    fd_ = ConnectionNumber(info.info.x11.display);
#else
  (void)window;
#endif
  unseen_ = !queueOnly && fd_ < 0;
}

bool WindowEvents::waiting() const {
  if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return true;
  if (fd_ < 0) return false;
  pollfd p{fd_, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}
