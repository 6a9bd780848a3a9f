// The rows an S3M module plays and when each starts, walked from the format's own documentation
// (as published with the tracker), not from the player: the header's initial speed and tempo, the
// order list and the packed patterns, read only within the file, and the commands that move
// through the song or stretch its rows (A speed, T tempo, B jump, C break, SBx loop, SEx delay).
// It keeps no channel state and plays no sound. Where the format's documentation leaves the song's
// course open (its end, a jump backwards) the walk does what the player does: the order list starts
// again at its first order and plays on. The facts it relies on are in docs/issue-format.md
// ("The S3M module as the format defines it").
#pragma once
#include <cstdint>
#include <vector>

struct WalkedRow {
  unsigned order;   // the order list's position as the player counts it: markers (254) take no number
  unsigned pattern;
  unsigned row;
  double seconds;   // from the first row's start
};

// The rows that start in the first `seconds` of the module, in order; none when it is no S3M
// module or its order list names no pattern.
std::vector<WalkedRow> walkS3mRows(const std::vector<uint8_t>& module, double seconds);
