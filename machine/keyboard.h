// The keyboard as the polling program sees it: the 8042 controller's data port 60h and a keyboard
// sending scan code set 1 (translation on). Follows docs/hardware.md section 8.
// Port 60h gives the byte in the controller's output buffer: the next code the keyboard has sent,
// or the last one again when nothing new has arrived. A byte takes about a millisecond on the wire
// to reach the buffer, and while the buffer is full (until the program reads it) the controller
// holds the keyboard off; the keyboard keeps what it has to send in its 16-byte FIFO. A held key
// repeats its make code after the typematic delay at the typematic rate (reset value 2Bh: 500 ms,
// 10.9 characters a second); only the last key pressed repeats. The separate cursor keys send an
// E0h prefix before their codes.
// Not modelled: IRQ1 (the magazine masks it and polls), the controller's commands, LEDs, the fake
// shifts of the cursor block (codes are sent as with NumLock off), scan code sets 2 and 3.
#pragma once
#include <cstdint>
#include <deque>
#include <string>

#include "machine/time.h"

class Scheduler;

enum class Key : uint8_t {
  None, Esc, Enter, Space, Up, Down, Left, Right,          // the magazine's keys (keypad cursor codes)
  CursorUp, CursorDown, CursorLeft, CursorRight,           // the separate cursor block: E0h prefix
  KeypadEnter, A, Z, Tab, Backspace, F1, LeftShift, Count
};

// The scan codes are named in machine/ports.h (keyboard::).
struct ScanCode {
  uint8_t prefix;  // keyboard::kExtended for the extended keys, else 0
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
  static constexpr TimePs kByteTransferPs = 1 * kPsPerMs;          // 11 bits at about 11 kHz
  static constexpr size_t kFifoBytes = 16;

  explicit Keyboard(Scheduler& events);
  uint8_t readData(TimePs now);     // port 60h
  uint8_t readStatus(TimePs now);   // port 64h: bit 0 output buffer full, bits 2-4 as the BIOS leaves them
  bool outputBufferFull(TimePs now);

  void press(Key key, TimePs now);
  void release(Key key, TimePs now);
  bool held(Key key) const;
  void onRepeat(TimePs deadline);  // the event: the repeat of the held key is due

  uint8_t lastCode() const { return data_; }
  size_t queued() const { return fifo_.size(); }  // bytes the keyboard still has to send

 private:
  void send(uint8_t code, TimePs at);
  void sendMake(Key key, TimePs at);
  void settle(TimePs now);  // moves the next byte into the output buffer if it has arrived by now
  Scheduler& events_;
  struct Byte {
    TimePs at;  // when the keyboard had it to send
    uint8_t code;
  };
  std::deque<Byte> fifo_;
  bool overrun_ = false;     // the FIFO's last byte was replaced by the overrun code
  uint8_t data_ = 0;         // the output buffer
  bool full_ = false;        // ... holds a byte the program has not read
  TimePs freeSince_ = 0;     // when the output buffer was last emptied
  bool held_[static_cast<size_t>(Key::Count)] = {};
  Key repeating_ = Key::None;
};
