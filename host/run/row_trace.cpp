/*
 * Splits a time into whole microseconds and a zero-padded picosecond remainder, so 2000005 prints
 * as 2.000005.
 */
#include "host/run/row_trace.h"

#include <cstdio>

std::string rowTraceLine(TimePs at, unsigned order, unsigned pattern, unsigned row) {
  char line[80];
  std::snprintf(line, sizeof line, "%lld.%06lld %u %u %u\n", static_cast<long long>(at / kPsPerUs),
                static_cast<long long>(at % kPsPerUs), order, pattern, row);
  return line;
}
