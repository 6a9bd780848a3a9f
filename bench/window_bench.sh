#!/usr/bin/env bash
# Measures the window backend on scripted, paced runs of the magazine: frames shown on time,
# dropped and doubled (counts), the audio queue, and the host CPU per virtual second, for the whole
# run and for its steady state (from the 300th frame on), with SDL's dummy video driver:
#   setup screen idle (text mode), main menu idle with music, paging every second with music.
# Then the whole life of a real X11 window under Xvfb (no GPU), the main menu idle: the process's
# CPU time from start to exit per second of its life, and its peak resident memory.
# Sound goes to SDL's dummy audio device, whose clock is not a sound card's: expect the queue to be
# trimmed there. Usage: bench/window_bench.sh [BUILD_DIR] [SECONDS]   (default 20 s per run)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seconds=${2:-20}
frames=$((seconds * 60))
cmake --build "$build" --target quovel > /dev/null 2>&1
program=$(realpath "$build/quovel")
limit=$((seconds * 2 + 30))  # the run is paced to the wall clock

into="30:Enter 140:Space"
paging="$into 500:Down 530:Enter 600:Enter"
cycle=(Right Left Down Up)
i=0
for ((f = 660; f < frames; f += 60)); do
  paging+=" $f:${cycle[$((i % 4))]}"
  i=$((i + 1))
done

window() {  # CASE KEYS: one paced run with the dummy video driver
  local report keys=()
  [ -n "$2" ] && keys=(--keys "$2")
  report=$(QUOVEL_WINDOW_STATS=1 SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout -s INT "$limit" \
    "$program" --dir "$build" --frames "$frames" "${keys[@]}" 2>&1 > /dev/null | grep '^window:' ||
    echo "window: no report")
  printf '%-34s %s\n' "$1" "${report#window: }"
}

echo "Dummy video driver, $frames frames a run:"
window "setup screen idle:" ""
window "main menu idle, music on:" "$into"
window "paging every second, music on:" "$paging"

echo "X11 window under Xvfb, main menu idle, the whole life of the process:"
if command -v xvfb-run > /dev/null && [ -x /usr/bin/time ]; then
  out=$(mktemp)
  QUOVEL_WINDOW_STATS=1 SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1600x1200x24" \
    /usr/bin/time -f 'time: %e s wall, %U s user, %S s system, %M KB peak resident' -o "$out" \
    timeout -s INT "$limit" "$program" --dir "$build" --frames "$frames" --keys "$into" 2>&1 > /dev/null |
    grep '^window:' | sed 's/^window: /  /' || true
  read -r wall user sys rss < <(awk '/^time:/ {print $2, $5, $8, $11}' "$out")
  rm -f "$out"
  awk -v w="$wall" -v u="$user" -v s="$sys" -v r="$rss" 'BEGIN {
    printf "  whole life: %.2f s wall, %.2f s CPU = %.2f %% of a core, %.0f MB peak resident\n", w, u + s, 100 * (u + s) / w, r / 1024 }'
else
  echo "  needs xvfb-run and /usr/bin/time (apt-get install xvfb time)"
fi
