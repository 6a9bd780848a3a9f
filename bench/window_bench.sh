#!/usr/bin/env bash
# Measures the window backend on scripted, paced runs of the magazine: frames shown on time,
# dropped and doubled (counts), the audio queue, and the host CPU per virtual second, for the whole
# run and for its steady state (from the 300th frame on), with SDL's dummy video driver:
#   setup screen idle (text mode), main menu idle with music, paging every second with music.
# Then the whole life of a real X11 window under Xvfb (no GPU), the main menu idle: the process's
# CPU time from start to exit per second of its life, and its peak resident memory.
# Beside each paced run, build/quovel_wakeup_bench runs the two threads' sleeps alone for as long: the
# floor on this host under that run's figure, which a virtual machine's wake-ups can put near the
# whole of it. For the idle cases the still picture's (SDL's audio thread 50 times a second, waking
# the machine every second time); for paging the frame pacing's (60 sleeps a second and the audio
# thread's 50), though a third of its frames or more are still too.
# Sound goes to SDL's dummy audio device, whose clock is not a sound card's: expect the queue to be
# trimmed there.
# Usage: bench/window_bench.sh [BUILD_DIR] [SECONDS] [RUNS]   (default 20 s per run, 1 run a case)
# With RUNS > 1 each case runs that many times in turn and a summary follows each: the median and
# the range of the whole-run and steady-state figures, and the frame counts added up over the runs.
# QUOVEL_PROGRAM=path measures that program instead of BUILD_DIR's (with BUILD_DIR's files).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seconds=${2:-20}
runs=${3:-1}
frames=$((seconds * 60))
if [ -n "${QUOVEL_PROGRAM:-}" ]; then
  program=$(realpath "$QUOVEL_PROGRAM")
else
  cmake --build "$build" --target quovel > /dev/null 2>&1
  program=$(realpath "$build/quovel")
fi
cmake --build "$build" --target quovel_wakeup_bench > /dev/null 2>&1 || true
wakeups=$(realpath "$build/quovel_wakeup_bench" 2> /dev/null || true)
limit=$((seconds * 2 + 30))  # the run is paced to the wall clock

into="30:Enter 140:Space"
paging="$into 500:Down 530:Enter 600:Enter"
cycle=(Right Left Down Up)
i=0
for ((f = 660; f < frames; f += 60)); do
  paging+=" $f:${cycle[$((i % 4))]}"
  i=$((i + 1))
done

# Median and range of the numbers on stdin: "M (LOW-HIGH)".
spread() {
  sort -g | awk '{ v[NR] = $1 } END {
    if (NR == 0) { print "-"; exit }
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%.2f (%.2f-%.2f)", m, v[1], v[NR] }'
}

# Summary of the window reports on stdin.
summary() {
  local reports
  reports=$(cat)
  local whole steady counts
  whole=$(sed -nE 's/.* = ([0-9.]+) % of a core over the whole run.*/\1/p' <<< "$reports" | spread)
  steady=$(sed -nE 's/.*, ([0-9.]+) % from frame [0-9]+ on.*/\1/p' <<< "$reports" | spread)
  local floor above
  floor=$(sed -nE 's/.*; the sleeps alone ([0-9.]+) %.*/\1/p' <<< "$reports" | spread)
  above=$(sed -nE 's/.*, ([0-9.]+) % from frame [0-9]+ on.*; the sleeps alone ([0-9.]+) %.*/\1 \2/p' <<< "$reports" |
    awk '{ print $1 - $2 }' | spread)
  counts=$(sed -nE 's/.*: ([0-9]+) shown on time, ([0-9]+) dropped, ([0-9]+) doubled.*/\1 \2 \3/p' <<< "$reports" |
    awk '{ s += $1; d += $2; x += $3 } END { printf "%d / %d / %d", s, d, x }')
  echo "  $runs runs: % of a core, whole run $whole, steady state $steady; shown on time / dropped / doubled $counts"
  [ "$floor" != "-" ] && echo "  the sleeps alone $floor; the steady state above them $above"
  return 0
}

window() {  # CASE KEYS FLOOR: paced runs with the dummy video driver, each with the floor under it (FLOOR:
  # the wake-up bench's FRAME_HZ AUDIO_HZ [EVERY])
  local report keys=() all=""
  [ -n "$2" ] && keys=(--keys "$2")
  for ((r = 0; r < runs; r++)); do
    report=$(QUOVEL_WINDOW_STATS=1 SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout -s INT "$limit" \
      "$program" --dir "$build" --frames "$frames" "${keys[@]}" 2>&1 > /dev/null | grep '^window:' ||
      echo "window: no report")
    if [ -n "$wakeups" ] && [ -x "$wakeups" ]; then
      local floor=($3)
      report+="; the sleeps alone $("$wakeups" "$seconds" "${floor[@]}") % (${4:-${floor[0]} + ${floor[1]} a second})"
    fi
    printf '%-34s %s\n' "$1" "${report#window: }"
    all+="$report"$'\n'
  done
  if [ "$runs" -gt 1 ]; then summary <<< "$all"; fi
}

echo "Dummy video driver, $frames frames a run:"
still="the device's 50, every second one waking the machine"
window "setup screen idle:" "" "0 50 2" "$still"
window "main menu idle, music on:" "$into" "0 50 2" "$still"
window "paging every second, music on:" "$paging" "60 50"

echo "X11 window under Xvfb, main menu idle, the whole life of the process:"
if command -v xvfb-run > /dev/null && [ -x /usr/bin/time ]; then
  lives=""
  for ((r = 0; r < runs; r++)); do
    out=$(mktemp)
    QUOVEL_WINDOW_STATS=1 SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1600x1200x24" \
      /usr/bin/time -f 'time: %e s wall, %U s user, %S s system, %M KB peak resident' -o "$out" \
      timeout -s INT "$limit" "$program" --dir "$build" --frames "$frames" --keys "$into" 2>&1 > /dev/null |
      grep '^window:' | sed 's/^window: /  /' || true
    read -r wall user sys rss < <(awk '/^time:/ {print $2, $5, $8, $11}' "$out")
    rm -f "$out"
    life=$(awk -v w="$wall" -v u="$user" -v s="$sys" -v r="$rss" 'BEGIN {
      printf "%.2f %.0f %.2f %.2f", 100 * (u + s) / w, r / 1024, w, u + s }')
    read -r share mb wallS cpuS <<< "$life"
    echo "  whole life: $wallS s wall, $cpuS s CPU = $share % of a core, $mb MB peak resident"
    lives+="$share $mb"$'\n'
  done
  if [ "$runs" -gt 1 ]; then
    echo "  $runs runs: whole life $(awk 'NF {print $1}' <<< "$lives" | spread) % of a core," \
      "peak resident $(awk 'NF {print $2}' <<< "$lives" | spread) MB"
  fi
else
  echo "  needs xvfb-run and /usr/bin/time (apt-get install xvfb time)"
fi
