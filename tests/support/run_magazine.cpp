/*
 * Assembles a headless run of the built-in issue from settings to outcome. The settings become a
 * machine configuration, and run() builds the backend first, since the machine is constructed on
 * it, then the machine, and starts the program. The remaining helpers parse key scripts and locate
 * files for the tests.
 */
#include "tests/support/run_magazine.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "magazine/control/startup.h"
#include "magazine/load_image.h"

MachineSettings makeRunSettings(bool withCardEnvironment) {
  MachineSettings s;
  s.config.dosDirectory = QUOVEL_BINARY_DIR;
  s.hostEnvironment = false;
  s.cardInEnvironment = withCardEnvironment;
  return s;
}

MachineConfig makeRunConfig(bool withCardEnvironment) {
  return machineConfigFor({kLoadImage, kLoadImageSize}, nullptr, makeRunSettings(withCardEnvironment));
}

void MagazineRun::run() {
  backend = std::make_unique<HeadlessBackend>(options);
  machine = std::make_unique<Machine>(config, *backend);
  if (beforeRun) beforeRun(*machine);
  Program program{reloadProgramData, startUp, kLoadImage, kLoadImageSize};
  outcome = runProgram(*machine, program);
}

std::vector<KeyEvent> keys(const std::string& script) {
  std::vector<KeyEvent> out;
  std::string error;
  // EXPECT rather than ASSERT, which cannot be used in a function that returns a value; after a
  // failure the caller still gets whatever out holds.
  EXPECT_TRUE(parseKeyScript(script, out, error)) << error;
  return out;
}

std::string sourcePath(const std::string& relative) { return std::string(QUOVEL_SOURCE_DIR) + "/" + relative; }

std::string sharedModulesPath() {
  std::string p = QUOVEL_MODULES_DIR;
  // Looked up at run time, so a folder missing on this computer gives "" and not a build error.
  return std::filesystem::is_directory(p) ? p : "";
}

std::string modulesSkipReason() {
  return std::string("the module folder ") + QUOVEL_MODULES_DIR + " is not there (cmake -DQUOVEL_MODULES_DIR=... names another)";
}
