#!/usr/bin/env bash
# The soak that fits the test suite: a random script of PASSES passes from a
# fixed seed, played headless to its end. Passes when the game ends with
# status 0 after exactly that many passes (a sanitized build turns any
# report into a failing status).
#
#   test_short_soak.sh KORVOZAP SOAK_SCRIPT DATA_DIR PASSES
set -euo pipefail
game=${1:?usage: test_short_soak.sh KORVOZAP SOAK_SCRIPT DATA_DIR PASSES}
tool=${2:?}
data=${3:?}
passes=${4:?}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$tool" --seed 2024 --passes "$passes" --out "$work/soak.txt"
status=0
"$game" --headless --data "$data" --input "$work/soak.txt" --timedemo >"$work/out" 2>"$work/err" || status=$?
cat "$work/err"
if [ "$status" -ne 0 ]; then
  echo "short soak: the game ended with status $status" >&2
  exit 1
fi
if ! grep -q "^timedemo: $passes passes in" "$work/err"; then
  echo "short soak: the game did not play all $passes passes" >&2
  exit 1
fi
