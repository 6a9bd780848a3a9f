// Runs the program on a machine from its entry to its return to DOS (or to the end of a headless
// run, or to a fault), and reports how it ended. The program's data is reloaded for every run, so
// one process can run the whole program many times.
#pragma once
#include <cstdint>
#include <string>

#include "machine/machine.h"

struct Program {
  Procedure reloadData = nullptr;  // puts every variable of the program back to its value at load
  Procedure entry = nullptr;       // the program's entry, called once the image is loaded
  const unsigned char* image = nullptr;
  uint32_t imageBytes = 0;
};

struct RunOutcome {
  enum class How { Exited, Ended, Fault } how = How::Exited;
  int exitCode = 0;
  std::string message;  // why the run ended (Ended) or what went wrong (Fault)
};

RunOutcome runProgram(Machine& machine, const Program& program);

// The DOS environment a machine starts with: what its AUTOEXEC.BAT would set (with ULTRASND for
// the card when it is fitted), then the host's variables unless clean, then the given ones; a
// later variable of the same name replaces an earlier one.
std::vector<std::pair<std::string, std::string>> buildEnvironment(
    bool cardPresent, uint16_t cardPort, bool includeHost,
    const std::vector<std::pair<std::string, std::string>>& overrides);
