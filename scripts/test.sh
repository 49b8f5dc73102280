#!/usr/bin/env bash
# Builds and runs the whole test suite headless: a normal build, then an
# AddressSanitizer + UndefinedBehaviorSanitizer build, then the fuzz targets
# for a bounded time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/setup.sh

export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

echo "== normal build"
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== sanitizer build"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DTOLVEMI_SANITIZE=ON
ctest --test-dir build-asan --output-on-failure -j "$jobs"

if [ -x scripts/fuzz.sh ]; then
  echo "== fuzzing"
  scripts/fuzz.sh "${TOLVEMI_FUZZ_SECONDS:-60}"
fi
echo "== all tests passed"
