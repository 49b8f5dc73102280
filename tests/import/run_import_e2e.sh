#!/usr/bin/env bash
# The way from a CSV pair to the chart: tolvemi-import makes a folder from
# the CSV files here, tolvemi-check (when given) finds nothing wrong in it,
# and `tolvemi FOLDER`, started in another folder, shows the first minute's
# bars in the candidates' colours.
set -u
importer=$1
program=$2
fixtures=$3
checker=${4:-}
source "$(dirname "$0")/../e2e/display.sh"

# The colours found in a screen rectangle, one rrggbb a line.
colours() {
  import -window root -crop "$1" +repage -depth 8 -format %c histogram:info:- 2>/dev/null |
    grep -o '#[0-9A-F]\{6\}' | sort -u
}

if "$importer" "$fixtures/records.csv" "$fixtures/candidates.csv" "$work/vote"; then
  pass "import"
else
  fail "import ended with $?"
fi
if [ -n "$checker" ]; then
  "$checker" "$work/vote" >"$work/check.txt" 2>&1 && pass "tolvemi-check finds no problem" ||
    fail "tolvemi-check: $(cat "$work/check.txt")"
fi
mkdir -p "$work/elsewhere" && cd "$work/elsewhere"
"$program" "$work/vote" & pid=$!
if win=$(wait_window $pid); then
  sleep 0.5
  read -r x y w h < <(xdotool getwindowgeometry "$win" |
    awk '/Position/ {split($2, p, ","); print p[1], p[2]} /Geometry/ {split($2, g, "x"); print g[1], g[2]}' | paste -sd' ')
  found=$(colours "${w}x${h}+${x}+${y}")
  # 21:04 holds candidates 0 (E83030) and 1 (2A6CF0); 2 (10C0E8) joins later.
  grep -qx '#E83030' <<<"$found" && pass "bar of candidate 0" || fail "no bar in E83030"
  grep -qx '#2A6CF0' <<<"$found" && pass "bar of candidate 1" || fail "no bar in 2A6CF0"
  grep -qx '#10C0E8' <<<"$found" && fail "candidate 2 shown before its first record" || pass "candidate 2 not yet shown"
  kill $pid 2>/dev/null
  wait $pid 2>/dev/null
else
  fail "no window for the imported folder"
fi

[ $failures = 0 ] && echo "all import end-to-end checks passed" || echo "$failures import end-to-end checks failed"
exit $failures
