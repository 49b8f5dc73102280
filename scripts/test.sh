#!/usr/bin/env bash
# Builds and runs the whole test suite headless: the everyday build, the
# AddressSanitizer + UndefinedBehaviorSanitizer build, the ThreadSanitizer
# build of the tests whose code runs threads, the two Debian packages and
# their checks (lintian among them), then the fuzz targets for a bounded
# time. Every build and its options are presets in CMakePresets.json.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/setup.sh test
echo "== formatting"
scripts/format.sh --check

export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}

for preset in default asan tsan; do
  echo "== $preset build"
  cmake --preset "$preset"
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done

echo "== Debian packages"
rm -f build/packages/*.deb
cpack --preset deb
bash tests/package/check_package.sh build/packages/tolvemi_*.deb build/packages/tolvemi-export_*.deb

echo "== Windows: cross-built, then tested under Wine"
scripts/windows.sh all
scripts/windows.sh test

echo "== fuzzing"
scripts/fuzz.sh "${TOLVEMI_FUZZ_SECONDS:-60}"
echo "== all tests passed"
