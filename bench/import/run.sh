#!/usr/bin/env bash
# Builds tolvemi-import and its benchmark in Release (build-release, as
# scripts/bench.sh) and runs it:
#   run.sh [--form long|wide] [--rows N] [--runs N] [--work DIR] [--order time|candidate]
# Without --form, the two-file form's rows and then the wide table, each in
# a process of its own.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
dir="$root/build-release"
# The release preset's folder; the user's relative paths stay as given.
(cd "$root" && cmake --preset release >/dev/null && cmake --build --preset import-bench)
bench=("$dir/bench/import/import_bench" --import "$dir/tools/import/tolvemi-import")
if [[ " $* " == *" --form "* ]]; then
  exec "${bench[@]}" "$@"
fi
status=0
"${bench[@]}" "$@" || status=$?
"${bench[@]}" --form wide "$@" || status=$?
exit $status
