#!/usr/bin/env bash
# Checks the built Debian packages as a machine they are installed on sees
# them: their dependencies (FFmpeg for the exporter's package alone), lintian
# at its default level, their files unpacked into a scratch root, the desktop
# entry and metainfo validated, a manual page and the Debian documentation
# for every program, and the installed program started on the installed demo
# under a private X display:
# check_package.sh <tolvemi.deb> [<tolvemi-export.deb>]
set -u
deb=$1
export_deb=${2:-}
source "$(dirname "$0")/../e2e/display.sh"

root=$work/root
for package in "$deb" $export_deb; do
  dpkg-deb -x "$package" "$root" || { echo "FAIL: cannot unpack $package"; exit 1; }
  # Errors and warnings fail; the informational tags do not.
  lintian --fail-on error,warning "$package" >"$work/lintian.txt" 2>&1 &&
    pass "lintian passes $(basename "$package")" ||
    { fail "lintian on $(basename "$package")"; cat "$work/lintian.txt"; }
done
share=$root/usr/share
program=$root/usr/bin/tolvemi

# --- what the packages ask for
depends=$(dpkg-deb -f "$deb" Depends)
for need in libqt6widgets6 libqt6gui6 libqt6core6 zlib1g libjpeg62-turbo 'fonts-ipafont-gothic | fonts-noto-cjk'; do
  grep -qF "$need" <<<"$depends" && pass "depends on $need" || fail "no $need in Depends: $depends"
done
# The video export needs FFmpeg's libraries, and only it.
grep -q 'libav\|libswscale' <<<"$depends" && fail "the window's package pulls in FFmpeg: $depends" ||
  pass "the window's package needs no FFmpeg"
if [ -n "$export_deb" ]; then
  export_depends=$(dpkg-deb -f "$export_deb" Depends)
  for need in libavcodec libavformat libswscale libavutil 'fonts-ipafont-gothic | fonts-noto-cjk'; do
    grep -qF "$need" <<<"$export_depends" && pass "tolvemi-export depends on $need" ||
      fail "no $need in tolvemi-export's Depends: $export_depends"
  done
  [ "$(dpkg-deb -f "$export_deb" Package)" = tolvemi-export ] && dpkg-deb -c "$export_deb" | grep '/usr/bin/tolvemi-export$' >/dev/null &&
    ! dpkg-deb -c "$deb" | grep '/usr/bin/tolvemi-export$' >/dev/null && pass "tolvemi-export has a package of its own" ||
    fail "tolvemi-export is not alone in its package"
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
# --- Debian's documentation: every package's machine-readable copyright and
# changelog, the README that --help points to, and every program's manual page
for package in "$deb" $export_deb; do
  name=$(dpkg-deb -f "$package" Package)
  head -n1 "$share/doc/$name/copyright" 2>/dev/null |
    grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' &&
    grep -qx 'License: Expat' "$share/doc/$name/copyright" && pass "$name: machine-readable copyright" ||
    fail "$name: no machine-readable copyright file"
  zcat "$share/doc/$name/changelog.gz" 2>/dev/null | head -n1 | grep -q "^tolvemi ($(dpkg-deb -f "$package" Version))" &&
    pass "$name: changelog of this version" || fail "$name: no changelog for its version"
done
zcat "$share/doc/tolvemi/README.md.gz" 2>/dev/null | grep -q '^## Your own data' && pass "the README is installed" ||
  fail "no README under /usr/share/doc/tolvemi"
for installed in "$root"/usr/bin/*; do
  name=$(basename "$installed")
  page=$share/man/man1/$name.1.gz
  [ -f "$page" ] && zcat "$page" | grep -q "^\.SH NAME" && pass "$name has a manual page" || fail "no manual page for $name"
done

# --- the program itself
# The window and whichever companion programs the package carries: each one
# starts (its libraries resolve) and links no test code.
for installed in "$root"/usr/bin/*; do
  name=$(basename "$installed")
  ldd "$installed" | grep -q 'libQt6Test' && fail "$name links Qt Test" || pass "no Qt Test in $name"
  "$installed" --help >/dev/null 2>&1 && pass "$name --help answers" || fail "$name --help"
  version=$(dpkg-deb -f "$deb" Version)
  [ "$("$installed" --version)" = "$name $version" ] && pass "$name --version says $version" ||
    fail "$name --version: $("$installed" --version 2>&1)"
done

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
