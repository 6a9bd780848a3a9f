/*
 * Turns script text into key events in two passes. The first drops comments and turns separators
 * into spaces; the second cuts each token at its colons into frame, key and action and appends its
 * events. A final sort puts them in the order KeyScriptPlayer needs. A bad token ends the parse,
 * leaving the events before it in the caller's vector, unsorted.
 */
#include "host/run/key_script.h"

#include <algorithm>
#include <sstream>
#include <string_view>

#include "content/diagnostics.h"

bool parseKeyScript(const std::string& text, std::vector<KeyEvent>& events, std::string& error) {
  std::string cleaned;
  bool comment = false;
  // Test: KeyScript.MessagesQuoteValuesCutAndReadable
  // A byte order mark from an editor that writes one is no part of the first token.
  const size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  for (char c : std::string_view(text).substr(start)) {
    if (c == '#') comment = true;
    if (c == '\n' || c == '\r') comment = false;  // a lone "\r" ends a line too
    if (comment) continue;
    // The line break that ends a comment becomes a space here, so it still separates the tokens
    // around it.
    cleaned.push_back(c == ',' || c == '\n' || c == '\r' || c == '\t' || c == ';' ? ' ' : c);
  }
  std::istringstream in(cleaned);
  std::string token;
  while (in >> token) {
    size_t c1 = token.find(':');
    if (c1 == std::string::npos || c1 == 0) {
      error = "key script: \"" + shownValue(token) + "\" is not FRAME:KEY[:press|release]";
      return false;
    }
    std::string frameText = token.substr(0, c1);
    // At most 12 digits, so std::stoull below cannot overflow; an empty number was refused above.
    if (frameText.find_first_not_of("0123456789") != std::string::npos || frameText.size() > 12) {
      error = "key script: \"" + shownValue(frameText) + "\" is not a frame number";
      return false;
    }
    uint64_t frame = std::stoull(frameText);
    std::string rest = token.substr(c1 + 1);
    std::string action;
    size_t c2 = rest.find(':');
    if (c2 != std::string::npos) {
      // Later colons stay in the action, so "5:A:press:x" is refused; "5:A:" leaves it empty, a
      // tap.
      action = rest.substr(c2 + 1);
      rest = rest.substr(0, c2);
    }
    Key key = keyByName(rest);
    if (key == Key::None) {
      error = "key script: unknown key \"" + shownValue(rest) + "\" (keys: Esc Enter Space Up Down Left Right CursorUp CursorDown CursorLeft CursorRight KeypadEnter A Z Tab Backspace F1 LeftShift)";
      return false;
    }
    if (action.empty() || action == "tap") {
      // A tap: both codes arrive together, so a reader acts on it once.
      events.push_back({frame, key, true});
      events.push_back({frame, key, false});
    } else if (action == "press" || action == "down" || action == "hold") {
      events.push_back({frame, key, true});
    } else if (action == "release" || action == "up") {
      events.push_back({frame, key, false});
    } else {
      error = "key script: \"" + shownValue(action) + "\" is not press, release or tap";
      return false;
    }
  }
  // Stable, so a tap's press stays before its release at the same frame.
  std::stable_sort(events.begin(), events.end(), [](const KeyEvent& a, const KeyEvent& b) { return a.frame < b.frame; });
  return true;
}
