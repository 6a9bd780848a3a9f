#!/usr/bin/env bash
# Builds the web runtime with Debian's Emscripten into OUT_DIR: quovel.js and quovel.wasm (the
# machine and the magazine, which read their issue from the issue file "quovel.issue" beside the
# page), make.js and make.wasm (the content library for the maker's page, make.html) and the pages
# themselves. The runtime holds no issue: one build serves every issue. Objects go to OBJ_DIR.
# The native build runs this (target quovel_web_runtime) when em++ is installed.
# Warnings are errors unless QUOVEL_WEB_WERROR=0 (the native build passes its own QUOVEL_WERROR).
# Usage: tools/build-web-runtime.sh OUT_DIR OBJ_DIR [JOBS]
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
out=$1
obj=$2
jobs=${3:-4}
export NODE_PATH=/usr/share/nodejs        # Emscripten's tools find Debian's node modules here
export EMSDK_PYTHON=${EMSDK_PYTHON:-/usr/bin/python3}
command -v em++ > /dev/null || { echo "build-web-runtime: em++ not found (tools/install-deps.sh installs emscripten)" >&2; exit 1; }
mkdir -p "$out" "$obj"
out=$(cd "$out" && pwd)
obj=$(cd "$obj" && pwd)

cd "$src"
magazine=$(find magazine -name '*.cpp' | sort)
machine=$(ls machine/*.cpp)
# The page's own folder, what every front-end shares (the run, its key
# script and the sound) and the issue file's reader.
host=$(ls host/web/*.cpp host/run/*.cpp host/audio/*.cpp)
# Of the content library the runtime has the issue file's reader and the messages' forms (the key
# script's), built once for both.
shared="content/issue/issue_file.cpp content/diagnostics.cpp content/cp437.cpp"
# The maker's page: the whole content library but the PNG files through libpng (the page decodes
# them), the file layer it reads its sources through, and its entry (host/web/maker/).
content="$(find content -name '*.cpp' | grep -v 'content/pictures/png_file.cpp' | sort) $(ls host/files/*.cpp)"
werror=-Werror
[ "${QUOVEL_WEB_WERROR:-1}" = 0 ] && werror=
cxxflags="-std=c++20 -O2 -fexceptions -Wall -Wextra -Wno-missing-field-initializers $werror -I$src"
ldflags="-O2 -fexceptions -sASYNCIFY -sASYNCIFY_IMPORTS=['js_wait'] -sASYNCIFY_STACK_SIZE=262144
         -sINITIAL_MEMORY=33554432 -sALLOW_MEMORY_GROWTH=1 -sENVIRONMENT=web -sEXIT_RUNTIME=0
         --pre-js $src/host/web/page.js"
makeflags="-Os -fexceptions -sINITIAL_MEMORY=33554432 -sALLOW_MEMORY_GROWTH=1 -sENVIRONMENT=web -sEXIT_RUNTIME=0
           -sMODULARIZE=1 -sEXPORT_NAME=QuovelMaker -sEXPORTED_RUNTIME_METHODS=['FS','ccall','UTF8ToString']
           -sEXPORTED_FUNCTIONS=['_main','_malloc','_free','_maker_png','_maker_build','_maker_messages'] -sFORCE_FILESYSTEM=1"

{
  echo "cxxflags = $cxxflags"
  echo "rule cxx"
  echo "  command = em++ \$cxxflags \$extra -MMD -MF \$out.d -c \$in -o \$out"
  echo "  depfile = \$out.d"
  echo "  deps = gcc"
  echo "  description = em++ \$in"
  echo "rule link"
  echo "  command = em++ $(echo $ldflags) \$in -o \$out"
  echo "  description = linking \$out"
  echo "rule linkmaker"
  echo "  command = em++ $(echo $makeflags) \$in -o \$out"
  echo "  description = linking \$out"
  echo "rule copy"
  echo "  command = cp \$in \$out"
  objs=""
  for f in $magazine; do
    o="obj/${f//\//_}.o"
    echo "build $o: cxx $src/$f"
    echo "  extra = -include $src/magazine/magazine_rules.h"
    objs+=" $o"
  done
  for f in $machine $host $shared; do
    o="obj/${f//\//_}.o"
    echo "build $o: cxx $src/$f"
    objs+=" $o"
  done
  echo "build $out/quovel.js | $out/quovel.wasm: link $objs | $src/host/web/page.js"
  mobjs=""
  for f in $content $(ls host/web/maker/*.cpp 2>/dev/null); do
    [ -f "$f" ] || continue
    o="obj/${f//\//_}.o"
    if ! grep -qw "$f" <<<"$shared"; then
      echo "build $o: cxx $src/$f"
      # The maker's page is fetched by every visitor who opens it: small over fast.
      echo "  extra = -Os"
    fi
    mobjs+=" $o"
  done
  [ -n "$(ls host/web/maker/*.cpp 2>/dev/null)" ] && echo "build $out/make.js | $out/make.wasm: linkmaker $mobjs"
  # The page may name the runtime's size ("@WASM_BYTES@", for its loading line).
  echo "rule page"
  echo "  command = sed \"s/@WASM_BYTES@/\$\$(stat -c %s $out/quovel.wasm)/\" \$in > \$out"
  echo "build $out/index.html: page $src/host/web/index.html | $out/quovel.wasm"
  for page in make.html maker.js manifest.webmanifest sw.js; do  # the last two: templates, where the page has them
    [ -f "host/web/$page" ] && echo "build $out/$page: copy $src/host/web/$page"
  done
  true
} > "$obj/build.ninja.new"
cmp -s "$obj/build.ninja.new" "$obj/build.ninja" || mv "$obj/build.ninja.new" "$obj/build.ninja"
rm -f "$obj/build.ninja.new"
ninja -C "$obj" -j "$jobs" --quiet > "$obj/ninja.log" 2>&1 || { cat "$obj/ninja.log" >&2; exit 1; }
