// Key scripts: keys pressed and released at given frames, as the headless runs, the window's
// scripted runs and the web edition's deterministic mode take them; and how long such a run lasts.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "machine/keyboard.h"

struct KeyEvent {
  uint64_t frame;  // delivered at the start of this frame's vertical retrace
  Key key;
  bool press;
};
// "30:Enter 40:Down:press 90:Down:release": a bare key is a tap (pressed and released at
// the same frame: a program reading the port once a frame sees it act once).
// Tokens are separated by spaces, commas or new lines; "#" starts a comment to the end of a line.
bool parseKeyScript(const std::string& text, std::vector<KeyEvent>& events, std::string& error);

// Plays a key script to a backend: at each frame, every event due by then, in the script's order.
// The headless runs, the window's scripted runs and the web edition's deterministic mode all
// deliver their scripts through it. Events can be added behind the last (the window's loops).
class KeyScriptPlayer {
 public:
  KeyScriptPlayer() = default;
  explicit KeyScriptPlayer(std::vector<KeyEvent> events) : events_(std::move(events)) {}
  // Calls give(event) for each event due at or before frameNumber not given yet.
  template <class Give>
  void deliverDue(uint64_t frameNumber, Give&& give) {
    while (next_ < events_.size() && events_[next_].frame <= frameNumber) give(events_[next_++]);
  }
  // Every event has been given.
  bool done() const { return next_ >= events_.size(); }
  void append(const KeyEvent& e) { events_.push_back(e); }

 private:
  std::vector<KeyEvent> events_;
  size_t next_ = 0;
};

// How long a run lasts, one rule for the headless runs, the window and the web edition's
// deterministic runs: a run of N frames (--frames N, the page's ?frames=N) presents frames 0 to
// N - 1, each with the card's output up to its end (what a WAV file holds), and ends as frame N
// begins, before any of it is drawn. Frame N - 1 is the run's last picture: the one a shot of it
// writes and the one the page leaves on its canvas; a shot of frame N is never taken.
// Test: RunLength.HeadlessAndTheWindowEndARunOfNFramesAtTheSameFrame
struct RunLength {
  uint64_t frames = 0;  // 0: until the program ends (or the window is closed)
  bool limited() const { return frames != 0; }
  // The last frame the run presents (a limited run).
  uint64_t lastFrame() const { return frames - 1; }
  // Whether the run ends at the start of frame frameNumber, the frame whose keys are being given
  // (the backend's deliverKeys).
  bool endsAt(uint64_t frameNumber) const { return limited() && frameNumber >= frames; }
};
