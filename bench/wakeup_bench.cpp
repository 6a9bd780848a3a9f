// What waking up costs on this host, with no work at all: the paced window's two sleeping threads
// alone. One thread sleeps to a grid of FRAME_HZ (the pacing's sleeps, 60 a second in the magazine,
// 70 in text mode); another sleeps AUDIO_HZ times a second, as SDL's audio thread sleeps once per
// device buffer (50 a second for 20 ms, 100 for 10 ms). The process's CPU time over the run, as a
// share of one core, is the floor under what the paced window can cost here; the rest of its
// figure is the frames' own work.
// With EVERY > 0 the first thread does not sleep on its own: it waits for the second, which wakes it
// after every EVERY-th of its sleeps, as the window's still picture waits for the sound device (a
// wake-up every two device buffers: AUDIO_HZ 50, EVERY 2; FRAME_HZ is then ignored).
// Run: build/quovel_wakeup_bench [SECONDS [FRAME_HZ AUDIO_HZ [EVERY]]]   (default 10 s for each of
// seven cases; with rates given, only that one, its figure alone on the line: bench/window_bench.sh
// runs it beside each paced run)
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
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
double floorOf(int frameHz, int audioHz, int every, double seconds) {
  using Clock = std::chrono::steady_clock;
  std::atomic<bool> stop{false};
  std::mutex m;
  std::condition_variable woken;
  uint64_t posts = 0;
  double before = cpuSeconds();
  Clock::time_point start = Clock::now(), end = start + std::chrono::duration_cast<Clock::duration>(
                                                               std::chrono::duration<double>(seconds));
  std::thread audio([&] {
    for (int n = 1; audioHz > 0 && !stop.load(); ++n) {
      std::this_thread::sleep_for(std::chrono::microseconds(1'000'000 / audioHz));
      if (every > 0 && n % every == 0) {
        std::lock_guard<std::mutex> lock(m);
        ++posts;
        woken.notify_one();
      }
    }
  });
  if (every > 0 && audioHz > 0) {
    uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(m);
    while (Clock::now() < end) {
      woken.wait_until(lock, end, [&] { return posts != seen; });
      seen = posts;
    }
  } else if (frameHz > 0) {
    Clock::time_point next = start;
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
  int every = argc > 4 ? std::atoi(argv[4]) : 0;
  bool one = (argc == 4 || argc == 5) && frameHz >= 0 && frameHz <= 1000 && audioHz >= 0 && audioHz <= 1000 &&
             every >= 0 && every <= 100;
  if (!(seconds >= 1 && seconds <= 600) || (argc > 2 && !one)) {
    std::fprintf(stderr,
                 "usage: quovel_wakeup_bench [SECONDS [FRAME_HZ AUDIO_HZ [EVERY]]]   (1 to 600 s, 0 to 1000 a second)\n");
    return 2;
  }
  if (one) {
    std::printf("%.3f\n", floorOf(frameHz, audioHz, every, seconds));
    return 0;
  }
  std::printf("The paced window's sleeps alone, %.0f s each, host CPU as a share of one core:\n", seconds);
  const int cases[][2] = {{60, 0}, {0, 50}, {0, 100}, {60, 50}, {60, 100}, {70, 50}};
  for (const auto& c : cases) {
    double share = floorOf(c[0], c[1], 0, seconds);
    std::printf("  pacing %2d a second, audio thread %3d a second: %.3f %%\n", c[0], c[1], share);
  }
  std::printf("  still picture: audio thread 50 a second, waking the pacing every second time: %.3f %%\n",
              floorOf(0, 50, 2, seconds));
  return 0;
}
