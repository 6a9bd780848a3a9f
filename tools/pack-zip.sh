#!/usr/bin/env bash
# Packs a folder into a .zip that comes out the same bytes at every build, whenever and wherever
# it is made: the folder and its files in name order, every one dated 1980-01-01 00:00 and given
# the usual modes (folders 755, files 644), and no extra fields (no owner, no access or change
# time, which a packer takes from the disk). The .zip holds the folder itself, by its name.
# Usage: tools/pack-zip.sh FOLDER OUT.zip
set -euo pipefail
folder=$(realpath "$1")
out=$(realpath -m "$2")
cd "$(dirname "$folder")"
name=$(basename "$folder")
find "$name" -type d -exec chmod 755 {} +
find "$name" -type f -exec chmod 644 {} +
find "$name" -exec touch -h -d '1980-01-01 00:00:00 UTC' {} +
rm -f "$out.part"
find "$name" -print | LC_ALL=C sort | TZ=UTC zip -X -q -@ "$out.part"
mv "$out.part" "$out"
