#!/usr/bin/env bash
# tolvemi-export on the demo to MP4, GIF and PNG frames, with no display and
# no platform named: the program must choose the headless one itself.
set -euo pipefail
program=$1
demo=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
"$program" "$demo" "$out/demo.mp4"
"$program" "$demo" "$out/demo.gif"
"$program" "$demo" "$out/frames/"
for f in demo.mp4 demo.gif; do
  [ -s "$out/$f" ] || { echo "missing $f" >&2; exit 1; }
done
frames=$(ls "$out/frames" | wc -l)
[ "$frames" -gt 1000 ] || { echo "only $frames PNG frames" >&2; exit 1; }
[ -s "$out/frames/000000.png" ] || { echo "no first frame" >&2; exit 1; }
leftover=$(find "$out" -name '.*part-*' | wc -l)
[ "$leftover" -eq 0 ] || { echo "temporary files left" >&2; exit 1; }
echo "demo exported: mp4 $(stat -c %s "$out/demo.mp4") bytes, gif $(stat -c %s "$out/demo.gif") bytes, $frames PNG frames"
