#!/usr/bin/env bash
# Builds the web edition into build-web/site/: the web runtime (index.html, quovel.js and
# quovel.wasm, the maker's page make.html), the built-in issue's file quovel.issue that the
# runtime reads, and the text edition in text/index.html, which the page links. It is the site
# `quovel --export-web` writes: the native build in NATIVE_BUILD (default build/) builds the runtime
# with Debian's Emscripten (tools/build-web-runtime.sh) and the program exports the site.
# Any static web server can serve the folder; nothing is fetched from elsewhere at run time.
# Usage: tools/build-web.sh [NATIVE_BUILD]
set -euo pipefail
cd "$(dirname "$0")/.."
native=${1:-build}
out=build-web
command -v em++ > /dev/null || { echo "build-web: em++ not found (tools/install-deps.sh installs emscripten)" >&2; exit 1; }

[ -f "$native/build.ninja" ] || cmake -S . -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
# A build configured before Emscripten was installed looks for it again.
grep -q quovel_web_runtime "$native/build.ninja" || cmake "$native" > /dev/null
cmake --build "$native" --target quovel quovel_program_file quovel_web_runtime quovel_web_starter > /dev/null
rm -rf "$out/site"
mkdir -p "$out"
"$native/quovel" --export-web "$out/site" > /dev/null
echo "build-web: $out/site: $(du -b "$out/site/index.html" "$out/site/quovel.js" "$out/site/quovel.wasm" "$out/site/quovel.issue" | awk '{s += $1} END {print s}') bytes, and the text edition"
