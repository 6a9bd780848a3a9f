// Runs the whole program headless, from its entry to its exit or to a frame count, with a key
// script, and keeps what the tests look at: frames (with pixels where asked), the console, the
// machine as it was left.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/headless/headless.h"
#include "machine/machine.h"
#include "host/run/machine_setup.h"
#include "host/run/runner.h"

struct MagazineRun {
  MachineConfig config;          // filled with test defaults by makeRunConfig()
  HeadlessOptions options;       // frames, keys, onFrame, wantPixels
  std::unique_ptr<HeadlessBackend> backend;
  std::unique_ptr<Machine> machine;
  RunOutcome outcome;
  std::function<void(Machine&)> beforeRun;  // called on the new machine before the program starts
  // Runs the program on a new machine. Its variables (viewState, frameClock, ...) can be read
  // after it returns; the machine stays for inspection.
  void run();
  // Binds the machine of the last run again, for reading devices through the front ends.
  std::unique_ptr<MachineBinding> bind() { return std::make_unique<MachineBinding>(*machine); }
};

// Keys that take a run from the setup screen into the magazine: Enter on "Start the mag", Space
// to cut the opening picture short. The main menu is up (faded in) by frame kMainMenuUpBy.
constexpr const char* kKeysIntoMagazine = "30:Enter 140:Space";
constexpr uint64_t kMainMenuUpBy = 330;

// The settings of a test's run: the build folder as DOS's directory (it holds quovel#1.exe), a
// clean environment with ULTRASND for the card at 220h (or none, the card still fitted).
MachineSettings makeRunSettings(bool withCardEnvironment = true);
// The machine for them and the built-in issue: its font in the video BIOS, and the program file
// DOS reads from the build folder.
MachineConfig makeRunConfig(bool withCardEnvironment = true);
// Keys as a script, failing the test on a bad script.
std::vector<KeyEvent> keys(const std::string& script);
// The path of a file in the source tree or the shared folder.
std::string sourcePath(const std::string& relative);
// The folder of real modules the module tests play: QUOVEL_MODULES_DIR as CMake was given it
// (../shared/modules beside the source by default); "" when it is not there.
std::string sharedModulesPath();
// Why a module test is skipped when that folder is not there, naming it and the variable.
std::string modulesSkipReason();
