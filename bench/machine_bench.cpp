// Speed of the headless machine: virtual seconds run per second of host CPU for a few scripted runs of the
// whole program, and a fingerprint of what those runs show and play (to compare two builds).
// Run: build/quovel_bench [seconds]   (default 120 virtual seconds of each case after its start)
//      build/quovel_bench fingerprint [frames]   (hashes of every frame's pixels, cells, split and
//                                                  virtual times, and of the card's output)
//      build/quovel_bench polls   (the machine's cost per pass of the frame clock's polling loops)
//      build/quovel_bench soak HOURS SEED   (a seeded soak with random keys, with and without sound)
//
// Each case prints two figures: the whole run (from the machine's switch-on, setup screen and
// opening picture included) and the steady state (from the frame where the case's own activity
// begins to the end).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include "magazine/control/startup.h"
#include "magazine/load_image.h"
#include "host/headless/headless.h"
#include "machine/bus_timing.h"
#include "machine/cpu.h"
#include "machine/machine.h"
#include "host/run/runner.h"
#include "tests/support/run_magazine.h"
#include "tests/support/soak.h"

namespace {
// Host time is the running thread's CPU time: on a build machine shared with other work, wall time
// would measure the others too.
struct Clock {
  using duration = std::chrono::nanoseconds;
  using rep = duration::rep;
  using period = duration::period;
  using time_point = std::chrono::time_point<Clock>;
  static constexpr bool is_steady = true;
  static time_point now() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return time_point(duration(static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec));
  }
};

// Enter starts the magazine from the setup screen, Space cuts the opening picture short; the main
// menu is up by frame 400.
const char* const kIntoMagazine = "30:Enter 140:Space ";
constexpr uint64_t kMenuUp = 400;

struct Case {
  const char* name;
  bool sound;
  std::string keys;
  uint64_t steadyFrom;  // the frame at which the steady state begins
};

// Paging all the way through: the first entry of the Advertisements list opened, then for the whole
// run one change every second, in turn a page turn forward, one back, the next entry, the one before.
std::string pagingKeys(uint64_t frames) {
  std::string k = std::string(kIntoMagazine) + "500:Down 530:Enter 600:Enter ";
  const char* cycle[] = {"Right", "Left", "Down", "Up"};
  int i = 0;
  for (uint64_t f = 660; f < frames; f += 60, ++i) k += std::to_string(f) + ":" + cycle[i % 4] + " ";
  return k;
}

std::vector<Case> cases(uint64_t frames) {
  return {
      {"setup screen idle (text mode), music on", true, "", 30},
      {"main menu idle, music on", true, kIntoMagazine, kMenuUp},
      {"main menu idle, no sound", false, kIntoMagazine, kMenuUp},
      {"paging all the way through, music on", true, pagingKeys(frames), 660},
  };
}

uint64_t fnv(uint64_t h, const void* data, size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
  return h;
}

struct Fingerprint {
  uint64_t pixels = 0xcbf29ce484222325ull, cells = pixels, lines = pixels, times = pixels, audio = pixels;
};

struct Result {
  double virtualSeconds = 0, wallSeconds = 0;
  double steadyVirtual = 0, steadyWall = 0;
  uint64_t frames = 0;
  bool fault = false;
  std::string message;
};

