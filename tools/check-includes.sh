#!/usr/bin/env bash
# The layering as a rule per folder, checked on every include line:
#   - only the window backend (host/sdl/) sees SDL, and only the web page (host/web/) Emscripten;
#   - the machine (machine/) sees neither the host nor the content library nor the magazine;
#   - the magazine (magazine/) sees only itself and the machine;
#   - the content library (content/) is below the host and the machine: of the magazine it sees
#     only the layout of the load image it builds (magazine/load_image.h) and the numbers the
#     module loader works by (magazine/player/loader_limits.h), and of the host only the file
#     layer (host/files/), which sees nothing of the program but itself;
#   - nothing includes tools/ (the build tools' own sources); the host never includes tests/
#     (the benchmarks may: their cases are the tests' own runs);
#   - no files of the program depend on each other in a circle, whether through their sources or
#     through headers alone: one of them is below the other, and what they share belongs to it.
set -uo pipefail
cd "$(dirname "$0")/.."
status=0
fail() { echo "include rule broken: $1" >&2; status=1; }

includes() {  # folder... -> "file:line:included path"
  grep -rnoE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"][^>"]+[>"]' --include='*.cpp' --include='*.h' "$@" 2>/dev/null \
    | sed -E 's/#[[:space:]]*include[[:space:]]*[<"]([^>"]+)[>"]/\1/; s/:[[:space:]]*/:/2'
}

while IFS= read -r hit; do
  file=${hit%%:*}; path=${hit##*:}
  case "$path" in SDL*|*/SDL*) [[ "$file" == host/sdl/* ]] || fail "$hit (SDL outside the window)";; esac
  case "$path" in emscripten*) [[ "$file" == host/web/* ]] || fail "$hit (Emscripten outside the web page)";; esac
done < <(includes magazine machine host content tools tests bench)

while IFS= read -r hit; do
  path=${hit##*:}
  case "$path" in host/*|content/*|tools/*|tests/*|magazine/*) fail "$hit (the machine reaches above itself)";; esac
done < <(includes machine)

while IFS= read -r hit; do
  path=${hit##*:}
  case "$path" in host/*|content/*|tools/*|tests/*|data/*) fail "$hit (the magazine reaches the host)";; esac
done < <(includes magazine)

while IFS= read -r hit; do
  path=${hit##*:}
  case "$path" in magazine/load_image.h|magazine/player/loader_limits.h) ;;
    host/files/*) ;;  # the file layer is below everything that reads or writes files
    host/*|tools/*|tests/*|machine/*|magazine/*) fail "$hit (the content library reaches above itself)";; esac
done < <(includes content)

while IFS= read -r hit; do
  path=${hit##*:}
  case "$path" in host/files/*) ;;
    host/*|content/*|tools/*|tests/*|machine/*|magazine/*) fail "$hit (the file layer reaches above itself)";; esac
done < <(includes host/files)

while IFS= read -r hit; do
  path=${hit##*:}
  case "$path" in tools/*|tests/*) fail "$hit (the host reaches the tools or the tests)";; esac
done < <(includes host)

while IFS= read -r hit; do
  path=${hit##*:}
  case "$path" in tools/*) fail "$hit (a benchmark reaches the tools)";; esac
done < <(includes bench)

# Circles: every file of the program is a node (a source and its header are one), every include
# of another file of the program an edge; tsort names the files of any circle it finds. A device's
# private state (machine/private/vga_state.h) is part of the device, and the replay's effects are
# the replay engine's own procedures over its channel records, kept in a file of their own.
loops=$(includes magazine machine host content \
  | sed -E 's/^([^:]+)\.(cpp|h):[0-9]+:([^:]+)\.h$/\1 \3/; t; d' \
  | sed -E 's#machine/private/([a-z0-9]+)_state#machine/\1#g; s#magazine/player/effects#magazine/player/replay#g' \
  | awk '$1 != $2' | sort -u | tsort 2>&1 >/dev/null | grep -v 'input contains a loop' | sed 's/^tsort: //')
[ -n "$loops" ] && fail "a circle of includes through $(echo $loops | tr ' ' ',') (one of them belongs below the others)"

exit $status
