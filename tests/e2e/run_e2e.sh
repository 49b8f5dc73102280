#!/usr/bin/env bash
# End-to-end checks of the real program on a private X display:
# the exception box, the window on the demo data, playback.
set -u
program=$1
demo=$2
close_window=$3
source "$(dirname "$0")/display.sh"

# The colour of a screen pixel as rrggbb.
pixel() {
  import -window root -crop "1x1+$1+$2" -depth 8 txt:- 2>/dev/null | tail -n1 | grep -o '#[0-9A-F]\{6\}' | head -n1
}
geometry() { xdotool getwindowgeometry "$1" | awk '/Position/ {print $2} /Geometry/ {print $2}' | paste -sd' '; }

# --- an empty vote record file: the range error in a box, never the window;
# the candidates and icons read before the failure are freed (LeakSanitizer
# watches this in the sanitizer build)
mkdir -p "$work/empty/data" && cd "$work/empty" && : >data/tolvemi.chd
cp "$demo/data/tolvemi.nmc" data/ && cp -r "$demo/icon" .
"$program" & pid=$!
if box=$(wait_window $pid); then
  sleep 0.3
  size=$(xdotool getwindowgeometry "$box" | awk '/Geometry/ {print $2}')
  [ "$size" != "665x484" ] && pass "the box is not the main window ($size)" || fail "main window shown"
  count=$(xdotool search --onlyvisible --name '^投票結果$' | wc -l)
  [ "$count" = 1 ] && pass "one window only" || fail "$count windows titled 投票結果"
  name=$(xdotool getwindowname "$box")
  [ "$name" = "投票結果" ] && pass "box caption 投票結果" || fail "box caption: $name"
  # Ctrl+C copies caption and text, as the platform's boxes do.
  xdotool windowfocus --sync "$box" key ctrl+c
  sleep 0.3
  text=$(xclip -o -selection clipboard 2>/dev/null)
  grep -qx '投票結果' <<<"$text" && pass "copied caption" || fail "copied caption: $text"
  grep -qx 'スクロールバー プロパティが範囲を越えました\.' <<<"$text" && pass "box text" || fail "box text: $text"
  xdotool windowfocus --sync "$box" key Return
  wait_exit $pid 10
  [ "$code" = 0 ] && pass "empty file ends with 0 after OK" || fail "empty file: exit $code"
else
  fail "no box for the empty file"
  kill $pid 2>/dev/null
fi

# Starts the program on the demo data; sets pid, win, size and the client
# area's origin x0, y0. Fails when no window comes.
open_demo() {
  cd "$demo"
  "$program" "$@" &
  pid=$!
  win=$(wait_window $pid) || { kill $pid 2>/dev/null; return 1; }
  local pos
  read -r pos size <<<"$(geometry "$win")"
  x0=${pos%,*}
  y0=${pos#*,}
}
click() { xdotool mousemove $((x0 + $1)) $((y0 + $2)) click 1; }
play_button() { click 546 472; }
close_button() { click 626 472; }
# The chart area as an image, and the number of pixels two of them differ in.
snap() { import -window root -crop "665x393+$x0+$y0" "$work/$1.png"; }
differ() { compare -metric AE "$work/$1.png" "$work/$2.png" null: 2>&1 | cut -d' ' -f1; }

# --- the demo: window, chart, playback, selections, close
if open_demo; then
  sleep 0.5
  [ "$size" = "665x484" ] && pass "client area 665x484" || fail "client area $size"
  snap chart0
  colours=$(convert "$work/chart0.png" -format %k info:)
  [ "$colours" -gt 8 ] && pass "the chart is drawn ($colours colours)" || fail "chart has $colours colours"
  axis=$(pixel $((x0 + 16)) $((y0 + 100)))
  [ "$axis" = "#000000" ] && pass "vertical axis at x=16" || fail "axis pixel $axis"

  # A shown window that nobody touches costs no CPU: no paint causes another.
  cpu() { awk '{print $14 + $15}' /proc/$pid/stat; }
  before=$(cpu)
  sleep 2
  spent=$(($(cpu) - before))
  [ "$spent" -lt 20 ] && pass "idle window: $spent clock ticks in 2 s" || fail "idle window burns CPU: $spent ticks in 2 s"

  play_button
  sleep 1.2
  snap chart1
  diff=$(differ chart0 chart1)
  [ "$diff" != 0 ] && pass "playback changes the chart ($diff pixels)" || fail "chart did not change while playing"
  play_button  # stop
  sleep 0.3
  snap chart2
  sleep 0.5
  snap chart3
  diff=$(differ chart2 chart3)
  [ "$diff" = 0 ] && pass "stopped: the chart stands still" || fail "chart moved after stop ($diff)"

  # The measure and the order by keyboard on the focused lists.
  click 282 473 && sleep 0.3 && xdotool key Down Return && sleep 0.3
  click 382 473 && sleep 0.3 && xdotool key Down Return && sleep 0.3
  snap chart4
  diff=$(differ chart3 chart4)
  [ "$diff" != 0 ] && pass "measure and order redraw the chart" || fail "no redraw after the selections"

  close_button
  wait_exit $pid 10
  [ "$code" = 0 ] && pass "close button ends with 0" || fail "close button: exit $code"
else
  fail "no window on the demo data"
fi

# --- closing while playing
if open_demo; then
  play_button
  sleep 0.5
  close_button
  wait_exit $pid 10
  [ "$code" = 0 ] && pass "close during playback ends with 0" || fail "close during playback: exit $code"
else
  fail "no window for the close test"
fi

# --- the window's close box (a WM_DELETE_WINDOW message)
if open_demo; then
  "$close_window" "$win"
  wait_exit $pid 10
  [ "$code" = 0 ] && pass "closing the window ends with 0" || fail "closing the window: exit $code"
else
  fail "no window for the close box test"
fi

[ $failures = 0 ] && echo "all end-to-end checks passed" || echo "$failures end-to-end checks failed"
exit $failures
