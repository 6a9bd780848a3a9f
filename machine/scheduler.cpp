/*
 * Caches the earliest slot deadline in next_, so runDue searches the slots only when one is due.
 */
#include "machine/scheduler.h"

void Scheduler::setHandler(EventSlot slot, Handler handler) { handlers_[index(slot)] = std::move(handler); }

void Scheduler::schedule(EventSlot slot, TimePs deadline) {
  deadlines_[index(slot)] = deadline;
  // Re-arming puts the slot behind others with an equal deadline.
  orders_[index(slot)] = nextOrder_++;
  recompute();
}

void Scheduler::cancel(EventSlot slot) {
  deadlines_[index(slot)] = kNever;
  recompute();
}

void Scheduler::recompute() {
  TimePs next = kNever;
  for (TimePs d : deadlines_) next = d < next ? d : next;
  next_ = next;
}

void Scheduler::runDue(TimePs now) {
  while (next_ <= now) {
    size_t best = kSlots;
    for (size_t i = 0; i < kSlots; ++i)
      if (deadlines_[i] <= now && (best == kSlots || deadlines_[i] < deadlines_[best] ||
                                   (deadlines_[i] == deadlines_[best] && orders_[i] < orders_[best])))
        best = i;
    if (best == kSlots) break;
    TimePs due = deadlines_[best];
    // Cleared before the call, so a deadline the handler sets for its own slot survives and, if
    // already due, runs in this loop.
    deadlines_[best] = kNever;
    recompute();
    if (handlers_[best]) handlers_[best](due);
  }
}
