#!/usr/bin/env bash
# Writes bench/reference.txt, the input script that --timedemo, the
# callgrind count and the before/after screen comparison play:
#   - the computer player's game from the title through two cleared worlds
#     (play with the full formation, kills and their explosions, enemy shots
#     bursting on the ground, the world-clear fireworks, the next-world screens),
#   - then, in world 3 with its formation still full, a pause of 200 passes,
#   - sweeps of fire across the formation,
#   - SELECT back to the title, the cursor moved, the credit line scrolled.
# The player's part carries the recording's checks, so a build that plays it
# differently stops with status 3 instead of measuring another game.
#
#   bench/make_reference.sh BUILD_DIR [OUT]
set -euo pipefail
build=${1:?usage: make_reference.sh BUILD_DIR [OUT]}
out=${2:-$(dirname "$0")/reference.txt}
tmp=$(mktemp)
trap 'rm -f "$tmp"' EXIT
"$build/tests/player/autoplay" --record "$tmp" --worlds 2 --data "$build/assets" >/dev/null
{
  echo "# Reference input script for --timedemo and the performance figures (bench/make_reference.sh)."
  grep -v '^# Korvo Zap input recording' "$tmp"
  cat <<'TAIL'
# world 3 has just begun: pause with the full formation on the screen
1 START
200 -
1 START
# sweeps of fire across the formation
40 X
70 LEFT+X
140 RIGHT+X
140 LEFT+X
70 RIGHT+X
60 X
# back to the title: the cursor moves, the credit line scrolls
1 SELECT
30 -
1 DOWN
10 -
1 X
400 -
1 DOWN
10 -
1 UP
10 -
1 UP
60 -
TAIL
} >"$out"
echo "$out: $(grep -v '^#' "$out" | awk '{n += $1} END {print n}') passes"
