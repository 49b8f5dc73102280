#!/usr/bin/env bash
# Builds the program alone (the run preset, in build-run/) and starts it on
# the bundled demo data. Installs only what building and running it needs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/setup.sh run
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run.sh: no display (DISPLAY is not set). To see the window on a virtual display:" >&2
  echo "  xvfb-run -a $root/scripts/run.sh" >&2
  exit 1
fi
cmake --preset run
cmake --build --preset run
cd demo
exec "$root/build-run/app/tolvemi"
