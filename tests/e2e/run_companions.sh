#!/usr/bin/env bash
# The companion programs' one command-line convention, run for real:
# run_companions.sh VERSION PROGRAM... Each answers --help (usage on standard
# output, first line "Usage: NAME") and --version ("NAME VERSION") with 0,
# refuses an unknown option with one line and 2, and prints nothing of Qt's
# about the session it runs in.
set -u
version=$1
shift
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for program in "$@"; do
  name=$(basename "$program")
  run() { env -u XDG_RUNTIME_DIR QT_QPA_PLATFORM=offscreen "$program" "$@" >"$work/out" 2>"$work/err"; code=$?; }
  run --help
  [ "$code" = 0 ] && grep -q "^Usage: $name " "$work/out" &&
    [ ! -s "$work/err" ] && pass "$name --help" || fail "$name --help: exit $code, $(head -n1 "$work/out")"
  run --version
  [ "$code" = 0 ] && [ "$(cat "$work/out")" = "$name $version" ] && [ ! -s "$work/err" ] &&
    pass "$name --version says $version" || fail "$name --version: exit $code, $(cat "$work/out" "$work/err")"
  run --no-such-option
  [ "$code" = 2 ] && [ ! -s "$work/out" ] && [ "$(wc -l <"$work/err")" = 1 ] &&
    grep -qxF "$name: unknown option '--no-such-option' (see $name --help)" "$work/err" &&
    pass "$name refuses an unknown option" || fail "$name --no-such-option: exit $code, $(cat "$work/err")"
  # With the options ended, a name starting with a dash is an operand.
  run -- --no-such-option
  ! grep -q "unknown option" "$work/err" && pass "$name: -- ends the options" ||
    fail "$name -- --no-such-option: $(cat "$work/err")"
  grep -q QStandardPaths "$work/err" && fail "$name prints Qt's session warning"
done

[ $failures = 0 ] && echo "all companion command-line checks passed" || echo "$failures checks failed"
exit $failures
