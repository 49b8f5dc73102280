#!/usr/bin/env bash
# Builds the program and starts it on the bundled demo data.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run.sh: no display (DISPLAY is not set). To see the window on a virtual display:" >&2
  echo "  xvfb-run -a $root/scripts/run.sh" >&2
  exit 1
fi
cd "$root/demo"
exec "$root/build/app/tolvemi"
