// A machine for device tests: a headless backend, the machine bound as the current one, and no
// program loaded. Tests drive it through cpu::, extender:: and the devices directly.
#pragma once
#include <memory>

#include "host/headless/headless.h"
#include "machine/machine.h"

struct BareMachine {
  explicit BareMachine(MachineConfig config = {}, HeadlessOptions options = {})
      : backend(std::move(options)), machine(config, backend), bind(machine) {}
  // Runs the machine idle (interrupts as they stand) until virtual time reaches t.
  void runUntil(TimePs t) {
    while (machine.now() < t) machine.spend(std::min<TimePs>(t - machine.now(), 10 * kPsPerUs));
  }
  HeadlessBackend backend;
  Machine machine;
  MachineBinding bind;
};
