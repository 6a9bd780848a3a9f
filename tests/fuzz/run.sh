#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time on a seed corpus it
# makes itself. An input that crashes a target is kept in tests/fuzz/regressions/<target>/, where
# the unit test FuzzRegressions replays it in every build from then on.
# Usage: tests/fuzz/run.sh [seconds per target]   (default 30)
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-30}
build=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUOVEL_FUZZ=ON \
  -DQUOVEL_WINDOW=OFF > /dev/null
targets=$(cd tests/fuzz && ls *_fuzz.cpp | sed 's/\.cpp$//')
cmake --build "$build" --target $targets quovel_program_file

corpus=$build/corpus
rm -rf "$corpus"
mkdir -p "$corpus"/module_loader_fuzz "$corpus"/ultrasnd_fuzz "$corpus"/content_fuzz "$corpus"/options_fuzz "$corpus"/text_edition_fuzz
# Modules: the issue's own tune, and the real modules beside the project when they are there.
tail -c +106001 "$build/quovel#1.exe" > "$corpus/module_loader_fuzz/own_tune.s3m" || true
if [ -d ../shared/modules ]; then cp ../shared/modules/*.s3m "$corpus/module_loader_fuzz/" 2>/dev/null || true; fi
printf '220,1,1,11,7' > "$corpus/ultrasnd_fuzz/default"
printf '240,1,1,5,7' > "$corpus/ultrasnd_fuzz/port240"
printf '260,3,3,15,7\0PATH=C:\\DOS\0XULTRASND=210,1,1,2,7' > "$corpus/ultrasnd_fuzz/several"
# Command lines: a key file, then the arguments, NUL between pieces.
printf '30:Enter 140:Space\n# a comment\n200:Down:press,230:Down:release\0--headless\0--frames=100\0--key-file\0k' \
  > "$corpus/options_fuzz/headless"
printf '\0--shot\00020:a.png\0--shot=20:b.png\0--wav\0-\0--card-port\000240h\0--env\0ULTRASND=240,1,1,5,7' \
  > "$corpus/options_fuzz/outputs"
printf '10:Left:hold\0--scale\0003\0--fullscreen\0--high-memory-kb\000100\0--keys=5:Esc' > "$corpus/options_fuzz/window"
# File kinds in place of paths: a FIFO, device nodes, a folder, a link, a link loop, nothing.
printf '\0--headless\0--wav\0@fifo\0--module\0@zero\0--shot\00020:@link\0--trace-rows\0@full\0--key-file\0@loop' \
  > "$corpus/options_fuzz/file_kinds"
printf '\0--headless\0--wav=@\0--shot=5:@folder\0--trace-rows=@file\0--dir\0@fifo\0--module=@link' \
  > "$corpus/options_fuzz/file_kinds_2"
# Content: each source with the byte that chooses its parser in front.
seed() { { printf "\\$(printf '%03o' "$1")"; cat "$2"; } > "$corpus/content_fuzz/$(basename "$2").$1"; }
[ -f data/texts/editorial.txt ] && seed 0 data/texts/editorial.txt
[ -f data/texts/lists/charts.txt ] && seed 1 data/texts/lists/charts.txt
[ -f data/setup/setup_rows.txt ] && seed 2 data/setup/setup_rows.txt
[ -f data/setup/info_page.txt ] && seed 3 data/setup/info_page.txt
[ -f data/font/page_font.txt ] && seed 4 data/font/page_font.txt
[ -f data/tune/song.txt ] && seed 5 data/tune/song.txt
[ -f data/tune/instruments.txt ] && seed 6 data/tune/instruments.txt
for p in data/tune/patterns/*.txt; do [ -f "$p" ] && seed 7 "$p" && break; done
[ -f data/charts/votes.txt ] && seed 8 data/charts/votes.txt
# The text edition: every text page source, as column or full pages by its layout.
for t in data/texts/*.txt data/texts/*/*.txt; do
  [ -f "$t" ] || continue
  width=0; case "$t" in */lists/*|*/adverts/entry[4-7].txt) width=1;; esac
  { printf "\\$(printf '%03o' "$width")"; cat "$t"; } > "$corpus/text_edition_fuzz/$(echo "$t" | tr / _)"
done

status=0
for t in $targets; do
  name=${t%_fuzz}
  mkdir -p "$build/artifacts/$name"
  echo "== $t for ${seconds}s"
  if ! "$build/$t" -max_total_time="$seconds" -rss_limit_mb=4096 -max_len=300000 -timeout=20 \
        -artifact_prefix="$build/artifacts/$name/" "$corpus/$t" 2>&1 | tail -n 4; then
    status=1
  fi
  for a in "$build/artifacts/$name"/*; do
    [ -e "$a" ] || continue
    mkdir -p "tests/fuzz/regressions/$name"
    cp "$a" "tests/fuzz/regressions/$name/"
    echo "kept $(basename "$a") in tests/fuzz/regressions/$name/" >&2
    status=1
  done
done
exit $status
