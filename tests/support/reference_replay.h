// An independent reference replay for comparing row sequences: Debian's libopenmpt, used as a
// black box through its public C API where it is installed (QUOVEL_HAVE_LIBOPENMPT).
#pragma once
#include <cstdint>
#include <vector>

struct ReferenceRow {
  unsigned order, pattern, row;  // order as the player's OrderList counts it: markers take no entry
  double seconds;                // from the first row
};

// Whether the reference is there; without it referenceRows gives nothing.
bool haveReferenceReplay();
// The rows the reference plays in the first `seconds` of the module, in order.
std::vector<ReferenceRow> referenceRows(const std::vector<uint8_t>& module, double seconds);
