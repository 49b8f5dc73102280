#!/usr/bin/env bash
# tolvemi --choose, as started from a menu in a folder without data: the
# folder dialog opens, the program runs in the chosen folder; cancelling the
# dialog ends the program with 0 and no window.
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
  fail "no folder dialog"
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

[ $failures = 0 ] && echo "all --choose checks passed" || echo "$failures --choose checks failed"
exit $failures
