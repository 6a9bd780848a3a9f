// A soak of the whole program: a reader who presses, holds and releases keys at random (seeded,
// so a soak can be repeated exactly) for hours of virtual time, restarting the program whenever it
// ends. Every frame of the magazine must have its split on its line; at every rest state (no key
// for three seconds) the view's invariants must hold.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct SoakReport {
  double virtualHours = 0;
  uint64_t runs = 0;          // times the program was started
  uint64_t keyEvents = 0;     // presses and releases
  uint64_t framesChecked = 0; // magazine frames whose split was checked
  uint64_t restChecks = 0;    // rest states whose invariants were checked
  uint64_t faults = 0;        // machine faults, missed splits and broken invariants
  std::vector<std::string> problems;  // the first few, described
};

SoakReport runSoak(double virtualHours, uint64_t seed, bool sound, const std::string& dosDirectory);
