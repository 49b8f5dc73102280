# Sourced by the end-to-end scripts: a private X display for the whole run,
# a scratch folder, and the helpers that wait for the program.
work=$(mktemp -d)
failures=0
trap 'kill $xvfb_pid 2>/dev/null; rm -rf "$work"' EXIT

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

# One display for every case; -displayfd avoids racing for a number.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"
unset QT_QPA_PLATFORM
export TZ=Asia/Tokyo
# The program's settings (the folders opened before) stay in the scratch folder.
export XDG_CONFIG_HOME=$work/config

# Waits for a window titled 投票結果 while pid $1 runs; prints its id. The
# small load window of a slow start, 320 pixels wide, comes before the
# window or the box and is passed over.
wait_window() {
  local found width
  for _ in $(seq 100); do
    for found in $(xdotool search --onlyvisible --name '^投票結果$' 2>/dev/null); do
      width=$(xdotool getwindowgeometry "$found" 2>/dev/null | awk '/Geometry/ {split($2, s, "x"); print s[1]}')
      [ -n "$width" ] && [ "$width" != 320 ] && { echo "$found"; return 0; }
    done
    kill -0 "$1" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# Waits up to $2 seconds for pid $1 to end; sets code to its exit code.
wait_exit() {
  for _ in $(seq $(($2 * 10))); do
    if ! kill -0 "$1" 2>/dev/null; then
      wait "$1"
      code=$?
      return 0
    fi
    sleep 0.1
  done
  kill -9 "$1" 2>/dev/null
  code=timeout
}
