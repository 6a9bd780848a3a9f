// What connects the machine to the world: the window with its sound, the web page, or the headless
// runner. Five calls, made by the machine at the start of every vertical retrace in this order:
// takeAudio (the card's output since the last retrace), presentFrame, wantsPixels (for the frame
// that has just begun), deliverKeys, pace.
#pragma once
#include <cstdint>
#include <vector>

#include "machine/frame.h"
#include "machine/time.h"

class Keyboard;

class Backend {
 public:
  virtual ~Backend() = default;
  // Whether frame number n (the one that ends at the next retrace) should be rendered in pixels.
  virtual bool wantsPixels(uint64_t frameNumber) const = 0;
  virtual void presentFrame(const FrameImage& frame, TimePs at) = 0;
  // The card's stereo output since the last call, at rateNum / rateDen frames a second.
  virtual void takeAudio(const std::vector<int16_t>& interleaved, int64_t rateNum, int64_t rateDen, TimePs at) = 0;
  // Key presses and releases up to now go into the keyboard.
  virtual void deliverKeys(uint64_t frameNumber, TimePs now, Keyboard& keyboard) = 0;
  // Wait until wall time has caught up with virtual time (a paced backend sleeps; headless returns).
  virtual void pace(TimePs now) = 0;
};

// Thrown by a backend to end the run where it stands (the window was closed, the headless run
// reached its last frame). The runner catches it; it unwinds the program's call stack.
struct RunEnded {
  const char* why;
};
