#!/usr/bin/env bash
# The program's command line, run for real: the answers that open no
# window, the refusals with exit code 2, the message and exit code 1 for a
# folder without a vote record file, the README's worked example, and a folder named on the command
# line that shows the same chart as starting inside it.
set -u
program=$1
demo=$2
version=$3
close_window=$4
checker=${5:-}
readme="$(cd "$(dirname "$0")/../.." && pwd)/README.md"
source "$(dirname "$0")/display.sh"

# Runs the program with the given arguments and no display, so that any
# attempt at a window fails; sets code, out and err.
run_plain() {
  (unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM; "$program" "$@" >"$work/out" 2>"$work/err")
  code=$?
  out=$(cat "$work/out")
  err=$(cat "$work/err")
}
lines() { [ -z "$1" ] && echo 0 || printf '%s\n' "$1" | wc -l; }

# --- answers: exit 0, on standard output, without a display
for option in --help -h; do
  run_plain "$option"
  if [ "$code" = 0 ] && grep -q '^Usage: tolvemi \[FOLDER\]' <<<"$out" && grep -q 'Your own data' <<<"$out" &&
    [ -z "$err" ]; then
    pass "$option prints the usage"
  else
    fail "$option: exit $code, out: $out, err: $err"
  fi
done
run_plain --version
[ "$code" = 0 ] && [ "$out" = "tolvemi $version" ] && [ -z "$err" ] && pass "--version prints tolvemi $version" ||
  fail "--version: exit $code, out: $out, err: $err"

# --- refusals: exit 2, one line on standard error naming the culprit
mkdir -p "$work/cwd" && cd "$work/cwd" && : >a-file
while IFS='|' read -r label expected args; do
  # shellcheck disable=SC2086
  run_plain $args
  if [ "$code" = 2 ] && [ -z "$out" ] && [ "$(lines "$err")" = 1 ] && grep -qF -- "$expected" <<<"$err"; then
    pass "$label: $err"
  else
    fail "$label: exit $code, out: $out, err: $err"
  fi
done <<'CASES'
unknown long option|'--frobnicate'|--frobnicate
unknown short option|'-x'|-x
an option Qt would take|'-platform'|-platform offscreen
a folder that does not exist|no folder named 'nowhere'|nowhere
a file named as the folder|'a-file' is not a folder|a-file
two folders|'b'|a b
CASES

# --- no vote record file: one line naming the file and the absolute folder, exit 1
mkdir -p "$work/empty"
for how in inside named; do
  if [ $how = inside ]; then
    cd "$work/empty" && env -u XDG_RUNTIME_DIR "$program" 2>"$work/err" & pid=$!
  else
    cd "$work/cwd" && env -u XDG_RUNTIME_DIR "$program" ../empty 2>"$work/err" & pid=$!
  fi
  wait_exit $pid 10
  # Outside a desktop session too: nothing but the program's own line.
  err=$(cat "$work/err")
  if [ "$code" = 1 ] && [ "$(lines "$err")" = 1 ] &&
    grep -qF "no vote record file 'data/tolvemi.chd' in $work/empty; to open another folder, name it: tolvemi FOLDER" <<<"$err"; then
    pass "no vote record file ($how): exit 1, $err"
  else
    fail "no vote record file ($how): exit $code, err: $err"
  fi
done

# --- a folder named on the command line: the same chart as started inside it
snap_chart() {
  local pid=$1 name=$2 win pos size
  win=$(wait_window "$pid") || return 1
  sleep 0.5
  read -r pos size <<<"$(xdotool getwindowgeometry "$win" | awk '/Position/ {print $2} /Geometry/ {print $2}' | paste -sd' ')"
  import -window root -crop "665x393+${pos%,*}+${pos#*,}" "$work/$name.png"
  "$close_window" "$win"
}
cd "$demo" && "$program" & pid=$!
snap_chart $pid inside || fail "no window started inside the demo folder"
wait_exit $pid 10
cd "$work/cwd" && "$program" "$demo" & pid=$!
if snap_chart $pid named; then
  wait_exit $pid 10
  colours=$(convert "$work/named.png" -format %k info:)
  diff=$(compare -metric AE "$work/inside.png" "$work/named.png" null: 2>&1 | cut -d' ' -f1)
  [ "$colours" -gt 8 ] && [ "$diff" = 0 ] && pass "tolvemi FOLDER shows the folder's chart ($colours colours)" ||
    fail "tolvemi FOLDER: $colours colours, $diff pixels differ from the chart started inside"
  [ "$code" = 0 ] && pass "tolvemi FOLDER ends with 0 when closed" || fail "tolvemi FOLDER: exit $code"
else
  fail "no window for tolvemi FOLDER"
  kill $pid 2>/dev/null
fi
[ "$PWD" = "$work/cwd" ] || fail "the script lost its folder"

# --- the README's worked example, run as written: the folder passes the
# check and opens on its first frame: the bars of candidates 0 and 1 in their
# colours, none yet for candidate 2
if [ -n "$checker" ]; then
  example=$(sed -n '/^### A worked example/,/^### /p' "$readme" | awk '/^```bash$/ {f = 1; next} /^```$/ {f = 0} f')
  tolvemi-check() { "$checker" "$@" >"$work/check.txt"; }
  tolvemi() {
    local pid win pos size
    "$program" "$@" & pid=$!
    win=$(wait_window $pid) || return 1
    sleep 0.5
    read -r pos size <<<"$(xdotool getwindowgeometry "$win" | awk '/Position/ {print $2} /Geometry/ {print $2}' | paste -sd' ')"
    import -window root -crop "665x393+${pos%,*}+${pos#*,}" "$work/example.png"
    "$close_window" "$win"
    wait_exit $pid 10
    [ "$code" = 0 ]
  }
  mkdir -p "$work/readme" && cd "$work/readme"
  if [ -n "$example" ] && (eval "$example"); then
    colours=$(convert "$work/example.png" -format %c histogram:info:- 2>/dev/null)
    missing=""
    for c in E83030 2A6CF0; do grep -q "#$c" <<<"$colours" || missing="$missing $c"; done
    [ -z "$missing" ] && ! grep -q "#28B040" <<<"$colours" &&
      pass "the README's example passes the check and shows the first frame's two bars" ||
      fail "the README's example: missing bar colours$missing, or candidate 2 drawn too early"
  else
    fail "the README's example did not run: $(tail -n 3 "$work/check.txt" 2>/dev/null)"
  fi
fi

[ $failures = 0 ] && echo "all command-line checks passed" || echo "$failures command-line checks failed"
exit $failures
