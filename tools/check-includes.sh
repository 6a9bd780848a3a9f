#!/usr/bin/env bash
# The layering as a rule per folder, checked on every include line:
#   - only the window backend (host/window*) sees SDL;
#   - the machine (machine/) sees neither the host nor the content tools nor the magazine;
#   - the magazine (control/ timing/ render/ changes/ player/) sees only itself, the machine's
#     interfaces and the load image;
#   - the content library (content/) is below the host: it never includes host/ or tools/;
#   - nothing includes tools/ (the build tools' own sources); the host never includes tests/
#     (the benchmarks may: the soak lives with the tests);
#   - no two files of the program depend on each other (a.cpp including b.h while b.cpp includes
#     a.h): one of them is below the other, and what they share belongs to the lower one.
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
  case "$path" in SDL*|*/SDL*) [[ "$file" =~ ^host/window[^/]*\.(cpp|h)$ ]] || fail "$hit (SDL outside the window)";; esac
done < <(includes control timing render changes player machine host content tools tests bench)

while IFS= read -r hit; do
  path=${hit##*:}
  case "$path" in host/*|content/*|tools/*|tests/*|control/*|timing/*|render/*|changes/*|player/*) fail "$hit (the machine reaches above itself)";; esac
done < <(includes machine)

while IFS= read -r hit; do
  path=${hit##*:}
  case "$path" in host/*|content/*|tools/*|tests/*) fail "$hit (the magazine reaches the host)";; esac
done < <(includes control timing render changes player)

while IFS= read -r hit; do
  path=${hit##*:}
  case "$path" in host/*|tools/*|tests/*|machine/*|control/*|timing/*|render/*|changes/*|player/*) fail "$hit (the content library reaches above itself)";; esac
done < <(includes content)

while IFS= read -r hit; do
  path=${hit##*:}
  case "$path" in tools/*|tests/*) fail "$hit (the host reaches the tools or the tests)";; esac
done < <(includes host)

while IFS= read -r hit; do
  path=${hit##*:}
  case "$path" in tools/*) fail "$hit (a benchmark reaches the tools)";; esac
done < <(includes bench)

# Two sources each of which includes the other's header.
while IFS= read -r pair; do
  fail "$pair (two files that include each other; one of them belongs below the other)"
done < <(includes control timing render changes player machine host content \
  | sed -E 's/^([^:]+)\.cpp:[0-9]+:([^:]+)\.h$/\1 \2/; t; d' \
  | awk '$1 != $2 { edge[$1 " " $2] = 1 } END { for (e in edge) { split(e, n, " "); if ((n[2] " " n[1]) in edge && n[1] < n[2]) print n[1] " <-> " n[2] } }' \
  | sort)

exit $status
