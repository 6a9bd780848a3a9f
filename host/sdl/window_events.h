// Whether a window has input waiting that nobody has taken yet, asked from any thread: events in
// SDL's queue (pushed ones among them), or bytes on the display server's connection (X11) that the
// next pump would turn into events. The sound device's thread asks it while the machine waits for
// the device, so that a key wakes the machine at the device's next buffer.
#pragma once

struct SDL_Window;

class WindowEvents {
 public:
  explicit WindowEvents(SDL_Window* window);
  bool waiting() const;
  bool watchesDisplay() const { return fd_ >= 0; }

 private:
  int fd_ = -1;  // the display server's connection; -1 where there is none to watch (dummy, Wayland)
};
