#!/usr/bin/env bash
# Counts the instructions the game's own thread spends per pass, with
# valgrind's callgrind: the script is played twice headless, once to pass
# FROM (default 1) and once to pass PASSES (default its end), and the
# difference is divided by the passes between, so start-up and shut-down
# cancel out. The mixer's thread (music decoding and mixing, paced by the
# wall clock rather than by the passes) is left out.
#
#   scripts/callgrind_pass.sh BINARY SCRIPT DATA_DIR [PASSES [FROM]]
set -euo pipefail
binary=${1:?usage: callgrind_pass.sh BINARY SCRIPT DATA_DIR [PASSES]}
script=${2:?}
data=${3:?}
passes=${4:-$(grep -v '^[[:space:]]*#' "$script" | awk 'NF {n += $1} END {print n}')}
from=${5:-1}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Instructions of the main thread for a run of N passes.
count() {
  valgrind --tool=callgrind --separate-threads=yes --callgrind-out-file="$work/cg.$1" \
    "$binary" --headless --data "$data" --input "$script" --frames "$1" >/dev/null 2>"$work/log.$1"
  awk '/^summary:|^totals:/ {print $2; exit}' "$work/cg.$1-01"
}
first=$(count "$from")
all=$(count "$passes")
echo "callgrind: $all instructions on the game's thread for $passes passes, $first for $from"
echo "callgrind: $(( (all - first) / (passes - from) )) instructions per pass (passes $((from + 1)) to $passes)"
