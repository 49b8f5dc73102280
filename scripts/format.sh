#!/usr/bin/env bash
# Formats the tracked C and C++ sources with the committed .clang-format:
# format.sh            rewrites them in place
# format.sh --check    changes nothing; lists the files that differ, fails if any
# A table of CP932 literals can be fenced off with // clang-format off / on.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.c')
if [ "${1:-}" = --check ]; then
  differ=()
  for f in "${files[@]}"; do
    clang-format --style=file "$f" | cmp -s - "$f" || differ+=("$f")
  done
  if [ ${#differ[@]} -gt 0 ]; then
    printf 'not formatted: %s\n' "${differ[@]}" >&2
    echo "${#differ[@]} of ${#files[@]} files differ from .clang-format; scripts/format.sh fixes them" >&2
    exit 1
  fi
  echo "all ${#files[@]} files are formatted"
else
  clang-format --style=file -i "${files[@]}"
fi
