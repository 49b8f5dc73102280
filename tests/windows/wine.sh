#!/usr/bin/env bash
# Runs a cross-built Windows program under Wine: wine.sh PROGRAM.exe [ARGS...].
# The build's emulator, so ctest runs the Windows tests through it. Every run
# shares one Wine prefix (a new one takes 10 to 20 s to make), and finds the
# DLLs where the libraries were built, as the zip has them beside the program.
set -euo pipefail
cache=${TOLVEMI_WINDOWS_CACHE:-$HOME/.cache/tolvemi-windows}
export WINEPREFIX=${TOLVEMI_WINEPREFIX:-$cache/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installer, no menu entries on the host.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree,mshtml=;winemenubuilder.exe=d"}

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  # One process makes the prefix; the others wait for it.
  (
    flock 9
    [ -f "$WINEPREFIX/system.reg" ] || { wineboot -i >/dev/null 2>&1 && wineserver -w; }
  ) 9>"$WINEPREFIX.lock"
fi

windows_path() { printf 'Z:%s' "${1//\//\\}"; }
dirs=()
for d in "$cache"/current/*/bin /usr/x86_64-w64-mingw32/lib /usr/lib/gcc/x86_64-w64-mingw32/*-posix; do
  [ -d "$d" ] && dirs+=("$(windows_path "$d")")
done
WINEPATH=$(IFS=';' && echo "${dirs[*]}")
export WINEPATH
if [ -d "$cache/current/qt6-base/plugins" ]; then
  QT_PLUGIN_PATH=$(windows_path "$cache/current/qt6-base/plugins")
  export QT_PLUGIN_PATH
fi
exec wine "$@"
