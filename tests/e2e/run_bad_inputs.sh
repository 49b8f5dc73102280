#!/usr/bin/env bash
# The real program on damaged and hostile files: each case must open its
# window (or its error box), survive a little playback, and end with exit
# code 0 when closed, without a crash, a hang or a sanitizer report.
set -u
program=$1
demo=$2
source "$(dirname "$0")/display.sh"

# Little-endian 32-bit value as printf escapes.
le32() {
  local v=$(($1 & 0xFFFFFFFF))
  printf '\\x%02x\\x%02x\\x%02x\\x%02x' $((v & 255)) $((v >> 8 & 255)) $((v >> 16 & 255)) $((v >> 24 & 255))
}
# One record: time candidate total first second.
record() { printf '%b' "$(le32 "$1")$(printf '\\x%02x' $(($2 & 255)))$(le32 "$3")$(le32 "$4")$(le32 "$5")"; }
# Frames one minute apart from time $1, $2 frames, candidates 0..$3-1.
frames() {
  local f c
  for ((f = 0; f < $2; f++)); do
    for ((c = 0; c < $3; c++)); do record $(($1 + 60 * f)) "$c" $((100 * c + f)) $((c + f)) "$f"; done
  done
}
# $1 bytes of fixed pseudo-random garbage, about half of them zero, as in
# a program file: the same on every run, so a failure can be repeated.
garbage() {
  LC_ALL=C awk -v n="$1" 'BEGIN { x = 12345; for (i = 0; i < n; i++) {
    x = (x * 1103515245 + 12345) % 2147483648; b = int(x / 65536) % 256
    printf "%c", (int(x / 256) % 2 ? b : 0) } }'
}
list() { printf '\x90\xD4\tFF0000\r\n\x90\xC2\t0000FF\tblue.jpg\r\n\x97\xCE\t00FF00\tgreen.jpg\r\n'; }

# Sets up case $1 in its own folder: data/ holds what the callback writes.
prepare() {
  rm -rf "$work/case" && mkdir -p "$work/case/data" "$work/case/icon" && cd "$work/case"
  list >data/tolvemi.nmc
  cp "$demo"/icon/c01.jpg icon/blue.jpg
  cp "$demo"/icon/c03.jpg icon/green.jpg
}

# Starts the program in the prepared folder; sets pid. A start refused
# because the private display did not answer (seen once on a loaded
# machine) says nothing about the program: it is tried once more, and said.
start_program() {
  "$program" >"$work/out.txt" 2>&1 &
  pid=$!
  wait_window $pid >/dev/null && return
  if ! kill -0 $pid 2>/dev/null && grep -q '^tolvemi: cannot open the display' "$work/out.txt"; then
    echo "note: the display did not answer; started again"
    "$program" >"$work/out.txt" 2>&1 &
    pid=$!
  fi
}

# Runs the program in the prepared folder: closes its window or its box,
# and expects the exit code $2 (0 unless given).
run_case() {
  local name=$1 expected=${2:-0} pid id size
  start_program
  id=$(wait_window $pid)
  if [ -n "$id" ]; then
    sleep 0.3
    size=$(xdotool getwindowgeometry "$id" 2>/dev/null | awk '/Geometry/ {print $2}')
    if [ "$size" = "665x484" ]; then
      eval "$(xdotool getwindowgeometry --shell "$id")"
      xdotool mousemove $((X + 546)) $((Y + 472)) click 1  # play
      sleep 0.6
      xdotool mousemove $((X + 300)) $((Y + 442)) click 1  # scale bar
      xdotool mousemove $((X + 626)) $((Y + 472)) click 1  # close
    else
      xdotool windowfocus --sync "$id" key Return 2>/dev/null
    fi
  fi
  wait_exit $pid 10
  if [ "$code" = "$expected" ] && ! grep -qE 'ERROR: (Address|Leak)Sanitizer|runtime error' "$work/out.txt"; then
    pass "$name"
  else
    fail "$name (exit $code)"
    head -5 "$work/out.txt"
  fi
}

