#!/usr/bin/env bash
# tolvemi --choose, as started from a menu in a folder without data: the
# folder dialog opens, the program runs in the chosen folder; cancelling the
# dialog ends the program with 0 and no window. The next dialog opens at the
# folder opened last. A folder without data, named as a file manager names
# it, is said in a box that offers the dialog again or quits.
set -u
program=$1
demo=$2
source "$(dirname "$0")/display.sh"

# Waits for the folder dialog while pid $1 runs; prints its id.
wait_dialog() {
  for _ in $(seq 100); do
    id=$(xdotool search --onlyvisible --name '^データのフォルダを選択$' 2>/dev/null | head -n1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    kill -0 "$1" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

mkdir -p "$work/home" && cd "$work/home"

# --- a folder chosen: the demo opens, and closes with 0
"$program" --choose >"$work/out.txt" 2>&1 &
pid=$!
if dialog=$(wait_dialog $pid); then
  pass "the folder dialog opens"
  sleep 0.3
  xdotool windowfocus --sync "$dialog" key ctrl+a type --delay 5 "$demo"
  xdotool windowfocus --sync "$dialog" key Return
  if win=$(wait_window $pid); then
    pass "the window opens on the chosen folder"
    sleep 0.5
    eval "$(xdotool getwindowgeometry --shell "$win")"
    xdotool mousemove $((X + 626)) $((Y + 472)) click 1  # close
  else
    fail "no window after choosing $demo: $(head -c 300 "$work/out.txt")"
  fi
else
  fail "no folder dialog: $(head -c 300 "$work/out.txt")"
fi
wait_exit $pid 10
[ "$code" = 0 ] && pass "ends with 0 after the chosen folder's window closes" || fail "chosen folder: exit $code"

# --- the dialog cancelled: no window, exit code 0
"$program" --choose >"$work/out.txt" 2>&1 &
pid=$!
if dialog=$(wait_dialog $pid); then
  sleep 0.3
  xdotool windowfocus --sync "$dialog" key Escape
  wait_exit $pid 10
  [ "$code" = 0 ] && pass "cancel ends with 0" || fail "cancel: exit $code"
  [ -z "$(xdotool search --onlyvisible --name '^投票結果$' 2>/dev/null)" ] && pass "cancel opens no window" ||
    fail "a window after cancel"
else
  fail "no folder dialog to cancel"
  kill $pid 2>/dev/null
fi

# --- the folder chosen before: the dialog opens there, so Return opens it
"$program" --choose >"$work/out.txt" 2>&1 &
pid=$!
if dialog=$(wait_dialog $pid); then
  sleep 0.3
  xdotool windowfocus --sync "$dialog" key Return
  if win=$(wait_window $pid); then
    pass "the dialog opens at the folder opened last"
    sleep 0.5
    eval "$(xdotool getwindowgeometry --shell "$win")"
    xdotool mousemove $((X + 626)) $((Y + 472)) click 1  # close
  else
    fail "Return in the dialog opened no window: $(head -c 300 "$work/out.txt")"
  fi
else
  fail "no folder dialog the second time"
fi
wait_exit $pid 10
grep -qF "$demo" "$XDG_CONFIG_HOME/org.tolvemi.tolvemi.ini" && pass "the folder is in the user's settings" ||
  fail "settings: $(cat "$XDG_CONFIG_HOME"/*.ini 2>&1)"

# Waits for the box that says a folder has no data while pid $1 runs (the
# main window has the same title, but not the box's size); prints its id.
wait_box() {
  for _ in $(seq 100); do
    for id in $(xdotool search --onlyvisible --name '^投票結果$' 2>/dev/null); do
      [ "$(xdotool getwindowgeometry "$id" | awk '/Geometry/ {print $2}')" != 665x484 ] && { echo "$id"; return 0; }
    done
    kill -0 "$1" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# --- a folder without data, named as a file manager does: a box, then
# the dialog again, and the folder chosen there opens
mkdir -p "$work/nodata"
"$program" --choose "$work/nodata" >"$work/out.txt" 2>"$work/err.txt" &
pid=$!
if box=$(wait_box $pid); then
  pass "a folder without data shows a box"
  grep -qF "no vote record file 'data/tolvemi.chd' in $work/nodata" "$work/err.txt" &&
    [ "$(wc -l <"$work/err.txt")" = 1 ] && pass "and says so on standard error" || fail "stderr: $(cat "$work/err.txt")"
  sleep 0.3
  xdotool windowfocus --sync "$box" key Return  # another folder
  if dialog=$(wait_dialog $pid); then
    pass "the box offers the dialog again"
    sleep 0.3
    xdotool windowfocus --sync "$dialog" key ctrl+a type --delay 5 "$demo"
    xdotool windowfocus --sync "$dialog" key Return
    if win=$(wait_window $pid); then
      pass "the folder chosen then opens"
      sleep 0.5
      eval "$(xdotool getwindowgeometry --shell "$win")"
      xdotool mousemove $((X + 626)) $((Y + 472)) click 1  # close
    else
      fail "no window after the box: $(head -c 300 "$work/err.txt")"
    fi
  else
    fail "no dialog after the box"
  fi
else
  fail "no box for a folder without data: $(head -c 300 "$work/err.txt")"
fi
wait_exit $pid 10
[ "$code" = 0 ] && pass "ends with 0 after the window closes" || fail "after the box: exit $code"

# --- the same box, quit: exit code 1 and no window
"$program" --choose "$work/nodata" >"$work/out.txt" 2>&1 &
pid=$!
if box=$(wait_box $pid); then
  sleep 0.3
  xdotool windowfocus --sync "$box" key Escape  # quit
  wait_exit $pid 10
  [ "$code" = 1 ] && pass "quitting the box ends with 1" || fail "quit: exit $code"
else
  fail "no box to quit"
  kill $pid 2>/dev/null
fi

# --- a folder with data, named as a file manager does: it opens at once
"$program" --choose "$demo" >"$work/out.txt" 2>&1 &
pid=$!
if win=$(wait_window $pid); then
  pass "a folder with data named with --choose opens without the dialog"
  sleep 0.5
  eval "$(xdotool getwindowgeometry --shell "$win")"
  xdotool mousemove $((X + 626)) $((Y + 472)) click 1  # close
else
  fail "--choose DEMO: $(head -c 300 "$work/out.txt")"
fi
wait_exit $pid 10

[ $failures = 0 ] && echo "all --choose checks passed" || echo "$failures --choose checks failed"
exit $failures
