#!/usr/bin/env bash
# Builds tolvemi-import and its benchmark in Release (build-release, as
# scripts/bench.sh) and runs it: run.sh [--rows N] [--runs N] [--work DIR] [--order time|candidate]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
dir="$root/build-release"
if [ ! -f "$dir/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DTOLVEMI_TESTS=OFF -DTOLVEMI_BENCH=ON >/dev/null
fi
cmake --build "$dir" --parallel --target import_bench tolvemi-import
exec "$dir/bench/import/import_bench" --import "$dir/tools/import/tolvemi-import" "$@"
