// The keyboard as a polling program reads it: port 60h gives the next code sent or the last one
// again, each byte a millisecond on the wire and held off while the buffer is unread; a held key
// repeats after 500 ms at 10.9 a second, only the last key pressed; E0h before the separate cursor
// keys; a full keyboard FIFO ends in the overrun code.
#include <gtest/gtest.h>

#include <vector>

#include "machine/cpu.h"
#include "machine/keyboard.h"
#include "machine/ports.h"
#include "machine/scheduler.h"
#include "tests/support/bare_machine.h"

namespace {
constexpr TimePs kMs = kPsPerMs;

TEST(KeyboardPort60, GivesTheNextCodeSentOrTheLastOneAgain) {
  BareMachine bm;
  Keyboard& kb = bm.machine.keyboard();
  EXPECT_EQ(cpu::in8(keyboard::kData), 0x00);
  kb.press(Key::Down, bm.machine.now());
  EXPECT_EQ(cpu::in8(keyboard::kData), 0x00) << "the make code is still on the wire";
  bm.runUntil(bm.machine.now() + kMs);
  EXPECT_EQ(cpu::in8(keyboard::kData), 0x50);
  EXPECT_EQ(cpu::in8(keyboard::kData), 0x50) << "read again: the same byte";
  bm.runUntil(bm.machine.now() + 10 * kMs);
  EXPECT_EQ(cpu::in8(keyboard::kData), 0x50);
  kb.release(Key::Down, bm.machine.now());
  bm.runUntil(bm.machine.now() + kMs);
  EXPECT_EQ(cpu::in8(keyboard::kData), 0xD0) << "break = make | 80h";
}

TEST(KeyboardPort60, BytesSentTogetherArriveOneReadAtATime) {
  BareMachine bm;
  Keyboard& kb = bm.machine.keyboard();
  kb.press(Key::CursorUp, bm.machine.now());  // E0h 48h
  kb.release(Key::CursorUp, bm.machine.now());  // E0h C8h
  std::vector<uint8_t> seen;
  for (int frame = 0; frame < 6; ++frame) {  // a program reading once a frame
    bm.runUntil(bm.machine.now() + 16 * kMs);
    seen.push_back(cpu::in8(keyboard::kData));
  }
  EXPECT_EQ(seen, (std::vector<uint8_t>{0xE0, 0x48, 0xE0, 0xC8, 0xC8, 0xC8}));
}

TEST(KeyboardPort60, TheNextByteLandsATransferTimeAfterTheBufferIsRead) {
  BareMachine bm;
  Keyboard& kb = bm.machine.keyboard();
  kb.press(Key::Enter, bm.machine.now());
  kb.release(Key::Enter, bm.machine.now());
  bm.runUntil(bm.machine.now() + kMs);
  EXPECT_EQ(cpu::in8(keyboard::kData), 0x1C);
  EXPECT_EQ(cpu::in8(keyboard::kData), 0x1C) << "the keyboard is held off until the read, then needs a millisecond";
  bm.runUntil(bm.machine.now() + kMs);
  EXPECT_EQ(cpu::in8(keyboard::kData), 0x9C);
}

// A reader that polls port 64h every 5 ms and takes each byte that has arrived.
struct Poller {
  Scheduler events;
  Keyboard kb{events};
  std::vector<uint8_t> codes;
  std::vector<TimePs> times;
  TimePs now = 0;
  Poller() { events.setHandler(EventSlot::Keyboard, [this](TimePs t) { kb.onRepeat(t); }); }
  void runUntil(TimePs end) {
    for (; now < end; now += 5 * kMs) {
      events.runDue(now);
      if (kb.readStatus(now) & 0x01) {
        codes.push_back(kb.readData(now));
        times.push_back(now);
      }
    }
  }
};

TEST(KeyboardTypematic, AHeldKeyRepeatsItsMakeCodeAfterTheDelayAtTheRate) {
  Poller p;
  p.kb.press(Key::Down, 0);
  p.runUntil(1200 * kMs);
  p.kb.release(Key::Down, p.now);
  p.runUntil(2000 * kMs);
  // 0, then 500 ms, then every 91.7 ms up to 1,200 ms: 9 makes, then one break.
  std::vector<uint8_t> expected(9, 0x50);
  expected.push_back(0xD0);
  EXPECT_EQ(p.codes, expected);
  ASSERT_EQ(p.times.size(), 10u);
  EXPECT_EQ(p.times[1], 505 * kMs) << "the first repeat after 500 ms (and 1 ms on the wire)";
  for (size_t i = 2; i + 1 < p.times.size(); ++i)
    EXPECT_NEAR(static_cast<double>(p.times[i] - p.times[i - 1]), 91.74 * kMs, 5.0 * kMs) << i;
}

TEST(KeyboardTypematic, OnlyTheLastKeyPressedRepeatsAndReleasingItResumesNothing) {
  Poller p;
  p.kb.press(Key::Down, 0);
  p.runUntil(100 * kMs);
  p.kb.press(Key::Up, p.now);
  p.runUntil(800 * kMs);
  p.kb.release(Key::Up, p.now);
  p.runUntil(1500 * kMs);
  p.kb.release(Key::Down, p.now);
  p.runUntil(1600 * kMs);
  // Up repeats from 600 ms; after its release Down, still held, stays quiet.
  EXPECT_EQ(p.codes, (std::vector<uint8_t>{0x50, 0x48, 0x48, 0x48, 0x48, 0xC8, 0xD0}));
}

TEST(KeyboardTypematic, ExtendedKeysRepeatWithTheirPrefix) {
  Poller p;
  p.kb.press(Key::CursorDown, 0);
  p.runUntil(550 * kMs);
  EXPECT_EQ(p.codes, (std::vector<uint8_t>{0xE0, 0x50, 0xE0, 0x50}));
}

TEST(KeyboardFifo, WhatNoLongerFitsIsLostBehindTheOverrunCode) {
  Poller p;
  const Key keys[] = {Key::A, Key::Z, Key::Tab, Key::Space, Key::Esc, Key::F1, Key::Backspace, Key::Enter, Key::Left, Key::Right};
  for (Key k : keys) {  // 20 bytes, nobody reading
    p.kb.press(k, 0);
    p.kb.release(k, 0);
  }
  EXPECT_EQ(p.kb.queued(), Keyboard::kFifoBytes);
  p.runUntil(200 * kMs);
  ASSERT_EQ(p.codes.size(), 16u);
  EXPECT_EQ(p.codes[0], 0x1E);
  EXPECT_EQ(p.codes[1], 0x9E);
  EXPECT_EQ(p.codes[9], 0x81) << "Esc's break";
  EXPECT_EQ(p.codes[14], 0x1C) << "Enter's make, the 15th byte";
  EXPECT_EQ(p.codes[15], keyboard::kOverrun);
}

TEST(KeyboardNames, KeyScriptNamesFindTheirKeys) {
  EXPECT_EQ(keyByName("down"), Key::Down);
  EXPECT_EQ(keyByName("ESCAPE"), Key::Esc);
  EXPECT_EQ(keyByName("Return"), Key::Enter);
  EXPECT_EQ(keyByName("cursorleft"), Key::CursorLeft);
  EXPECT_EQ(keyByName("Downward"), Key::None);
  EXPECT_EQ(scanCodeOf(Key::CursorRight).prefix, 0xE0);
  EXPECT_EQ(scanCodeOf(Key::Right).prefix, 0x00);
}
}  // namespace
