#!/usr/bin/env bash
# The way from a CSV pair to the chart: tolvemi-import makes a folder from
# the CSV files here, tolvemi-check (when given) finds nothing wrong in it,
# and `tolvemi FOLDER`, started in another folder, shows the first minute's
# bars in the candidates' colours. Then the same for one wide table, as
# other tools keep a race, its colours from the palette.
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

# Years, a thousands separator and an empty cell: Chile has no value in 1950.
printf 'year,France,Japan,Chile\n1950,"1,200",500,\n1955,1300,,80\n' >"$work/wide.csv"
if "$importer" "$work/wide.csv" "$work/wide"; then
  pass "import of a wide table"
else
  fail "import of a wide table ended with $?"
fi
if [ -n "$checker" ]; then
  "$checker" "$work/wide" >"$work/wide-check.txt" 2>&1 && pass "tolvemi-check finds no problem in the wide table" ||
    fail "tolvemi-check: $(cat "$work/wide-check.txt")"
  for said in "4 records in 2 frames" "time span: 1950-01-01 00:00:00 to 1955-01-01 00:00:00" "total points 1300" \
    'candidate 2, line 3: "Chile"'; do
    grep -qF "$said" "$work/wide-check.txt" && pass "check says $said" || fail "check does not say $said"
  done
  colour_of() { sed -n "s/.*\"$1\", colour \([0-9A-F]\{6\}\).*/\1/p" "$work/wide-check.txt"; }
  france=$(colour_of France) chile=$(colour_of Chile)
  "$program" "$work/wide" & pid=$!
  if [ -n "$france" ] && [ "$france" != "$chile" ] && win=$(wait_window $pid); then
    sleep 0.5
    read -r x y w h < <(xdotool getwindowgeometry "$win" |
      awk '/Position/ {split($2, p, ","); print p[1], p[2]} /Geometry/ {split($2, g, "x"); print g[1], g[2]}' | paste -sd' ')
    found=$(colours "${w}x${h}+${x}+${y}")
    grep -qx "#$france" <<<"$found" && pass "France's bar in its palette colour" || fail "no bar in $france"
    grep -qx "#$chile" <<<"$found" && fail "Chile shown in 1950" || pass "Chile not shown in 1950"
  else
    fail "no window for the wide table, or France ($france) and Chile ($chile) share a colour"
  fi
  kill $pid 2>/dev/null
  wait $pid 2>/dev/null
fi

# A long table: dates, candidates by name, no first or second; rows out of order.
printf 'date,candidate,total\n2012-01-02,Rain,4\n2012-01-01,Rain,3\n2012-01-01,Snow,1\n2012-01-02,Sun,9\n2012-01-03,Snow,5\n' \
  >"$work/long.csv"
if "$importer" "$work/long.csv" "$work/long"; then
  pass "import of a long table"
else
  fail "import of a long table ended with $?"
fi
if [ -n "$checker" ]; then
  "$checker" "$work/long" >"$work/long-check.txt" 2>&1 && pass "tolvemi-check finds no problem in the long table" ||
    fail "tolvemi-check: $(cat "$work/long-check.txt")"
  for said in "5 records in 3 frames" "time span: 2012-01-01 00:00:00 to 2012-01-03 00:00:00" \
    "total points 9, first choices 0, second choices 0" 'candidate 0, line 1: "Rain"' 'candidate 2, line 3: "Sun"'; do
    grep -qF "$said" "$work/long-check.txt" && pass "check says $said" || fail "check does not say $said"
  done
fi

[ $failures = 0 ] && echo "all import end-to-end checks passed" || echo "$failures import end-to-end checks failed"
exit $failures
