#!/usr/bin/env bash
# The longplay as a user makes it: the whole tour (6 s a screen, about 19.6 minutes of virtual
# time) written as the lossless .mkv and as the .mp4 at the default scale 2, each timed from the
# program's start to its exit on all the machine's cores; for each the file's size, the wall time,
# the speed against real time and the frames of the run. Then the start-up without the video: spawn to the first frame of a headless run
# (--frames 1), the median of 20, with the number of shared libraries the program links.
# Usage: bench/video_bench.sh [BUILD_DIR] [TOUR_SECONDS]   (default build, 6 s a screen)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seconds=${2:-6}
cmake --build "$build" --target quovel quovel_video > /dev/null
program=$(realpath "$build/quovel")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
now() { date +%s.%N; }

echo "video_bench: $(nproc) cores, the tour at $seconds s a screen"
for ending in mkv mp4; do
  start=$(now)
  "$program" --headless --tour --tour-seconds "$seconds" --video "$tmp/tour.$ending" > /dev/null 2> "$tmp/progress.txt"
  end=$(now)
  bytes=$(stat -c %s "$tmp/tour.$ending")
  # The last progress line: "video: M:SS.s of about ... virtual, N frames, ..."
  line=$(tr '\r' '\n' < "$tmp/progress.txt" | grep '^video:' | tail -1)
  virtual=$(sed -E 's/^video: ([0-9]+):([0-9.]+).*/\1 \2/' <<<"$line" | awk '{print $1 * 60 + $2}')
  frames=$(sed -E 's/.* ([0-9]+) frames.*/\1/' <<<"$line")
  awk -v e="$ending" -v b="$bytes" -v s="$start" -v t="$end" -v v="$virtual" -v f="$frames" 'BEGIN {
    w = t - s
    printf "  .%s: %.1f MB for %.1f min of virtual time (%.2f MB a minute), %.1f s wall, %.1fx real time, %d frames of the run\n",
           e, b / 1e6, v / 60, b / 1e6 / (v / 60), w, v / w, f }'
done

libraries=$(ldd "$program" | wc -l)
for i in $(seq 20); do
  start=$(now)
  "$program" --headless --frames 1 > /dev/null 2>&1
  end=$(now)
  awk -v s="$start" -v t="$end" 'BEGIN { printf "%.4f\n", t - s }'
done | sort -n | awk -v l="$libraries" '{ a[NR] = $1 } END {
  printf "  spawn to the first frame (headless, --frames 1): median %.1f ms (range %.1f-%.1f), %d shared libraries linked\n",
         1000 * (a[10] + a[11]) / 2, 1000 * a[1], 1000 * a[NR], l }'
