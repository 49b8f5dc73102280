#!/usr/bin/env bash
# The first ten minutes, as a new user has them: a fresh clone of the
# repository (its committed state), scripts/run.sh, which builds and opens the
# demo, and then the README's worked example pasted as printed, which must
# pass the check and open the example's window on its first frame.
# run_readme.sh REPOSITORY
set -u
repository=$1
source "$(dirname "$0")/display.sh"

clone=$work/clone
git clone -q "$repository" "$clone" || { fail "cannot clone $repository"; exit 1; }
cd "$clone"
# Only what a new user's shell has: no build folder on PATH.
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin

# Closes the window of pid $1 with its close button once it shows; sets code.
close_when_shown() {
  local win
  win=$(wait_window "$1") || return 1
  sleep 0.5
  eval "$(xdotool getwindowgeometry --shell "$win")"
  xdotool mousemove $((X + 626)) $((Y + 472)) click 1
  wait_exit "$1" 30
}

# --- scripts/run.sh: builds, then opens the demo (up to five minutes to build)
scripts/run.sh >"$work/run.txt" 2>&1 &
pid=$!
for _ in $(seq 3000); do
  xdotool search --onlyvisible --name '^投票結果$' >/dev/null 2>&1 && break
  kill -0 $pid 2>/dev/null || break
  sleep 0.1
done
if close_when_shown $pid && [ "$code" = 0 ]; then
  pass "scripts/run.sh opens the demo"
else
  fail "scripts/run.sh: exit ${code:-none}: $(tail -n 5 "$work/run.txt")"
  kill $pid 2>/dev/null
fi
grep -qF "$clone/build-run/bin" "$work/run.txt" && pass "run.sh says where the programs are" ||
  fail "run.sh does not say where the programs are"

# --- the README's example, as printed, in the clone's folder
example=$(sed -n '/^### A worked example/,/^### /p' README.md | awk '/^```bash$/ {f = 1; next} /^```$/ {f = 0} f')
[ -n "$example" ] || { fail "no example block in the README"; exit 1; }
bash -e -c "$example" >"$work/example.txt" 2>&1 &
pid=$!
if win=$(wait_window $pid); then
  sleep 0.5
  read -r pos size <<<"$(xdotool getwindowgeometry "$win" | awk '/Position/ {print $2} /Geometry/ {print $2}' | paste -sd' ')"
  import -window root -crop "665x393+${pos%,*}+${pos#*,}" "$work/example.png"
  colours=$(convert "$work/example.png" -format %c histogram:info:- 2>/dev/null)
  missing=""
  for c in E83030 2A6CF0; do grep -q "#$c" <<<"$colours" || missing="$missing $c"; done
  [ -z "$missing" ] && pass "the example opens on its first frame's two bars" || fail "bar colours missing:$missing"
  eval "$(xdotool getwindowgeometry --shell "$win")"
  xdotool mousemove $((X + 626)) $((Y + 472)) click 1
  wait_exit $pid 10
  [ "$code" = 0 ] && pass "the example ends with 0" || fail "the example: exit $code"
else
  wait_exit $pid 10
  fail "the example opened no window (exit $code): $(tail -n 5 "$work/example.txt")"
fi
grep -q "^no problems found$" "$work/example.txt" && pass "tolvemi-check finds no problem in the example" ||
  fail "tolvemi-check: $(tail -n 5 "$work/example.txt")"
grep -q "command not found" "$work/example.txt" && fail "a command of the example is missing"

[ $failures = 0 ] && echo "all first-run checks passed" || echo "$failures first-run checks failed"
exit $failures
