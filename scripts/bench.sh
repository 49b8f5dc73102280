#!/usr/bin/env bash
# Builds the benchmark (the release preset, in build-release/) and runs it:
# bench.sh [--quick|--soak|--markdown ...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# Built from the source folder; the user's relative paths stay as given.
(cd "$root" && cmake --preset release >/dev/null && cmake --build --preset bench)
# Without a display the window parts run on Qt's offscreen platform.
exec "$root/build-release/bench/tolvemi_bench" "$@"
