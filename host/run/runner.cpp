/*
 * Runs a program until an exception ends it and turns that exception into a RunOutcome; exceptions
 * of other types go on to the caller. It also builds the DOS environment as a list, from defaults,
 * host variables and overrides in that order. Names are upper-cased before they are looked up, so
 * a later source replaces an earlier value.
 */
#include "host/run/runner.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "machine/extender.h"

extern char** environ;

RunOutcome runProgram(Machine& machine, const Program& program) {
  MachineBinding bind(machine);
  RunOutcome out;
  try {
    machine.loadProgram(program.image, program.imageBytes);
    if (program.reloadData) program.reloadData();
    program.entry();
    // Reached only when entry returns normally: an end through DOS arrives as ProgramExit.
    out.how = RunOutcome::How::Fault;
    out.message = "the program returned without ending through DOS";
  } catch (const ProgramExit& e) {
    out.how = RunOutcome::How::Exited;
    out.exitCode = e.code;
  } catch (const RunEnded& e) {
    out.how = RunOutcome::How::Ended;
    out.message = e.why;
  } catch (const MachineFault& e) {
    out.how = RunOutcome::How::Fault;
    out.message = e.what();
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> buildEnvironment(
    bool cardPresent, uint16_t cardPort, bool includeHost,
    const std::vector<std::pair<std::string, std::string>>& overrides) {
  std::vector<std::pair<std::string, std::string>> env = {
      {"COMSPEC", "C:\\COMMAND.COM"}, {"PROMPT", "$P$G"}, {"PATH", "C:\\DOS"}};
  if (cardPresent) {
    char v[32];
    // Hexadecimal with no prefix: port 0x220 gives "220,1,1,11,7".
    std::snprintf(v, sizeof v, "%X,1,1,11,7", cardPort);
    env.push_back({"ULTRASND", v});
  }
  // An override named "path" replaces the value of PATH in its place instead of adding a second
  // entry.
  auto put = [&](std::string name, const std::string& value) {
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto it = std::find_if(env.begin(), env.end(), [&](const auto& p) { return p.first == name; });
    if (it != env.end()) it->second = value;
    else env.push_back({name, value});
  };
  if (includeHost && environ) {
    for (char** e = environ; *e; ++e) {
      std::string s = *e;
      size_t eq = s.find('=');
      if (eq == std::string::npos || eq == 0) continue;
      std::string name = s.substr(0, eq);
      // Only the variables a DOS program could have been given: printable ASCII, no spaces in names.
      bool plain = std::all_of(s.begin(), s.end(), [](unsigned char c) { return c >= 0x20 && c < 0x7F; }) &&
                   name.find(' ') == std::string::npos;
      // ULTRASND is not held back, so a host's value replaces the one made from the card.
      if (plain && name != "PATH" && name != "COMSPEC" && name != "PROMPT") put(name, s.substr(eq + 1));
    }
  }
  // These skip the host's filter, so they can replace PATH, COMSPEC and PROMPT too.
  for (const auto& [name, value] : overrides) put(name, value);
  return env;
}
