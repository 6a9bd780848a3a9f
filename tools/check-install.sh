#!/usr/bin/env bash
# The install and the Debian package of a build, each run as a user gets it: `cmake --install`
# into a temporary prefix, and the .deb that `cpack -G DEB` makes unpacked into a temporary root.
# In both every installed piece must be in its place, and the program, run headless from another
# folder, must find its program file (no "Can`t find the file!", and its output is not silence).
# The .deb must pass lintian without an error or a warning.
set -euo pipefail
build=${1:-build}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

runInstalled() {  # PREFIX WHAT
  local prefix=$1 what=$2
  for f in games/quovel "share/games/quovel/quovel#1.exe" share/man/man6/quovel.6.gz \
           share/applications/quovel.desktop share/icons/hicolor/48x48/apps/quovel.png \
           share/icons/hicolor/96x96/apps/quovel.png share/doc/quovel/copyright share/doc/quovel/NOTICE \
           share/doc/quovel/changelog.gz lib/games/quovel/quovel-video.so; do
    [ -s "$prefix/$f" ] || { echo "check-install: $what has no $f" >&2; exit 1; }
  done
  desktop-file-validate "$prefix/share/applications/quovel.desktop"
  mkdir -p "$tmp/elsewhere"
  local out
  out=$(cd "$tmp/elsewhere" && "$prefix/games/quovel" --headless --frames 1500 --keys 60:Enter --wav "$tmp/run.wav")
  if grep -q "Can.t find the file" <<<"$out"; then
    echo "check-install: $what: the program did not find quovel#1.exe: $out" >&2
    exit 1
  fi
  # Any byte after the WAV header that is not zero: the tune played.
  if [ "$(tail -c +45 "$tmp/run.wav" | tr -d '\000' | head -c 1 | wc -c)" -eq 0 ]; then
    echo "check-install: $what: the program played silence" >&2
    exit 1
  fi
  # The video module, found relative to the installed program.
  (cd "$tmp/elsewhere" && "$prefix/games/quovel" --headless --frames 30 --video "$tmp/run.mkv" 2> /dev/null) ||
    { echo "check-install: $what: --video failed (the video module?)" >&2; exit 1; }
  [ -s "$tmp/run.mkv" ] || { echo "check-install: $what: --video wrote nothing" >&2; exit 1; }
  echo "check-install: $what runs from $prefix and plays its tune"
}

cmake --install "$build" --prefix "$tmp/usr" > /dev/null
runInstalled "$tmp/usr" "the install"

if ! (cd "$build" && cpack -G DEB -B "$tmp/deb" > "$tmp/cpack.log" 2>&1); then
  cat "$tmp/cpack.log" >&2
  exit 1
fi
deb=$(ls "$tmp"/deb/quovel_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libsdl2 libpng libavcodec; do
  grep -q "$lib" <<<"$depends" || { echo "check-install: the package does not depend on $lib: $depends" >&2; exit 1; }
done
dpkg-deb -x "$deb" "$tmp/root"
runInstalled "$tmp/root/usr" "the package $(basename "$deb")"

# Debian's own check of the package, as a distribution would run it (its notes shown too).
if ! lintian --fail-on error,warning --pedantic --display-info "$deb" > "$tmp/lintian.log" 2>&1; then
  grep -v '^running with root privileges' "$tmp/lintian.log" >&2
  echo "check-install: lintian finds errors or warnings in $(basename "$deb")" >&2
  exit 1
fi
grep -v '^running with root privileges' "$tmp/lintian.log" || true
echo "check-install: lintian passes $(basename "$deb")"

# The web runtime, in the install and in the package, where the build made it (Emscripten
# installed): the installed program exports a site from another folder, and the site has it all.
if [ -f "$build/web/quovel.wasm" ]; then
  for prefix in "$tmp/usr" "$tmp/root/usr"; do
    for f in quovel.js quovel.wasm index.html; do
      [ -s "$prefix/share/games/quovel/web/$f" ] || { echo "check-install: $prefix has no share/games/quovel/web/$f" >&2; exit 1; }
    done
    rm -rf "$tmp/site"
    (cd "$tmp/elsewhere" && "$prefix/games/quovel" --export-web "$tmp/site" > /dev/null)
    for f in index.html quovel.js quovel.wasm quovel.issue quovel-48.png quovel-96.png README.txt text/index.html; do
      [ -s "$tmp/site/$f" ] || { echo "check-install: the site exported from $prefix has no $f" >&2; exit 1; }
    done
    cmp -s "$tmp/site/quovel.wasm" "$build/web/quovel.wasm" || { echo "check-install: $prefix exported another runtime" >&2; exit 1; }
    echo "check-install: $prefix exports the web site"
  done
fi
