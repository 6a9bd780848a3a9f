#!/usr/bin/env bash
# Says how many tests of the last ctest run in a build folder were skipped, and why: each reason
# (the test's own skip message) with the number of tests it skipped. ctest counts a skipped test as
# passed, so without this a run that skipped a hundred tests looks like one that ran them all.
# Usage: tools/skip-report.sh [build folder]   (default build)
set -euo pipefail
log=${1:-build}/Testing/Temporary/LastTest.log
[ -f "$log" ] || { echo "skip report: no $log (run ctest first)" >&2; exit 1; }
awk '
  / Testing: / { ++total }
  skipped { reason[$0]++; skipped = 0; next }
  /: Skipped$/ { skipped = 1; ++count }
  END {
    if (count == 0) { printf "All %d tests ran; none was skipped.\n", total; exit }
    printf "%d of %d tests were skipped (ctest counts them as passed):\n", count, total
    for (r in reason) printf "  %4d  %s\n", reason[r], r
  }' "$log"
