// The trace of the rows the replay reads (--trace-rows): a header, then a line a row with its
// virtual time in microseconds, to the picosecond (six decimals), its order, pattern and row.
// The program writes it and the tests compare it with their golden file, through these alone.
#pragma once
#include <string>

#include "machine/time.h"

constexpr const char* kRowTraceHeader = "# time_us order pattern row\n";
// One row's line, its newline included: "3683547.180000 0 0 0\n".
std::string rowTraceLine(TimePs at, unsigned order, unsigned pattern, unsigned row);
