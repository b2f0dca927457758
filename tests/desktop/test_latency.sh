#!/usr/bin/env bash
# scripts/latency.sh runs and measures: with a few presses and sounds it must
# report a median, a 95th percentile and a largest for the presses at both
# scales and for the sounds (a sound may reach the driver a little before
# the present of its pass: a figure may be negative). The figures themselves
# depend on the machine and are only shown.
#   test_latency.sh SOURCE_DIR BUILD_DIR
# Exit status 77 (skipped) when Xvfb or xdotool is missing.
set -uo pipefail
source "$(dirname "$(realpath "$0")")/x_helpers.sh"
need_programs "latency test" Xvfb xdotool

out=$("$1/scripts/latency.sh" "$2" 8 2>&1)
status=$?
echo "$out"
[ $status -eq 0 ] || fail "scripts/latency.sh ended with status $status"
for what in "press to present, --scale 1: 8 measured" "press to present, default scale \\(3x\\): 8 measured" \
  "present to driver, chunk default: 4 measured"; do
  grep -qE "^$what: median -?[0-9.]+ ms, 95th percentile -?[0-9.]+ ms, largest -?[0-9.]+ ms" <<<"$out" ||
    fail "no figures for '$what'"
done
echo "latency test passed"
