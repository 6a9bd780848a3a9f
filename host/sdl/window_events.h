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
  // Whether input can come in that waiting() does not see until the events are pumped on the
  // window's thread (a display server whose connection is not watched here: Wayland, say). Then the
  // sound device wakes the machine at every buffer, not every second one, for keys to be as quick.
  bool unseenInput() const { return unseen_; }

 private:
  int fd_ = -1;  // the display server's connection (X11); -1 where there is none or it is not watched
  bool unseen_ = false;
};
