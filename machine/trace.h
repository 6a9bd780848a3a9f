// The machine's trace facility, the emulator's equivalent of a debug port: the program may report
// events (a row read by the replay) and the runner writes them, with the virtual time, to a file.
// Reporting costs no virtual time, so a traced run is the same run as an untraced one.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace trace {
// The replay read a row: order index, pattern, row.
void row(unsigned orderIndex, unsigned pattern, unsigned row);
// For the runner: where rows go (empty function = nowhere).
using RowSink = std::function<void(int64_t timePs, unsigned orderIndex, unsigned pattern, unsigned row)>;
void setRowSink(RowSink sink);
}  // namespace trace
