// How a run of the program is set up: the machine's settings as the command line gives them
// (MachineSettings), and machineConfigFor, which makes from them the configuration of the machine
// for one issue: the video BIOS's font from the page font, the program file standing in
// DOS's folder (with another module spliced in for --module), and the DOS environment. The
// program, its web edition, the tests' runs and the benchmarks all make their machines here; what
// only one of them has (the terminal, the row trace file, the page's console) it attaches after.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "machine/machine.h"

struct MachineSettings {
  // The card and its port, the memory limits, the conventional memory, the failing allocation and
  // DOS's folder, as the machine takes them. Its environment, files and font are left to
  // machineConfigFor, which makes them for each run.
  MachineConfig config;
  std::vector<std::pair<std::string, std::string>> env;  // --env NAME=VALUE, over every other variable
  bool hostEnvironment = true;     // the host's variables go to DOS (--clean-env: they do not)
  bool cardInEnvironment = true;   // ULTRASND names a fitted card, as its AUTOEXEC.BAT would (false: nothing does)
  std::optional<std::vector<uint8_t>> module;  // --module's bytes: played in place of the issue's own
};

// The machine's configuration for one run of the issue whose load image is `image`. programFile is
// the program file that stands in DOS's folder ("quovel#1.exe": an issue folder's own, or the
// bytes read from DOS's folder), or null for none (DOS then looks in the folder itself). With a
// module, the program file is its first kModuleOffsetBytes (zeros where it is shorter or absent),
// then the module. The font is kept for the life of the process, so the configuration may outlive
// the image.
MachineConfig machineConfigFor(std::span<const uint8_t> image, const std::vector<uint8_t>* programFile,
                               const MachineSettings& settings);
