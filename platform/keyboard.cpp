/*
 * Turns key presses into timestamped scan code bytes and hands them out one per port read. press
 * and release queue bytes through send, and onRepeat queues more while a key stays down,
 * scheduling its own next event. Times should not go backwards between calls, because readData
 * looks only at the front of the queue.
 */
#include "platform/keyboard.h"

#include <cctype>

#include "platform/scheduler.h"

namespace {
struct KeyInfo {
  const char* name;
  ScanCode code;
};
// Indexed by the Key value, so the rows must stay in the order of the enum; the assertion below
// checks only their number.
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
}  // namespace

ScanCode scanCodeOf(Key key) { return kKeys[static_cast<size_t>(key)].code; }
const char* keyName(Key key) { return kKeys[static_cast<size_t>(key)].name; }
// The search starts at 1, so "none" gives Key::None by falling through, just as an unknown name
// does.
Key keyByName(const std::string& name) {
  for (size_t i = 1; i < static_cast<size_t>(Key::Count); ++i)
    if (sameName(name, kKeys[i].name)) return static_cast<Key>(i);
  if (sameName(name, "Escape")) return Key::Esc;
  if (sameName(name, "Return")) return Key::Enter;
  return Key::None;
}

Keyboard::Keyboard(Scheduler& events) : events_(events) {}

void Keyboard::send(uint8_t code, TimePs at) {
  if (fifo_.size() >= kFifoBytes) return;  // the keyboard's FIFO is full: the code is lost
  fifo_.push_back({at, code});
}

void Keyboard::sendMake(Key key, TimePs at) {
  ScanCode sc = scanCodeOf(key);
  if (sc.prefix) send(sc.prefix, at);
  send(sc.make, at);
}

uint8_t Keyboard::readData(TimePs now) {
  if (!fifo_.empty() && fifo_.front().at <= now) {
    data_ = fifo_.front().code;
    fifo_.pop_front();
  }
  return data_;
}

bool Keyboard::held(Key key) const { return held_[static_cast<size_t>(key)]; }

void Keyboard::press(Key key, TimePs now) {
  if (key == Key::None || held(key)) return;  // a held key repeats by itself
  held_[static_cast<size_t>(key)] = true;
  sendMake(key, now);
  // The newest key takes over the repeat, even while an earlier one is still held.
  repeating_ = key;
  events_.schedule(EventSlot::Keyboard, now + kTypematicDelayPs);
}

void Keyboard::release(Key key, TimePs now) {
  if (key == Key::None || !held(key)) return;
  held_[static_cast<size_t>(key)] = false;
  ScanCode sc = scanCodeOf(key);
  if (sc.prefix) send(sc.prefix, now);
  // Bit 7 marks a release: Esc sends 81h, CursorUp sends E0h C8h.
  send(static_cast<uint8_t>(sc.make | 0x80), now);
  if (repeating_ == key) {  // releasing the repeating key does not resume an earlier one
    repeating_ = Key::None;
    events_.cancel(EventSlot::Keyboard);
  }
}

void Keyboard::onRepeat(TimePs deadline) {
  if (repeating_ == Key::None) return;
  sendMake(repeating_, deadline);
  // Counted from the deadline, not from when the event was handled, so the repeat rate does not
  // drift.
  events_.schedule(EventSlot::Keyboard, deadline + kTypematicPeriodPs);
}
