#!/usr/bin/env bash
# Builds tolvemi-import and its benchmark in Release (build-release, as
# scripts/bench.sh) and runs it: run.sh [--rows N] [--runs N] [--work DIR] [--order time|candidate]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
dir="$root/build-release"
# The release preset's folder; the user's relative paths stay as given.
(cd "$root" && cmake --preset release >/dev/null && cmake --build --preset import-bench)
exec "$dir/bench/import/import_bench" --import "$dir/tools/import/tolvemi-import" "$@"
