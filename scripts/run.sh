#!/usr/bin/env bash
# Builds the program and its checker (the run preset, in build-run/bin/) and
# starts the program on the bundled demo data. Installs only what building
# and running them and the README's first example need.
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
echo "run.sh: the programs are in $root/build-run/bin (tolvemi, tolvemi-check); to call them by name:"
echo "  export PATH=\"$root/build-run/bin:\$PATH\""
cd demo
exec "$root/build-run/bin/tolvemi"
