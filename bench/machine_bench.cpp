// Speed of the headless machine: virtual seconds run per wall second, with the magazine idle on
// its main menu (a frame clock with its raster split in every frame, music on or off), and while
// the reader pages through a text.
// Run: build/quovel_bench [seconds]   (default 120 virtual seconds per case)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "control/startup.h"
#include "data/load_image.h"
#include "platform/headless.h"
#include "platform/machine.h"
#include "platform/rom_font.h"
#include "platform/runner.h"

namespace {
struct Case {
  const char* name;
  bool sound;
  std::string keys;
};

void runCase(const Case& c, double virtualSeconds) {
  MachineConfig mc;
  mc.dosDirectory = QUOVEL_BINARY_DIR;
  mc.environment = buildEnvironment(true, 0x220, false, {});
  if (!c.sound) mc.environment.pop_back();  // no ULTRASND
  static std::array<uint8_t, 4096> font;
  if (romFontFromPageFont(kLoadImage + image::kPageFont, font)) mc.romFont8x16 = font.data();
  HeadlessOptions ho;
  ho.frames = static_cast<uint64_t>(virtualSeconds * 59.94) + 400;
  std::string error;
  if (!parseKeyScript(c.keys, ho.keys, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    std::exit(1);
  }
  HeadlessBackend backend(ho);
  Machine machine(mc, backend);
  Program program{reloadProgramData, startUp, kLoadImage, kLoadImageSize};
  auto t0 = std::chrono::steady_clock::now();
  RunOutcome out = runProgram(machine, program);
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  double virt = static_cast<double>(machine.now()) / kPsPerSecond;
  std::printf("%-34s %8.1f virtual s in %6.3f wall s = %7.0fx real time (%llu frames)%s\n", c.name, virt, wall,
              virt / wall, static_cast<unsigned long long>(machine.framesShown()),
              out.how == RunOutcome::How::Fault ? "  FAULT" : "");
}
}  // namespace

int main(int argc, char** argv) {
  double seconds = argc > 1 ? std::atof(argv[1]) : 120.0;
  if (seconds <= 0) seconds = 120.0;
  std::printf("Headless machine speed (%s virtual seconds per case)\n", argc > 1 ? argv[1] : "120");
  // Enter starts the magazine from the setup screen, Space cuts the opening picture short.
  const std::string in = "30:Enter 140:Space ";
  runCase({"main menu idle, music on", true, in}, seconds);
  runCase({"main menu idle, no sound", false, in}, seconds);
  std::string tour = in + "500:Down 530:Enter ";  // the Advertisements list, first entry
  for (int i = 0; i < 60; ++i) tour += std::to_string(600 + i * 60) + ":Enter " + std::to_string(630 + i * 60) + ":Right ";
  runCase({"paging through texts, music on", true, tour}, seconds);
  return 0;
}
