#include "host/sdl/window_events.h"

#include <SDL.h>
#include <SDL_syswm.h>  // Xlib's names (None, Status...) stay inside this file
#include <poll.h>

WindowEvents::WindowEvents(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11 && info.info.x11.display)
    fd_ = ConnectionNumber(info.info.x11.display);
#else
  (void)window;
#endif
}

bool WindowEvents::waiting() const {
  if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return true;
  if (fd_ < 0) return false;
  pollfd p{fd_, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}
