/*
 * Keeps one deadline per slot and caches the earliest in next_, which is recomputed after every
 * deadline change.
 */
#include "machine/scheduler.h"

void Scheduler::setHandler(EventSlot slot, Handler handler) { entries_[index(slot)].handler = std::move(handler); }

void Scheduler::schedule(EventSlot slot, TimePs deadline) {
  Entry& e = entries_[index(slot)];
  e.deadline = deadline;
  // Re-arming takes a new number, so the slot queues behind equal deadlines already set.
  e.order = nextOrder_++;
  recompute();
}

void Scheduler::cancel(EventSlot slot) {
  entries_[index(slot)].deadline = kNever;
  recompute();
}

void Scheduler::recompute() {
  next_ = kNever;
  for (const Entry& e : entries_)
    if (e.deadline < next_) next_ = e.deadline;
}

void Scheduler::runDue(TimePs now) {
  while (next_ <= now) {
    Entry* best = nullptr;
    for (Entry& e : entries_)
      if (e.deadline <= now && (!best || e.deadline < best->deadline ||
                                (e.deadline == best->deadline && e.order < best->order)))
        best = &e;
    if (!best) break;
    TimePs due = best->deadline;
    // Disarmed before the call so that the handler can re-arm its own slot; a new deadline not
    // after now runs in this same loop.
    best->deadline = kNever;
    recompute();
    if (best->handler) best->handler(due);
  }
}
