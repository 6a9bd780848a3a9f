// The keyboard as the polling program sees it: the 8042 controller's data port 60h and a keyboard
// sending scan code set 1 (translation on). Port 60h gives the next code the keyboard has sent,
// or the last one again when nothing new has arrived; codes queue in the keyboard's 16-byte FIFO.
// A held key repeats its make code after the typematic delay at the typematic rate (reset value
// 2Bh: 500 ms, 10.9 characters a second); only the last key pressed repeats.
// Follows the IBM keyboard documentation and the 8042's output-buffer behaviour.
// Not modelled: port 64h status and commands, IRQ1 (the magazine masks it), LEDs, set 2/3.
#pragma once
#include <cstdint>
#include <deque>
#include <string>

#include "platform/time.h"

class Scheduler;

enum class Key : uint8_t {
  None, Esc, Enter, Space, Up, Down, Left, Right,          // the magazine's keys (keypad cursor codes)
  CursorUp, CursorDown, CursorLeft, CursorRight,           // the separate cursor block: E0h prefix
  KeypadEnter, A, Z, Tab, Backspace, F1, LeftShift, Count
};

struct ScanCode {
  uint8_t prefix;  // E0h for the extended keys, else 0
  uint8_t make;
};
ScanCode scanCodeOf(Key key);
// "Enter", "down", "CursorUp", ... ; Key::None when unknown.
Key keyByName(const std::string& name);
const char* keyName(Key key);

class Keyboard {
 public:
  static constexpr TimePs kTypematicDelayPs = 500 * kPsPerMs;
  static constexpr TimePs kTypematicPeriodPs = 91'743 * kPsPerUs;  // 10.9 characters a second
  static constexpr size_t kFifoBytes = 16;

  explicit Keyboard(Scheduler& events);
  uint8_t readData(TimePs now);  // port 60h

  void press(Key key, TimePs now);
  void release(Key key, TimePs now);
  bool held(Key key) const;
  void onRepeat(TimePs deadline);  // the event: the repeat of the held key is due

  uint8_t lastCode() const { return data_; }
  size_t queued() const { return fifo_.size(); }

 private:
  void send(uint8_t code, TimePs at);
  void sendMake(Key key, TimePs at);
  Scheduler& events_;
  struct Byte {
    TimePs at;
    uint8_t code;
  };
  std::deque<Byte> fifo_;
  uint8_t data_ = 0;
  bool held_[static_cast<size_t>(Key::Count)] = {};
  Key repeating_ = Key::None;
};
