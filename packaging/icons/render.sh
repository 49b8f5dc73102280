#!/usr/bin/env bash
# Renders the icon's PNG sizes from tolvemi.svg; run it after changing the
# drawing and commit the result. render.sh --check FOLDER renders into FOLDER
# instead and fails when a committed size differs from the drawing.
set -euo pipefail
cd "$(dirname "$0")"
out=.
check=
if [ "${1:-}" = --check ]; then
  check=1
  out=$2
  mkdir -p "$out"
fi
for size in 16 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" tolvemi.svg -o "$out/tolvemi-$size.png"
  if [ -n "$check" ]; then
    differ=$(compare -metric AE "tolvemi-$size.png" "$out/tolvemi-$size.png" null: 2>&1 || true)
    [ "$differ" = 0 ] || { echo "tolvemi-$size.png differs from the drawing ($differ pixels): run render.sh"; exit 1; }
  fi
done
