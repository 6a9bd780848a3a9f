#!/usr/bin/env bash
# Measures the window backend on a scripted run of the magazine (setup screen, opening picture, a
# section, a page turn, back): frames shown against virtual frames and wall time under Xvfb (the X11
# driver), and the host CPU per virtual second of the paced run with the dummy video driver. Sound
# goes to SDL's dummy audio device, whose clock is not a sound card's: expect the queue to be
# trimmed and cut there. Usage: bench/window_bench.sh [BUILD_DIR] [FRAMES]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
frames=${2:-1800}
keys="30:Enter 140:Space 400:Down 430:Down 460:Enter 600:Enter 800:Right 900:Right 1000:Down 1200:Esc"
cmake --build "$build" --target quovel > /dev/null
program=$(realpath "$build/quovel")
limit=$((frames / 50 + 60))  # seconds: the run is paced to the wall clock

run() {
  QUOVEL_WINDOW_STATS=1 SDL_AUDIODRIVER=dummy timeout -s INT "$limit" "$@" "$program" --dir "$build" \
    --frames "$frames" --keys "$keys" 2>&1 > /dev/null | grep '^window:' || echo "window: no report (no display?)"
}

echo "X11 under Xvfb:"
if command -v xvfb-run > /dev/null; then
  SDL_VIDEODRIVER=x11 run xvfb-run -a -s "-screen 0 1600x1200x24"
else
  echo "  xvfb-run is not installed (apt-get install xvfb)"
fi
echo "Dummy video driver:"
SDL_VIDEODRIVER=dummy run env
