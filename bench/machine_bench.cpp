// Speed of the headless machine: virtual seconds run per wall second, with the magazine idle on
// its main menu (a frame clock with its raster split in every frame, music on or off), and while
// the reader pages through a text.
// Run: build/quovel_bench [seconds]   (default 120 virtual seconds per case)
//      build/quovel_bench soak HOURS SEED   (a seeded soak with random keys, with and without sound)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "control/startup.h"
#include "data/load_image.h"
#include "host/headless.h"
#include "machine/machine.h"
#include "machine/rom_font.h"
#include "host/runner.h"
#include "tests/support/soak.h"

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

int soak(double hours, uint64_t seed) {
  int faults = 0;
  for (bool sound : {true, false}) {
    auto t0 = std::chrono::steady_clock::now();
    SoakReport r = runSoak(hours, seed, sound, QUOVEL_BINARY_DIR);
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("soak %s sound, seed %llu: %.2f virtual hours in %.0f s, %llu runs, %llu key events, %llu frames with "
                "their split checked, %llu rest states checked, %llu faults\n",
                sound ? "with" : "without", static_cast<unsigned long long>(seed), r.virtualHours, wall,
                static_cast<unsigned long long>(r.runs), static_cast<unsigned long long>(r.keyEvents),
                static_cast<unsigned long long>(r.framesChecked), static_cast<unsigned long long>(r.restChecks),
                static_cast<unsigned long long>(r.faults));
    for (const auto& p : r.problems) std::printf("  %s\n", p.c_str());
    faults += static_cast<int>(r.faults);
  }
  return faults ? 1 : 0;
}

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "soak") {
    double hours = argc > 2 ? std::atof(argv[2]) : 1.0;
    uint64_t seed = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1;
    return soak(hours > 0 ? hours : 1.0, seed);
  }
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
