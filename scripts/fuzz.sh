#!/usr/bin/env bash
# Builds the fuzz targets (the fuzz preset, in build-fuzz/) and runs each one
# for a bounded time: fuzz.sh [seconds per target, default 60]. Fails on the
# first crash, leak, sanitizer report or broken invariant; the input that did
# it is left under build-fuzz/fuzz/artifacts/<target>/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
# A fuzz build from the days it was a project of its own cannot be reused.
if [ -f build-fuzz/CMakeCache.txt ] && ! grep -q "^CMAKE_HOME_DIRECTORY:INTERNAL=$root\$" build-fuzz/CMakeCache.txt; then
  rm -rf build-fuzz
fi
cmake --preset fuzz
cmake --build --preset fuzz
TOLVEMI_FUZZ_SECONDS=${1:-60} ctest --preset fuzz
echo "== fuzzing found nothing"
