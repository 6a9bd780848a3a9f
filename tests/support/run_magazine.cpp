#include "tests/support/run_magazine.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>

#include "magazine/control/startup.h"
#include "magazine/load_image.h"
#include "machine/rom_font.h"

MachineConfig makeRunConfig(bool withCardEnvironment) {
  MachineConfig c;
  c.dosDirectory = QUOVEL_BINARY_DIR;
  c.environment = buildEnvironment(true, 0x220, false, {});
  if (!withCardEnvironment)
    c.environment.erase(std::remove_if(c.environment.begin(), c.environment.end(),
                                       [](const auto& p) { return p.first == "ULTRASND"; }),
                        c.environment.end());
  static std::array<uint8_t, 4096> font;
  static bool haveFont = romFontFromPageFont(kLoadImage + image::kPageFont, font);
  if (haveFont) c.romFont8x16 = font.data();
  return c;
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
  EXPECT_TRUE(parseKeyScript(script, out, error)) << error;
  return out;
}

std::string sourcePath(const std::string& relative) { return std::string(QUOVEL_SOURCE_DIR) + "/" + relative; }

std::string sharedModulesPath() {
  std::string p = QUOVEL_MODULES_DIR;
  return std::filesystem::is_directory(p) ? p : "";
}

std::string modulesSkipReason() {
  return std::string("the module folder ") + QUOVEL_MODULES_DIR + " is not there (cmake -DQUOVEL_MODULES_DIR=... names another)";
}
