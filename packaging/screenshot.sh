#!/usr/bin/env bash
# Takes the screenshot the metainfo shows: the program on the demo under a
# private virtual display, after a few ticks of playback, its window alone.
# screenshot.sh PROGRAM DEMO OUTPUT.png
set -euo pipefail
program=$1
demo=$2
out=$3
work=$(mktemp -d)
trap 'kill $pid $xvfb_pid 2>/dev/null; rm -rf "$work"' EXIT
pid=
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"
export XDG_CONFIG_HOME=$work/config
unset QT_QPA_PLATFORM
cd "$demo"
"$program" >"$work/out.txt" 2>&1 &
pid=$!
win=
for _ in $(seq 100); do
  win=$(xdotool search --onlyvisible --name '^投票結果$' 2>/dev/null | head -n1) && [ -n "$win" ] && break
  sleep 0.1
done
[ -n "$win" ] || { echo "screenshot.sh: no window: $(cat "$work/out.txt")" >&2; exit 1; }
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$win")"
xdotool mousemove $((X + 546)) $((Y + 472)) click 1  # play
sleep 3
xdotool mousemove $((X + 546)) $((Y + 472)) click 1  # stop
sleep 0.3
mkdir -p "$(dirname "$out")"
import -window "$win" "$work/shot.png"
mv "$work/shot.png" "$out"
