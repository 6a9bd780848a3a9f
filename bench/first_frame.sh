#!/usr/bin/env bash
# Spawn to the first frame: the wall time from starting `quovel --headless --frames 1` to its exit,
# which is the program's start (loading and linking its shared libraries, the machine switched on,
# the issue unpacked), one frame of the setup screen and the way out. Each run in turn; the median
# and the range of RUNS runs, in seconds.
# Usage: bench/first_frame.sh [BUILD_DIR] [RUNS]   (default build, 21 runs)
# QUOVEL_PROGRAM=path measures that program instead of BUILD_DIR's (with BUILD_DIR's files).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-21}
program=${QUOVEL_PROGRAM:-$build/quovel}
[ -x "$program" ] || { echo "no program at $program" >&2; exit 1; }
times=""
for ((r = 0; r < runs; r++)); do
  t0=$(date +%s%N)
  "$program" --dir "$build" --headless --frames 1 > /dev/null 2>&1
  t1=$(date +%s%N)
  times+="$(( (t1 - t0) / 1000 ))"$'\n'
done
sort -n <<< "$times" | awk 'NF { v[++n] = $1 } END {
  m = n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
  printf "spawn to the first frame (and exit), %d runs: %.4f s (%.4f-%.4f)\n", n, m / 1e6, v[1] / 1e6, v[n] / 1e6 }'
