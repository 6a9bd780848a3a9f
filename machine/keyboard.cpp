#include "machine/keyboard.h"

#include <algorithm>
#include <cctype>

#include "machine/scheduler.h"

namespace {
struct KeyInfo {
  const char* name;
  ScanCode code;
};
constexpr KeyInfo kKeys[] = {
    {"none", {0, 0}},          {"Esc", {0, 0x01}},        {"Enter", {0, 0x1C}},
    {"Space", {0, 0x39}},      {"Up", {0, 0x48}},         {"Down", {0, 0x50}},
    {"Left", {0, 0x4B}},       {"Right", {0, 0x4D}},      {"CursorUp", {0xE0, 0x48}},
    {"CursorDown", {0xE0, 0x50}}, {"CursorLeft", {0xE0, 0x4B}}, {"CursorRight", {0xE0, 0x4D}},
    {"KeypadEnter", {0xE0, 0x1C}}, {"A", {0, 0x1E}},      {"Z", {0, 0x2C}},
    {"Tab", {0, 0x0F}},        {"Backspace", {0, 0x0E}},  {"F1", {0, 0x3B}},
    {"LeftShift", {0, 0x2A}},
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
      fifo_.back().code = kOverrunCode;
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
  send(static_cast<uint8_t>(sc.make | 0x80), now);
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