# Runs the program in the prepared folder and expects the error box, never
# the main window, within a few seconds: its text must match the pattern $2,
# and OK ends the program with 1, as the start failed (with $3 when given).
run_box_case() {
  local name=$1 pattern=$2 expected=${3:-1} pid box size text
  "$program" >"$work/out.txt" 2>&1 &
  pid=$!
  if box=$(wait_window $pid); then
    sleep 0.3
    size=$(xdotool getwindowgeometry "$box" | awk '/Geometry/ {print $2}')
    xdotool windowfocus --sync "$box" key ctrl+c
    sleep 0.3
    text=$(xclip -o -selection clipboard 2>/dev/null)
    xdotool windowfocus --sync "$box" key Return
    wait_exit $pid 10
    if [ "$size" != "665x484" ] && grep -qE "$pattern" <<<"$text" && [ "$code" = "$expected" ]; then
      pass "$name"
    else
      fail "$name (window $size, exit $code, text: $text)"
    fi
  else
    wait_exit $pid 1
    fail "$name: no box (exit $code)"
  fi
}

# Runs the program in the prepared folder and expects it to end within a few
# seconds without any window, as it does when there is no vote record file.
run_unopenable_case() {
  local name=$1 pid start elapsed
  start=$(date +%s%N)
  "$program" >"$work/out.txt" 2>&1 &
  pid=$!
  if id=$(wait_window $pid); then
    fail "$name: a window was shown"
    kill $pid 2>/dev/null
    return
  fi
  wait_exit $pid 5
  elapsed=$((($(date +%s%N) - start) / 1000000))
  [ "$code" = "$missing_code" ] && pass "$name ($elapsed ms, exit $code)" \
    || fail "$name (exit $code, without a file $missing_code)"
}

T=1082289600
good() { frames $T 30 3; }

# What a missing vote record file ends with, for the files that cannot be opened.
prepare; rm -f data/tolvemi.chd; "$program" >/dev/null 2>&1 & wait_exit $! 10; missing_code=$code
prepare; rm -f data/tolvemi.chd; mkfifo data/tolvemi.chd; run_unopenable_case "a FIFO as the vote file"
prepare; rm -f data/tolvemi.chd; ln -s /dev/zero data/tolvemi.chd; run_unopenable_case "/dev/zero as the vote file"
prepare; rm -f data/tolvemi.chd; mkdir data/tolvemi.chd; run_unopenable_case "a folder as the vote file"
# 64 MB of zeros in 64 KB of gzip; the limit lowered to 100000 records.
prepare; head -c 64M /dev/zero | gzip -9 -c >data/tolvemi.chd
  TOLVEMI_RECORD_LIMIT=100000 run_box_case "a gzip bomb stops at the record limit" \
    '^投票データファイル「data\\tolvemi\.chd」が大きすぎます \(上限 100000 レコード\)$'
prepare; good | gzip -c >g.gz; size=$(stat -c %s g.gz)
  { head -c $((size - 8)) g.gz; printf '\xde\xad\xbe\xef'; tail -c 4 g.gz; } >data/tolvemi.chd
  run_box_case "gzip with a bad CRC is damaged" '^投票データファイル「data\\tolvemi\.chd」が壊れています\.$'
prepare; good | gzip -1 -c >g.gz; size=$(stat -c %s g.gz)
  { head -c $((size / 2)) g.gz; printf '\xff\xff\xff\xff\xff\xff'; tail -c $((size - size / 2 - 6)) g.gz; } >data/tolvemi.chd
  run_box_case "gzip with corrupt deflate data is damaged" '^投票データファイル「data\\tolvemi\.chd」が壊れています\.$'
prepare; good | gzip -c | head -c 300 >data/tolvemi.chd; run_case "gzip cut short"
  grep -qE '^tolvemi: data/tolvemi\.chd ends inside a gzip member; [0-9]+ records read$' "$work/out.txt" \
    && pass "gzip cut short: one line on standard error" || fail "gzip cut short: standard error: $(head -3 "$work/out.txt")"
prepare; { good | gzip -c; printf 'garbage after the member'; } >data/tolvemi.chd; run_case "garbage after a gzip member"
  grep -qE '^tolvemi: data/tolvemi\.chd holds 24 bytes after its last gzip member that begin no member; left unread$' \
    "$work/out.txt" && pass "garbage after a gzip member: one line on standard error" \
    || fail "garbage after a gzip member: standard error: $(head -3 "$work/out.txt")"
# Taken for gzip, whose header is wrong: the damaged file's box, exit 1.
prepare; { printf '\x1f\x8b\x5e\x00'; good; } >data/tolvemi.chd; run_case "plain file starting 1F 8B" 1
prepare; printf 'x' >data/tolvemi.chd; run_case "a file of one byte"
prepare; { good; record $T 7 5 5 5; record $T -3 9 9 9; record $T 127 1 1 1; record $T -128 2 2 2; } >data/tolvemi.chd
  run_case "candidate numbers beyond the list and negative"
prepare; { record $T 0 2147483647 2147483647 -2147483648; record $T 1 -2147483648 0 2147483647; record $((T + 60)) 0 1 1 1; } >data/tolvemi.chd
  run_case "values at INT32_MIN and INT32_MAX"
prepare; { frames -2147483648 3 2; frames -100 3 2; } >data/tolvemi.chd; run_case "stamps before 1970"
prepare; { frames 2147483400 3 2; record 2147483647 0 9 9 9; } >data/tolvemi.chd; run_case "stamps near 2038"
prepare; good >data/tolvemi.chd
  { head -c 200 "$demo/icon/c01.jpg"; } >icon/blue.jpg
  { printf '\xff\xd8\xff\xc0\x00\x11\x08\xea\x60\xea\x60\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01\xff\xda'; } >icon/green.jpg
  run_case "a broken and a huge JPEG icon"
prepare; good >data/tolvemi.chd; head -c 4096 "$program" >data/tolvemi.nmc; run_case "a candidate list of binary garbage"
prepare; garbage 5000 | gzip -c >data/tolvemi.chd; run_case "binary garbage as records"

# The candidate list and its icons: special files, the line limit, names
# found as the data's system finds them, and the budget for icon pixels.
prepare; good >data/tolvemi.chd; rm data/tolvemi.nmc; mkfifo data/tolvemi.nmc; run_case "a FIFO as the candidate list"
prepare; good >data/tolvemi.chd; ln -sf /dev/zero data/tolvemi.nmc; run_case "/dev/zero as the candidate list"
prepare; good >data/tolvemi.chd; rm icon/green.jpg; mkfifo icon/green.jpg; ln -sf /dev/zero icon/blue.jpg
  run_case "a FIFO and /dev/zero as icons"
prepare; good >data/tolvemi.chd; yes $'AB\tFF0000' | head -n 65537 >data/tolvemi.nmc
  run_box_case "a candidate list over its line limit" \
    '^候補者リストファイル「data\\tolvemi\.nmc」が大きすぎます \(上限 65536 行\)$' 0
prepare; good >../TOLVEMI.CHD; rm -r data; mkdir Data; mv ../TOLVEMI.CHD Data/; list >Data/TOLVEMI.NMC
  run_case "the data folder and files in upper case"
# 36 icons of 2048 x 2048, 16 MB of pixels each: 32 fill the 512 MB, the
# other 4 are left out, and the window still comes up.
prepare; good >data/tolvemi.chd
  convert -size 2048x2048 xc:'#3366cc' -quality 80 icon/big0.jpg
  for i in $(seq 1 35); do cp icon/big0.jpg "icon/big$i.jpg"; done
  for i in $(seq 0 35); do printf 'Big%02d\tFF0000\tbig%d.jpg\n' "$i" "$i"; done >data/tolvemi.nmc
  run_case "icons over the budget for their pixels"
  grep -qE "^tolvemi: 4 icons left out: the icons' pixels would pass 512 MB$" "$work/out.txt" \
    && pass "icons over the budget: one line on standard error" \
    || fail "icons over the budget: standard error: $(head -3 "$work/out.txt")"

[ $failures = 0 ] && echo "all bad-input checks passed" || echo "$failures bad-input checks failed"
exit $failures