Result runCase(const Case& c, uint64_t frames, Fingerprint* fp, const std::string& wavPath) {
  MachineConfig mc = makeRunConfig(c.sound);  // without sound: the card fitted, no ULTRASND
  HeadlessOptions ho;
  ho.frames = frames;
  ho.wavPath = wavPath;
  std::string error;
  if (!parseKeyScript(c.keys, ho.keys, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    std::exit(1);
  }
  Clock::time_point steadyWall;
  TimePs steadyAt = 0;
  Machine* machine = nullptr;
  ho.onFrame = [&](const FrameImage& f, TimePs at) {
    if (f.number == c.steadyFrom) {
      steadyWall = Clock::now();
      steadyAt = at;
    }
    if (!fp) return;
    TimePs t[2] = {at, machine->now()};
    fp->times = fnv(fp->times, t, sizeof t);
    fp->lines = fnv(fp->lines, f.lineStart.data(), f.lineStart.size() * sizeof(uint32_t));
    if (f.hasPixels) fp->pixels = fnv(fp->pixels, f.rgb.data(), f.rgb.size() * sizeof(uint32_t));
    if (f.text) fp->cells = fnv(fp->cells, f.cells.data(), sizeof f.cells);
  };
  if (fp) ho.wantPixels = [](uint64_t) { return true; };
  HeadlessBackend backend(ho);
  Machine m(mc, backend);
  machine = &m;
  Program program{reloadProgramData, startUp, kLoadImage, kLoadImageSize};
  auto t0 = Clock::now();
  RunOutcome out = runProgram(m, program);
  auto t1 = Clock::now();
  backend.finish(error);
  Result r;
  r.virtualSeconds = static_cast<double>(m.now()) / kPsPerSecond;
  r.wallSeconds = std::chrono::duration<double>(t1 - t0).count();
  r.steadyVirtual = static_cast<double>(m.now() - steadyAt) / kPsPerSecond;
  r.steadyWall = std::chrono::duration<double>(t1 - steadyWall).count();
  r.frames = m.framesShown();
  r.fault = out.how == RunOutcome::How::Fault;
  r.message = out.message;
  return r;
}

int speed(double seconds) {
  uint64_t frames = static_cast<uint64_t>(seconds * 59.94) + kMenuUp;  // 12h shows 59.94 frames a second
  std::printf("Headless machine speed on one core: each case runs %llu frames (%.0f virtual s after the menu is up)\n",
              static_cast<unsigned long long>(frames), seconds);
  for (const Case& c : cases(frames)) {
    Result r = runCase(c, frames, nullptr, "");
    std::printf("%-42s whole run %7.1f virtual s in %6.3f CPU s = %6.0fx real time; steady state from frame %llu: "
                "%6.0fx%s\n",
                c.name, r.virtualSeconds, r.wallSeconds, r.virtualSeconds / r.wallSeconds,
                static_cast<unsigned long long>(c.steadyFrom), r.steadyVirtual / r.steadyWall,
                r.fault ? ("  FAULT: " + r.message).c_str() : "");
  }
  return 0;
}

// The machine's own cost of the two polling loops the frame clock spends most of a frame in: the
// timer latched and read (three port accesses), and Input Status 1 read until its retrace bit
// changes, per pass of the loop on a bare machine (no program, interrupts off); and both loops as
// the frame clock writes them, which the machine answers whole.
int polls() {
  HeadlessBackend backend(HeadlessOptions{});
  MachineConfig mc;
  Machine m(mc, backend);
  MachineBinding bind(m);
  m.vga().setMode(0x12, m.now());
  constexpr int kPasses = 20'000'000;
  volatile int sink = 0;
  auto t0 = Clock::now();
  for (int i = 0; i < kPasses; ++i) {
    cpu::out8(0x43, 0x00);
    uint8_t lo = cpu::in8(0x40);
    uint8_t hi = cpu::in8(0x40);
    sink = sink + lo + hi;
  }
  double timerNs = std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / kPasses;
  // The same passes as the frame clock's split wait makes them, a loop the machine answers whole
  // between events (here the timer's own edge, every 55 ms).
  int made = 0;
  t0 = Clock::now();
  cpu::pollTimer([&made](uint16_t count) { return ++made >= kPasses && count != 0; });
  double wholeNs = std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / made;
  // And a reading (minus the count) against a bound, walked with the test compiled in, and as
  // the frame clock gives it, a range of counts, whose ending pass is computed: two waits per
  // half period of the timer (for the readings 30,000 to 32,767, then -2,000 to -2), some 4,000
  // passes each.
  constexpr int kWaits = 2000;
  auto perPass = [&m](auto high, auto low) {
    TimePs before = m.now();
    auto t = Clock::now();
    for (int i = 0; i < kWaits; ++i) {
      cpu::pollTimer(high);
      cpu::pollTimer(low);
    }
    double waited = std::chrono::duration<double, std::nano>(Clock::now() - t).count();
    return waited / (static_cast<double>(m.now() - before) / (3 * bus::kIsaPortPs));
  };
  auto readingOf = [](uint16_t count) { return static_cast<int16_t>(-static_cast<int16_t>(count)); };
  double boundNs = perPass([readingOf](uint16_t count) { return readingOf(count) >= 30000; },
                           [readingOf](uint16_t count) { return readingOf(count) >= -2000 && readingOf(count) < 0; });
  double rangeNs = perPass(TimerCountRange{0x8001, static_cast<uint16_t>(-30000)}, TimerCountRange{1, 2000});
  // Retrace waits as the frame clock makes them (cpu::pollPort), and as plain loops of reads.
  auto retraceWaits = [&m](bool asLoops) {
    auto t = Clock::now();
    TimePs end = m.now() + 20 * kPsPerSecond;
    while (m.now() < end) {
      if (asLoops) {
        cpu::pollPort(0x3DA, 0x08, 0x00);
        cpu::pollPort(0x3DA, 0x08, 0x08);
      } else {
        while (cpu::in8(0x3DA) & 0x08) {
        }
        while (!(cpu::in8(0x3DA) & 0x08)) {
        }
      }
    }
    return std::chrono::duration<double>(Clock::now() - t).count() * 1e6 / 20;
  };
  double loops = retraceWaits(true), reads = retraceWaits(false);
  std::printf("timer latched and read: %.1f ns per pass (%.1f ns per port access)\n", timerNs, timerNs / 3);
  std::printf("timer polled in whole passes (cpu::pollTimer): %.1f ns per pass; with a reading against a bound: %.2f ns; "
              "the same as a range of counts, in closed form: %.3f ns\n",
              wholeNs, boundNs, rangeNs);
  std::printf("retrace waits in 12h: %.1f us per virtual second as polling loops (cpu::pollPort), %.0f us read by read\n",
              loops, reads);
  return 0;
}

int fingerprint(uint64_t frames) {
  std::string wav = (std::filesystem::temp_directory_path() / ("quovel_fingerprint_" + std::to_string(getpid()) + ".wav")).string();
  std::printf("Fingerprints of %llu frames per case (pixels of every frame, text cells, line starts, virtual times, the card's output)\n",
              static_cast<unsigned long long>(frames));
  int faults = 0;
  for (const Case& c : cases(frames)) {
    Fingerprint fp;
    Result r = runCase(c, frames, &fp, wav);
    std::ifstream in(wav, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fp.audio = fnv(fp.audio, bytes.data(), bytes.size());
    std::filesystem::remove(wav);
    std::printf("%-42s frames %llu pixels %016llx cells %016llx lines %016llx times %016llx audio %016llx (%zu bytes)%s\n",
                c.name, static_cast<unsigned long long>(r.frames), static_cast<unsigned long long>(fp.pixels),
                static_cast<unsigned long long>(fp.cells), static_cast<unsigned long long>(fp.lines),
                static_cast<unsigned long long>(fp.times), static_cast<unsigned long long>(fp.audio), bytes.size(),
                r.fault ? ("  FAULT: " + r.message).c_str() : "");
    faults += r.fault;
  }
  return faults ? 1 : 0;
}
}  // namespace

int soak(double hours, uint64_t seed) {
  int faults = 0;
  for (bool sound : {true, false}) {
    auto t0 = Clock::now();
    SoakReport r = runSoak(hours, seed, sound, QUOVEL_BINARY_DIR);
    double wall = std::chrono::duration<double>(Clock::now() - t0).count();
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
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "soak") {
    double hours = argc > 2 ? std::atof(argv[2]) : 1.0;
    uint64_t seed = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1;
    return soak(hours > 0 ? hours : 1.0, seed);
  }
  if (mode == "polls") return polls();
  if (mode == "fingerprint") {
    uint64_t frames = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 3203;
    return fingerprint(frames > kMenuUp ? frames : 3203);
  }
  double seconds = argc > 1 ? std::atof(argv[1]) : 120.0;
  if (seconds <= 0) {
    std::fprintf(stderr, "usage: quovel_bench [SECONDS] | fingerprint [SECONDS] | soak HOURS SEED\n");
    return 2;
  }
  return speed(seconds);
}
