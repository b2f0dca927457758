#!/usr/bin/env bash
# Pacing in a real window under a virtual X server: the game plays a script
# at --scale 1 with --pacing-log and is stopped for 200 ms (SIGSTOP, then
# SIGCONT). The log must hold one line per pass, and right after the stall
# the presents must not come in a burst to catch up (no two much less than a
# frame apart). The window run's trace must be the headless run's, byte for
# byte: pacing never changes the game. A structural check on the log, not a
# measure of speed.
#   test_pacing.sh GAME
# Exit status 77 (skipped) when Xvfb is missing.
set -uo pipefail

game=$(realpath "$1")
passes=240
stall_at=60 # stop the game once its log has this many lines
burst_ms=10 # intervals below this right after the stall would be a burst

source "$(dirname "$(realpath "$0")")/x_helpers.sh"
need_programs "pacing test" Xvfb

work=$(mktemp -d /tmp/korvozap-pacing-test-XXXXXX)

cleanup() {
  if [ -n "$game_pid" ] && kill -0 "$game_pid" 2>/dev/null; then
    kill -CONT "$game_pid" 2>/dev/null
    kill -KILL "$game_pid" 2>/dev/null
    wait "$game_pid" 2>/dev/null
  fi
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# PLAY, then steer and fire: the passes of play cost more than the title's.
printf '10 -\n1 START\n300 RIGHT+X\n' >"$work/script.txt"

start_xvfb 1024x768

SDL_AUDIODRIVER=dummy "$game" --scale 1 --input "$work/script.txt" --frames "$passes" \
  --pacing-log "$work/pacing.log" --trace "$work/window.jsonl" >/dev/null 2>"$work/game.err" &
game_pid=$!
logged() { [ -f "$work/pacing.log" ] && [ "$(wc -l <"$work/pacing.log")" -ge "$stall_at" ]; }
within 60 logged || fail "the pacing log did not reach $stall_at lines"
kill -STOP "$game_pid"
sleep 0.2
kill -CONT "$game_pid"
wait "$game_pid"
status=$?
game_pid=""
[ $status -eq 0 ] || fail "the game ended with status $status"

lines=$(wc -l <"$work/pacing.log")
[ "$lines" -eq "$passes" ] || fail "the pacing log has $lines lines for $passes passes"
grep -qvE '^[0-9]+\.[0-9]{9}$' "$work/pacing.log" && fail "a line of the pacing log is not a time in seconds"

# The stall is the longest interval; the 30 after it must all be at least
# $burst_ms apart.
verdict=$(awk -v burst="$burst_ms" '
  { t[NR] = $1 }
  END {
    for (i = 1; i < NR; i++) if (t[i + 1] < t[i]) { printf "the times go backwards at line %d", i + 1; exit }
    s = 1
    for (i = 2; i < NR; i++) if (t[i + 1] - t[i] > t[s + 1] - t[s]) s = i
    stall = (t[s + 1] - t[s]) * 1000
    if (stall < 150) { printf "no stall in the log (longest interval %.1f ms)", stall; exit }
    for (i = s + 1; i <= s + 30 && i < NR; i++) {
      d = (t[i + 1] - t[i]) * 1000
      if (d < burst) { printf "passes %d and %d were presented %.2f ms apart after the stall", i, i + 1, d; exit }
    }
    printf "ok: a %.0f ms stall after pass %d, then no burst", stall, s
  }' "$work/pacing.log")
[ "${verdict#ok}" != "$verdict" ] || fail "$verdict"
echo "$verdict"

"$game" --headless --input "$work/script.txt" --frames "$passes" --trace "$work/headless.jsonl" \
  >/dev/null 2>"$work/headless.err" || fail "the headless run failed: $(cat "$work/headless.err")"
cmp -s "$work/window.jsonl" "$work/headless.jsonl" || fail "the window's trace differs from the headless one"
echo "the window's trace is the headless one"
echo "pacing test passed"
