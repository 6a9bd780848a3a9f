// The machine's event queue: the few things that must happen at a given virtual time whether or
// not the program touches the machine then (a timer edge raising an IRQ, the card's timer, a key
// arriving, the end of a frame, the end of a headless run). One slot per source; a slot holds at
// most one deadline. Ties are ordered by the order in which the deadlines were set.
#pragma once
#include <array>
#include <cstdint>
#include <functional>

#include "machine/time.h"

enum class EventSlot : uint8_t { Pit, CardTimer, CardLine, Keyboard, Vga, RunEnd, Count };

class Scheduler {
 public:
  using Handler = std::function<void(TimePs deadline)>;

  void setHandler(EventSlot slot, Handler handler);
  // Arm (or re-arm) a slot. A periodic source re-arms from its previous deadline in its handler.
  void schedule(EventSlot slot, TimePs deadline);
  void cancel(EventSlot slot);
  bool armed(EventSlot slot) const { return deadlines_[index(slot)] != kNever; }
  TimePs deadline(EventSlot slot) const { return deadlines_[index(slot)]; }
  TimePs nextDeadline() const { return next_; }
  // Runs every handler whose deadline is at or before now, earliest first.
  void runDue(TimePs now);

 private:
  static constexpr size_t kSlots = static_cast<size_t>(EventSlot::Count);
  static constexpr size_t index(EventSlot s) { return static_cast<size_t>(s); }
  void recompute();
  // Per slot, the deadlines side by side (the earliest is looked for at every change).
  std::array<TimePs, kSlots> deadlines_ = [] {
    std::array<TimePs, kSlots> a{};
    a.fill(kNever);
    return a;
  }();
  std::array<uint64_t, kSlots> orders_{};
  std::array<Handler, kSlots> handlers_{};
  uint64_t nextOrder_ = 0;
  TimePs next_ = kNever;
};
