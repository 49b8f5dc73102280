#!/usr/bin/env bash
# Checks a built Debian package as a machine it is installed on sees it: its
# dependencies, its files unpacked into a scratch root, the desktop entry and
# metainfo validated, and the installed program started on the installed
# demo under a private X display: check_package.sh <package.deb>
set -u
deb=$1
source "$(dirname "$0")/../e2e/display.sh"

root=$work/root
dpkg-deb -x "$deb" "$root" || { echo "FAIL: cannot unpack $deb"; exit 1; }
share=$root/usr/share
program=$root/usr/bin/tolvemi

# --- what the package asks for
depends=$(dpkg-deb -f "$deb" Depends)
for need in libqt6widgets6 libqt6gui6 libqt6core6 zlib1g libjpeg62-turbo 'fonts-ipafont-gothic | fonts-noto-cjk'; do
  grep -qF "$need" <<<"$depends" && pass "depends on $need" || fail "no $need in Depends: $depends"
done
# The video export, where the package carries it, needs FFmpeg's libraries.
if dpkg-deb -c "$deb" | grep '/usr/bin/tolvemi-export$' >/dev/null; then
  for need in libavcodec libavformat libswscale libavutil; do
    grep -qF "$need" <<<"$depends" && pass "depends on $need" || fail "no $need in Depends: $depends"
  done
fi
grep -qF qt6-wayland <<<"$(dpkg-deb -f "$deb" Recommends)" && pass "recommends qt6-wayland" ||
  fail "qt6-wayland not recommended"

# --- the files, named by one application id
entries=("$share"/applications/*.desktop)
[ ${#entries[@]} = 1 ] && [ -f "${entries[0]}" ] && pass "one desktop entry" || fail "desktop entries: ${entries[*]}"
desktop=${entries[0]}
id=$(basename "$desktop" .desktop)
metainfo=$share/metainfo/$id.metainfo.xml
[ -x "$program" ] && pass "the program is installed" || fail "no /usr/bin/tolvemi"
desktop-file-validate "$desktop" && pass "desktop entry validates" || fail "desktop-file-validate $id.desktop"
appstreamcli validate --no-net "$metainfo" >"$work/as.txt" 2>&1 && pass "metainfo validates" ||
  { fail "appstreamcli validate $id.metainfo.xml"; cat "$work/as.txt"; }
grep -q "<id>$id</id>" "$metainfo" && grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" &&
  pass "metainfo names the desktop entry $id" || fail "metainfo does not match $id.desktop"
grep -qx 'Exec=tolvemi --choose %f' "$desktop" && pass "the menu starts tolvemi --choose %f" || fail "Exec line"
grep -qx 'MimeType=inode/directory;' "$desktop" && pass "the entry opens folders" || fail "MimeType line"
grep -qx "Icon=$id" "$desktop" && pass "the entry names the icon $id" || fail "Icon line"
for size in 16x16 32x32 48x48 64x64 128x128 256x256; do
  [ "$(identify -format %wx%h "$share/icons/hicolor/$size/apps/$id.png" 2>/dev/null)" = "$size" ] ||
    fail "no $size icon"
done
[ -f "$share/icons/hicolor/scalable/apps/$id.svg" ] && pass "icon in every size" || fail "no scalable icon"
[ -f "$share/doc/tolvemi/copyright" ] && pass "licence installed" || fail "no copyright file"

# --- the program itself
# The window and whichever companion programs the package carries: each one
# starts (its libraries resolve) and links no test code.
for installed in "$root"/usr/bin/*; do
  name=$(basename "$installed")
  ldd "$installed" | grep -q 'libQt6Test' && fail "$name links Qt Test" || pass "no Qt Test in $name"
  "$installed" --help >/dev/null 2>&1 && pass "$name --help answers" || fail "$name --help"
done
version=$(dpkg-deb -f "$deb" Version)
[ "$("$program" --version)" = "tolvemi $version" ] && pass "--version says $version" ||
  fail "--version: $("$program" --version)"

cd "$share/tolvemi/demo"
"$program" >"$work/out.txt" 2>&1 &
pid=$!
if win=$(wait_window $pid); then
  pass "the installed program opens the installed demo"
  sleep 0.5
  # The window carries the program's icon for the window manager.
  xprop -id "$win" _NET_WM_ICON | grep -q '_NET_WM_ICON(CARDINAL) = ' && pass "the window has the icon" ||
    fail "no window icon"
  eval "$(xdotool getwindowgeometry --shell "$win")"
  xdotool mousemove $((X + 546)) $((Y + 472)) click 1  # play
  sleep 0.5
  xdotool mousemove $((X + 626)) $((Y + 472)) click 1  # close
else
  fail "no window: $(head -c 300 "$work/out.txt")"
fi
wait_exit $pid 10
[ "$code" = 0 ] && pass "ends with 0" || fail "exit $code"

[ $failures = 0 ] && echo "all package checks passed" || echo "$failures package checks failed"
exit $failures
