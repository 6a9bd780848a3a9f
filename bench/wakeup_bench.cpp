// What waking up costs on this host, with no work at all: the paced window's two sleeping threads
// alone. One thread sleeps to a grid of FRAME_HZ (the pacing's sleeps, 60 a second in the magazine,
// 70 in text mode); another sleeps AUDIO_HZ times a second, as SDL's audio thread sleeps once per
// device buffer (50 a second for 20 ms, 100 for 10 ms). The process's CPU time over the run, as a
// share of one core, is the floor under what the paced window can cost here; the rest of its
// figure is the frames' own work.
// Run: build/quovel_wakeup_bench [SECONDS [FRAME_HZ AUDIO_HZ]]   (default 10 s for each of six pairs
// of rates; with a pair, only that one, its figure alone on the line: bench/window_bench.sh runs it
// beside each paced run)
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {
double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The share of a core the sleeps alone cost, in per cent.
double floorOf(int frameHz, int audioHz, double seconds) {
  using Clock = std::chrono::steady_clock;
  std::atomic<bool> stop{false};
  double before = cpuSeconds();
  Clock::time_point start = Clock::now(), end = start + std::chrono::duration_cast<Clock::duration>(
                                                               std::chrono::duration<double>(seconds));
  std::thread audio([&] {
    while (audioHz > 0 && !stop.load()) std::this_thread::sleep_for(std::chrono::microseconds(1'000'000 / audioHz));
  });
  Clock::time_point next = start;
  if (frameHz > 0) {
    for (int k = 1; next < end; ++k) {
      next = start + std::chrono::microseconds(static_cast<int64_t>(k) * 1'000'000 / frameHz);
      std::this_thread::sleep_until(next);
    }
  } else {
    std::this_thread::sleep_until(end);
  }
  stop = true;
  audio.join();
  double wall = std::chrono::duration<double>(Clock::now() - start).count();
  return 100 * (cpuSeconds() - before) / wall;
}
}  // namespace

int main(int argc, char** argv) {
  double seconds = argc > 1 ? std::atof(argv[1]) : 10;
  int frameHz = argc > 3 ? std::atoi(argv[2]) : -1, audioHz = argc > 3 ? std::atoi(argv[3]) : -1;
  bool onePair = argc == 4 && frameHz >= 0 && frameHz <= 1000 && audioHz >= 0 && audioHz <= 1000;
  if (!(seconds >= 1 && seconds <= 600) || (argc > 2 && !onePair)) {
    std::fprintf(stderr, "usage: quovel_wakeup_bench [SECONDS [FRAME_HZ AUDIO_HZ]]   (1 to 600 s, 0 to 1000 a second)\n");
    return 2;
  }
  if (onePair) {
    std::printf("%.3f\n", floorOf(frameHz, audioHz, seconds));
    return 0;
  }
  std::printf("The paced window's sleeps alone, %.0f s each, host CPU as a share of one core:\n", seconds);
  const int cases[][2] = {{60, 0}, {0, 50}, {0, 100}, {60, 50}, {60, 100}, {70, 50}};
  for (const auto& c : cases) {
    double share = floorOf(c[0], c[1], seconds);
    std::printf("  pacing %2d a second, audio thread %3d a second: %.3f %%\n", c[0], c[1], share);
  }
  return 0;
}
