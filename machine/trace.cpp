/*
 * Stamps reported rows with the machine's virtual time for one shared sink.
 */
#include "machine/trace.h"

#include "machine/machine.h"

namespace trace {
namespace {
RowSink gRowSink;
}
void row(unsigned orderIndex, unsigned pattern, unsigned r) {
  // With an empty sink, currentMachine() is not called either.
  if (gRowSink) gRowSink(currentMachine().now(), orderIndex, pattern, r);
}
void setRowSink(RowSink sink) { gRowSink = std::move(sink); }
}  // namespace trace
