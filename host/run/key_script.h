// Key scripts: keys pressed and released at given frames, as the headless runs, the window's
// scripted runs and the web edition's deterministic mode take them.
#pragma once
#include <cstdint>
#include <string>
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
