// --module FILE: what the player will make of the module, said before the run (the run goes on
// whatever it finds, as the program would: a module it cannot load plays nothing).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Prints on stderr what the check of the module found, "quovel: " first; nothing for a module
// the player takes as it is.
void reportModuleForRun(const std::string& path, const std::vector<uint8_t>& module);
