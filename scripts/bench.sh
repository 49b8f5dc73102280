#!/usr/bin/env bash
# Builds the benchmark in Release and runs it: bench.sh [--quick|--soak|--markdown ...]
# The build folder is build-release, kept apart from the everyday build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir="$root/build-release"
if [ ! -f "$dir/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DTOLVEMI_TESTS=OFF -DTOLVEMI_BENCH=ON >/dev/null
fi
cmake --build "$dir" --parallel --target tolvemi_bench
# Without a display the window parts run on Qt's offscreen platform.
exec "$dir/bench/tolvemi_bench" "$@"
