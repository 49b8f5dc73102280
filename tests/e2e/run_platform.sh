#!/usr/bin/env bash
# End-to-end checks of what the program takes from the platform: a scroll
# bar held down in its trough, a display that does not answer, and no
# session bus.
set -u
program=$1
demo=$2
source "$(dirname "$0")/display.sh"

# The colours of the screen row at y $2 from x $1, $3 pixels wide, one a line.
row() { import -window root -crop "${3}x1+$1+$2" -depth 8 txt:- 2>/dev/null | tail -n +2 | grep -o '#[0-9A-F]\{6\}'; }

open_demo() {
  cd "$demo"
  "$program" >"$work/out.txt" 2>&1 &
  pid=$!
  win=$(wait_window $pid) || { kill $pid 2>/dev/null; return 1; }
  eval "$(xdotool getwindowgeometry --shell "$win")"
  sleep 0.5
}
close_button() { xdotool mousemove $((X + 626)) $((Y + 472)) click 1; }

# --- the mouse held in TimeBar's trough pages until the thumb is under it.
# TimeBar spans x 52 to 576 at y 396 to 412; the demo has 1560 frames, and a
# step of 60 (SpeedBar at its end) pages 60 frames, so running on to the
# last frame would take under 2 s of the 3 s the button stays down.
if open_demo; then
  xdotool mousemove $((X + 72)) $((Y + 423)) click 1  # SpeedBar's thumb, for the focus
  xdotool key End
  sleep 0.3
  row $((X + 52)) $((Y + 404)) 524 >"$work/before"
  pointer=248  # in the bar
  xdotool mousemove $((X + 52 + pointer)) $((Y + 404)) mousedown 1
  sleep 3
  xdotool mouseup 1
  sleep 0.3
  row $((X + 52)) $((Y + 404)) 524 >"$work/after"
  # The thumb moved from the left end: the rightmost run of changed pixels.
  read -r first last < <(paste "$work/before" "$work/after" | awk '
    $1 != $2 { x = NR - 1; if (x > last + 3) first = x; last = x }
    END { print first + 0, last + 0 }')
  if [ "$first" -le "$pointer" ] && [ "$pointer" -lt "$last" ] && [ "$last" -lt 500 ]; then
    pass "the held trough stopped with the thumb under the pointer (thumb at $first to $last)"
  else
    fail "the held trough: thumb at $first to $last, pointer at $pointer"
  fi
  close_button
  wait_exit $pid 10
  [ "$code" = 0 ] || fail "closing after the trough test: exit $code"
else
  fail "no window for the trough test"
fi

# --- a display that does not answer: one line of the program's own, exit 1
n=99
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
mkdir -p "$work/nodisplay" && cd "$work/nodisplay"
DISPLAY=:$n "$program" >"$work/out.txt" 2>&1 &
pid=$!
wait_exit $pid 10
lines=$(wc -l <"$work/out.txt")
if [ "$code" = 1 ] && [ "$lines" = 1 ] && grep -q "^tolvemi: cannot open the display :$n" "$work/out.txt"; then
  pass "unreachable display :$n: exit 1, $(cat "$work/out.txt")"
else
  fail "unreachable display :$n: exit $code, $lines lines"
  head -5 "$work/out.txt"
fi

# --- no session bus: libdbus must not launch one, nor anything else; the
# only program executed is the program itself. LeakSanitizer cannot run
# under a tracer.
if command -v strace >/dev/null; then
  cd "$demo"
  env -u DBUS_SESSION_BUS_ADDRESS -u XDG_RUNTIME_DIR ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" \
    strace -f -qq -e trace=execve -o "$work/exec.txt" "$program" >"$work/out.txt" 2>&1 &
  pid=$!
  if win=$(wait_window $pid); then
    eval "$(xdotool getwindowgeometry --shell "$win")"
    sleep 0.5
    close_button
  fi
  wait_exit $pid 10
  others=$(grep 'execve(' "$work/exec.txt" | grep -vc "execve(\"$program\"")
  if [ "$code" = 0 ] && [ "$others" = 0 ]; then
    pass "no session bus: nothing started besides the program"
  else
    fail "no session bus: exit $code, $others other programs started"
    grep 'execve(' "$work/exec.txt" | grep -v "execve(\"$program\"" | head -3
  fi

  # A bus where libdbus looks for the user's own ($XDG_RUNTIME_DIR/bus) is
  # still used, for accessibility.
  if command -v dbus-daemon >/dev/null; then
    runtime="$work/runtime" && mkdir -m 700 "$runtime"
    bus_pid=$(dbus-daemon --session --address="unix:path=$runtime/bus" --fork --print-pid --nopidfile)
    env -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR="$runtime" ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" \
      strace -f -qq -e trace=execve,connect -o "$work/exec.txt" "$program" >"$work/out.txt" 2>&1 &
    pid=$!
    if win=$(wait_window $pid); then
      eval "$(xdotool getwindowgeometry --shell "$win")"
      sleep 0.5
      close_button
    fi
    wait_exit $pid 10
    kill "$bus_pid" 2>/dev/null
    others=$(grep 'execve(' "$work/exec.txt" | grep -vc "execve(\"$program\"")
    if [ "$code" = 0 ] && [ "$others" = 0 ] && grep -q "connect(.*\"$runtime/bus\"" "$work/exec.txt"; then
      pass "the user's session bus is used where it exists"
    else
      fail "the user's session bus: exit $code, $others other programs, connected: $(grep -c "$runtime/bus" "$work/exec.txt")"
    fi
  fi
else
  echo "skipped: strace is not installed, the session bus cases are not checked"
fi

[ $failures = 0 ] && echo "all platform checks passed" || echo "$failures platform checks failed"
exit $failures
