#!/usr/bin/env bash
# Fuzzes one target for TOLVEMI_FUZZ_SECONDS (default 60):
# run_fuzzer.sh <target binary> <seed folder> <work folder>
# Fails on the first crash, leak, sanitizer report or broken invariant; the
# input that did it is left under <work folder>/artifacts/<target>/.
set -euo pipefail
target=$1
seeds=$2
name=$(basename "$target")
# New inputs go to a working corpus; the committed seeds stay as they are.
work=$3/corpus/$name
artifacts=$3/artifacts/$name
mkdir -p "$work" "$artifacts"
folders=("$work")
[ -d "$seeds" ] && folders+=("$seeds")
exec "$target" -max_total_time="${TOLVEMI_FUZZ_SECONDS:-60}" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$artifacts/" "${folders[@]}"
