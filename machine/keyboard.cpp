#include "machine/keyboard.h"

#include <algorithm>
#include <cctype>

#include "machine/ports.h"
#include "machine/scheduler.h"

namespace {
struct KeyInfo {
  const char* name;
  ScanCode code;
};
using namespace keyboard;
constexpr KeyInfo kKeys[] = {
    {"none", {0, 0}},
    {"Esc", {0, kEsc}},
    {"Enter", {0, kEnter}},
    {"Space", {0, kSpace}},
    {"Up", {0, kUp}},
    {"Down", {0, kDown}},
    {"Left", {0, kLeft}},
    {"Right", {0, kRight}},
    {"CursorUp", {kExtended, kUp}},
    {"CursorDown", {kExtended, kDown}},
    {"CursorLeft", {kExtended, kLeft}},
    {"CursorRight", {kExtended, kRight}},
    {"KeypadEnter", {kExtended, kEnter}},
    {"A", {0, kA}},
    {"Z", {0, kZ}},
    {"Tab", {0, kTab}},
    {"Backspace", {0, kBackspace}},
    {"F1", {0, kF1}},
    {"LeftShift", {0, kLeftShift}},
};
static_assert(sizeof(kKeys) / sizeof(kKeys[0]) == static_cast<size_t>(Key::Count));

bool sameName(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return i == a.size() && !b[i];
}
size_t indexOf(Key key) { return std::min(static_cast<size_t>(key), static_cast<size_t>(Key::Count) - 1); }
}  // namespace

ScanCode scanCodeOf(Key key) { return key < Key::Count ? kKeys[static_cast<size_t>(key)].code : ScanCode{0, 0}; }
const char* keyName(Key key) { return key < Key::Count ? kKeys[static_cast<size_t>(key)].name : "none"; }
Key keyByName(const std::string& name) {
  for (size_t i = 1; i < static_cast<size_t>(Key::Count); ++i)
    if (sameName(name, kKeys[i].name)) return static_cast<Key>(i);
  if (sameName(name, "Escape")) return Key::Esc;
  if (sameName(name, "Return")) return Key::Enter;
  return Key::None;
}

Keyboard::Keyboard(Scheduler& events) : events_(events) {}

// A full FIFO loses what comes next; its last byte becomes the overrun code, once, until there
// is room again.
void Keyboard::send(uint8_t code, TimePs at) {
  if (fifo_.size() >= kFifoBytes) {
    if (!overrun_) {
      fifo_.back().code = keyboard::kOverrun;
      overrun_ = true;
    }
    return;
  }
  overrun_ = false;
  fifo_.push_back({at, code});
}

void Keyboard::sendMake(Key key, TimePs at) {
  ScanCode sc = scanCodeOf(key);
  if (sc.prefix) send(sc.prefix, at);
  send(sc.make, at);
}

/* The keyboard starts to send its next byte when it has one and the controller's output buffer is
   empty; the byte lands in the buffer one transfer time later, and stays there, read or not,
   until the next one lands.
   Here: the landing time is derived when the port is looked at, never scheduled. */
void Keyboard::settle(TimePs now) {
  if (full_ || fifo_.empty()) return;
  TimePs lands = std::max(fifo_.front().at, freeSince_) + kByteTransferPs;
  if (lands > now) return;
  data_ = fifo_.front().code;
  fifo_.pop_front();
  full_ = true;
}

uint8_t Keyboard::readData(TimePs now) {
  settle(now);
  if (full_) {
    full_ = false;
    freeSince_ = now;
  }
  return data_;
}

bool Keyboard::outputBufferFull(TimePs now) {
  settle(now);
  return full_;
}

uint8_t Keyboard::readStatus(TimePs now) { return static_cast<uint8_t>(0x1C | (outputBufferFull(now) ? 0x01 : 0x00)); }

bool Keyboard::held(Key key) const { return held_[indexOf(key)]; }

void Keyboard::press(Key key, TimePs now) {
  if (key == Key::None || key >= Key::Count || held(key)) return;  // a held key repeats by itself
  held_[indexOf(key)] = true;
  sendMake(key, now);
  repeating_ = key;
  events_.schedule(EventSlot::Keyboard, now + kTypematicDelayPs);
}

void Keyboard::release(Key key, TimePs now) {
  if (key == Key::None || key >= Key::Count || !held(key)) return;
  held_[indexOf(key)] = false;
  ScanCode sc = scanCodeOf(key);
  if (sc.prefix) send(sc.prefix, now);
  send(static_cast<uint8_t>(sc.make | keyboard::kBreak), now);
  if (repeating_ == key) {  // releasing the repeating key does not resume an earlier one
    repeating_ = Key::None;
    events_.cancel(EventSlot::Keyboard);
  }
}

void Keyboard::onRepeat(TimePs deadline) {
  if (repeating_ == Key::None) return;
  sendMake(repeating_, deadline);
  events_.schedule(EventSlot::Keyboard, deadline + kTypematicPeriodPs);
}
