#!/usr/bin/env bash
# Runs valgrind with the options of the whole-session check on the probe with one planted fault
# and checks that it fails with valgrind's error code and names the fault; a clean probe passes.
#   valgrind_catches.sh PROBE MODE PATTERN VALGRIND OPTION...   (PATTERN "" for a clean run)
set -uo pipefail
probe=$1 mode=$2 pattern=$3
shift 3
output=$("$@" "$probe" "$mode" 2>&1)
code=$?
if [ -z "$pattern" ]; then
  [ "$code" = 0 ] || { echo "a clean run failed under valgrind (exit $code):"; echo "$output"; exit 1; }
  echo "ok: a clean run passes"
  exit 0
fi
[ "$code" = 1 ] || { echo "the $mode went through: exit $code, expected 1"; echo "$output"; exit 1; }
grep -q -- "$pattern" <<<"$output" ||
  { echo "valgrind failed, but does not say '$pattern':"; echo "$output"; exit 1; }
echo "ok: the $mode fails the check (exit 1, '$pattern')"
