#!/usr/bin/env bash
# Installs the Debian packages the build, the window and the tests need, when any is missing.
set -euo pipefail
packages=(build-essential cmake ninja-build pkg-config libpng-dev libsdl2-dev libgtest-dev googletest
          clang libclang-rt-dev
          dpkg-dev file xvfb xauth time
          libavformat-dev libavcodec-dev libswscale-dev libavutil-dev)
packages+=(emscripten chromium zip)  # the web edition: its build (zip packs the maker's starter), and the browser its tests run in
packages+=(desktop-file-utils lintian)  # check-install: the desktop entry and the .deb
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi
