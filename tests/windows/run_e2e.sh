#!/usr/bin/env bash
# The packaged Windows program end to end, under Xvfb and Wine:
#   run_e2e.sh ZIP MSI LINUX_TOLVEMI CLOSE_WINDOW
# tolvemi.exe from the unzipped package on a folder whose icon name holds a
# CP932 trail byte 0x5C (表.jpg is 95 5C), its chart pixel for pixel against
# the Linux build's chart of the same folder, play, close with 0;
# tolvemi-check.exe on the same folder; tolvemi-import.exe on a small wide
# table, its folder read back by tolvemi-check.exe; the .msi installed and
# removed.
set -u
zip=$1
msi=$2
linux=$3
close_window=$4
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../e2e/display.sh"
cache=${TOLVEMI_WINDOWS_CACHE:-$HOME/.cache/tolvemi-windows}
export WINEPREFIX=${TOLVEMI_WINEPREFIX:-$cache/wineprefix}
# No menu entries on the host for what the installer adds.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# Only what the package holds: no WINEPATH, so a DLL it lacks is missing.
unset WINEPATH QT_PLUGIN_PATH
"$here/wine.sh" cmd /c exit 0 >/dev/null 2>&1  # makes the shared prefix if there is none

geometry() { xdotool getwindowgeometry "$1" | awk '/Position/ {print $2} /Geometry/ {print $2}' | paste -sd' '; }
# Starts a program in the background (pid), waits for its window (win, x0, y0).
open_window() {
  "$@" >"$work/out.txt" 2>&1 &
  pid=$!
  win=$(wait_window_long $pid) || { kill $pid 2>/dev/null; return 1; }
  local pos
  read -r pos size <<<"$(geometry "$win")"
  x0=${pos%,*}
  y0=${pos#*,}
}
# Wine starts in seconds, not tenths.
wait_window_long() {
  for _ in $(seq 300); do
    id=$(xdotool search --onlyvisible --name '^投票結果$' 2>/dev/null | head -n1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    kill -0 "$1" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
click() { xdotool mousemove $((x0 + $1)) $((y0 + $2)) click 1; }
snap() { import -window root -crop "665x393+$x0+$y0" +repage "$work/$1.png"; }
differ() { compare -metric AE "$work/$1.png" "$work/$2.png" null: 2>&1 | cut -d' ' -f1; }

mkdir -p "$work/zip" && (cd "$work/zip" && unzip -q "$zip")
app=$(ls -d "$work"/zip/tolvemi-*-win64)
for f in tolvemi.exe tolvemi-check.exe tolvemi-import.exe libcsv-3.dll licences/libcsv.txt zlib1.dll qt.conf plugins/platforms/qwindows.dll \
  translations/qtbase_ja.qm fonts/ipagp.ttf README.md licences/tolvemi.txt data/tolvemi.chd; do
  [ -e "$app/$f" ] && pass "the zip holds $f" || fail "the zip lacks $f"
done

# The folder: the demo as the zip has it, whose list names 表.jpg.
folder=$work/folder
cp -r "$app/data" "$app/icon" "$work/" && mkdir -p "$folder" && mv "$work/data" "$work/icon" "$folder/"
grep -q $'\x95\x5C\\.jpg' "$folder/data/tolvemi.nmc" && [ -f "$folder/icon/表.jpg" ] &&
  pass "the list names 表.jpg (95 5C) and icon/表.jpg exists" || fail "no 表.jpg in the folder"

if open_window "$linux" "$folder"; then
  sleep 1
  snap linux
  "$close_window" "$win"
  wait_exit $pid 10
  [ "$code" = 0 ] && pass "Linux: closed with 0" || fail "Linux: exit $code"
else
  fail "Linux: no window"
fi

if open_window wine "$app/tolvemi.exe" "$folder"; then
  sleep 2
  [ "$size" = "665x484" ] && pass "Windows: client area 665x484" || fail "Windows: client area $size"
  snap windows
  diff=$(differ linux windows)
  [ "$diff" = 0 ] && pass "the chart is the Linux build's, pixel for pixel" ||
    { fail "the chart differs from the Linux build's in $diff pixels"; cp "$work"/linux.png "$work"/windows.png /tmp/ 2>/dev/null; }
  colours=$(convert "$work/windows.png" -format %k info:)
  [ "$colours" -gt 8 ] && pass "Windows: the chart is drawn ($colours colours)" || fail "Windows: $colours colours"
  click 546 472  # play
  sleep 1.5
  snap playing
  diff=$(differ windows playing)
  [ "$diff" != 0 ] && pass "Windows: playback changes the chart ($diff pixels)" || fail "Windows: no playback"
  click 626 472  # close
  wait_exit $pid 20
  [ "$code" = 0 ] && pass "Windows: the close button ends with 0" || fail "Windows: close button: exit $code"
else
  fail "Windows: no window"; cat "$work/out.txt"
fi

if open_window wine "$app/tolvemi.exe" "$folder"; then
  "$close_window" "$win"
  wait_exit $pid 20
  [ "$code" = 0 ] && pass "Windows: closing the window ends with 0" || fail "Windows: closing the window: exit $code"
else
  fail "Windows: no window for the close box"
fi

wine "$app/tolvemi-check.exe" "$folder" >"$work/check.txt" 2>&1
code=$?
"$(dirname "$linux")/../tools/check/tolvemi-check" "$folder" >"$work/check-linux.txt" 2>&1
linux_code=$?
[ "$code" = "$linux_code" ] && pass "tolvemi-check.exe ends as on Linux ($code)" || fail "tolvemi-check.exe: $code, Linux $linux_code"
# The same findings, the folder's name and line ends apart.
tr -d '\r' <"$work/check.txt" | grep -v '^folder:' >"$work/check-a.txt"
grep -v '^folder:' "$work/check-linux.txt" >"$work/check-b.txt"
cmp -s "$work/check-a.txt" "$work/check-b.txt" && pass "tolvemi-check.exe says what the Linux one says" ||
  { fail "tolvemi-check.exe differs:"; diff "$work/check-a.txt" "$work/check-b.txt" | head -20; }
grep -q '表.jpg' "$work/check-a.txt" && pass "tolvemi-check.exe reads the icon 表.jpg" || fail "no 表.jpg in the check"

# tolvemi-import.exe on a wide table whose header names 表 (95 5C in CP932),
# with times in local time: the folder it makes holds the Linux importer's
# bytes, and tolvemi-check.exe reads the candidates and frames from it.
importer=$(dirname "$linux")/../tools/import/tolvemi-import
checker=$(dirname "$linux")/../tools/check/tolvemi-check
printf 'time,表,Alpha,Beta\r\n1955,120,80,10\r\n1956,130,,20\r\n1957-06,140,95,30\r\n' >"$work/wide.csv"
(cd "$work" && TZ=Asia/Tokyo wine "$app/tolvemi-import.exe" wide.csv imported-w >"$work/import-w.txt" 2>&1)
code=$?
(cd "$work" && TZ=Asia/Tokyo "$importer" wide.csv imported-l >"$work/import-l.txt" 2>&1)
linux_code=$?
[ "$code" = 0 ] && [ "$linux_code" = 0 ] && pass "tolvemi-import.exe ends with 0, as on Linux" ||
  { fail "tolvemi-import.exe: $code, Linux $linux_code"; cat "$work/import-w.txt"; }
cmp -s "$work/imported-w/data/tolvemi.nmc" "$work/imported-l/data/tolvemi.nmc" &&
  head -c 3 "$work/imported-w/data/tolvemi.nmc" | cmp -s - <(printf '\x95\x5C\t') &&
  pass "the list is the Linux importer's, 表 as 95 5C" || fail "the lists differ or lack 95 5C"
cmp -s <(gzip -dc "$work/imported-w/data/tolvemi.chd") <(gzip -dc "$work/imported-l/data/tolvemi.chd") &&
  pass "the records are the Linux importer's" || fail "the records differ from the Linux importer's"
[ -z "$(find "$work" -maxdepth 1 -name '.imported-w.*')" ] && pass "no temporary folder is left" ||
  fail "a temporary folder is left"
TZ=Asia/Tokyo wine "$app/tolvemi-check.exe" "$work/imported-w" 2>&1 | tr -d '\r' | grep -v '^folder:' >"$work/icheck-w.txt"
TZ=Asia/Tokyo "$checker" "$work/imported-l" 2>&1 | grep -v '^folder:' >"$work/icheck-l.txt"
cmp -s "$work/icheck-w.txt" "$work/icheck-l.txt" && pass "tolvemi-check.exe reads the import as on Linux" ||
  { fail "tolvemi-check.exe on the import differs:"; diff "$work/icheck-w.txt" "$work/icheck-l.txt" | head -20; }
grep -q '^vote records: .* 8 records in 3 frames$' "$work/icheck-w.txt" &&
  grep -q 'candidate 0, line 1: "表"' "$work/icheck-w.txt" && grep -q 'candidate 2, line 3: "Beta"' "$work/icheck-w.txt" &&
  grep -q '^time span: 1955-01-01 00:00:00 to 1957-06-01 00:00:00, local time$' "$work/icheck-w.txt" &&
  pass "tolvemi-check.exe: 表, Alpha and Beta, 8 records in 3 frames (an empty cell is no record) from 1955 to 1957-06" ||
  { fail "tolvemi-check.exe on the import:"; cat "$work/icheck-w.txt"; }

# Names outside ASCII all the way: a folder 出力, a picture 絵/表.png whose
# icon becomes icon/表.jpg, named in the list as 95 5C.
mkdir -p "$work/絵" && convert -size 24x16 xc:'#3366CC' "$work/絵/表.png"
printf 'name,colour,icon\n表,#FF0000,絵/表.png\n' >"$work/icons.csv"
(cd "$work" && TZ=Asia/Tokyo wine "$app/tolvemi-import.exe" wide.csv 出力 --candidates icons.csv >"$work/import-w2.txt" 2>&1)
code=$?
(cd "$work" && TZ=Asia/Tokyo "$importer" wide.csv out-l --candidates icons.csv >"$work/import-l2.txt" 2>&1)
linux_code=$?
[ "$code" = 0 ] && [ "$linux_code" = 0 ] && [ -f "$work/出力/icon/表.jpg" ] &&
  pass "tolvemi-import.exe writes 出力/icon/表.jpg from 絵/表.png" ||
  { fail "tolvemi-import.exe into 出力: $code, Linux $linux_code"; cat "$work/import-w2.txt"; }
cmp -s "$work/出力/data/tolvemi.nmc" "$work/out-l/data/tolvemi.nmc" &&
  pass "the list naming 表.jpg is the Linux importer's" || fail "the lists naming 表.jpg differ"
TZ=Asia/Tokyo wine "$app/tolvemi-check.exe" "$work/出力" 2>&1 | tr -d '\r' | grep -v '^folder:' >"$work/icheck-w2.txt"
TZ=Asia/Tokyo "$checker" "$work/out-l" 2>&1 | grep -v '^folder:' >"$work/icheck-l2.txt"
cmp -s "$work/icheck-w2.txt" "$work/icheck-l2.txt" && grep -q '表.jpg' "$work/icheck-w2.txt" &&
  pass "tolvemi-check.exe reads 出力 and its icon 表.jpg as on Linux" ||
  { fail "tolvemi-check.exe on 出力 differs:"; diff "$work/icheck-w2.txt" "$work/icheck-l2.txt" | head -20; }

# The installer: Program Files and a Start-menu entry, then nothing left.
# msiexec reads a name starting with / as an option: the Windows name.
msi_name="Z:${msi//\//\\}"
installed="$WINEPREFIX/drive_c/Program Files/tolvemi"
# Wine puts the machine's Start-menu entries into the user's Start menu.
entry_of() { find "$WINEPREFIX/drive_c" -path '*Start Menu/Programs/tolvemi.lnk' 2>/dev/null | head -n1; }
timeout 120 wine msiexec /i "$msi_name" /qn >/dev/null 2>&1
code=$?
[ "$code" = 0 ] && pass "msiexec /i ends with 0" || fail "msiexec /i: $code"
[ -f "$installed/tolvemi.exe" ] && [ -f "$installed/plugins/platforms/qwindows.dll" ] &&
  pass "installed into Program Files" || fail "nothing in $installed"
entry=$(entry_of)
[ -f "$entry" ] && pass "a Start-menu entry" || fail "no Start-menu entry"
# A shortcut keeps its arguments in UTF-16.
[ -f "$entry" ] && tr -d '\0' <"$entry" | grep -aq -- "--choose" && pass "the entry asks for the folder (--choose)" ||
  fail "the entry does not pass --choose"
timeout 120 wine msiexec /x "$msi_name" /qn >/dev/null 2>&1
code=$?
[ "$code" = 0 ] && pass "msiexec /x ends with 0" || fail "msiexec /x: $code"
[ ! -e "$installed" ] && pass "uninstalled: the folder is gone" || fail "left behind: $(find "$installed" | head -5)"
[ -z "$(entry_of)" ] && pass "uninstalled: the entry is gone" || fail "the Start-menu entry is left"

[ $failures = 0 ] && echo "all Windows end-to-end checks passed" || echo "$failures Windows end-to-end checks failed"
exit $failures
