#!/usr/bin/env bash
# The replay player and frame advance in a real window, driven by real key
# events under a virtual X server: P pauses, the period steps one pass, End
# and Home jump, Page Down and Page Up move 10 seconds, F held shows 4x and
# S half speed in the title; every pass the window shows is the headless
# run's (its trace line, and its screen through F12); T takes over, F10
# freezes the live game and steps it, F9 lets it run; the take-over's
# recording replays with its checks. Last, --start-at in a window traces the
# headless run's passes.
#   test_replay_keys.sh GAME SCREEN_TOOL
# Exit status 77 (skipped) when Xvfb or xdotool is missing.
set -uo pipefail

game=$(realpath "$1")
tool=$(realpath "$2")
source "$(dirname "$(realpath "$0")")/x_helpers.sh"
need_programs "replay keys test" Xvfb xdotool

work=$(mktemp -d /tmp/korvozap-replay-XXXXXX)
cleanup() {
  stop_game
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# ---- the recording and the headless run it is compared with -----------------
passes=2251
mkdir -p "$work/run"
printf '1 START\n250 -\n2000 X\n' >"$work/game.txt"
if ! "$game" --headless --input "$work/game.txt" --frames $passes --trace "$work/straight.jsonl" \
  --screenshot "601:$work/straight-601.bmp" >/dev/null 2>"$work/straight.err"; then
  cat "$work/straight.err"
  fail "the headless run failed"
fi

start_xvfb 1024x768

(cd "$work/run" && SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME="$work/config" XDG_PICTURES_DIR="$work" XDG_DATA_HOME="$work/data" \
  exec "$game" --replay "$work/game.txt" \
  --scale 2 --trace "$work/window.jsonl") >"$work/game.out" 2>"$work/game.err" &
game_pid=$!

wait_for_window '^(Replay|Korvo Zap)'
xdotool windowfocus --sync "$window" || fail "cannot give the window the keyboard"

title() { xdotool getwindowname "$window"; }
titled() { [[ "$(title)" == *"$1"* ]]; }
pass_shown() { title | sed -n 's/.* pass \([0-9]*\) of .*/\1/p'; }
key() { xdotool key "$1"; }

# ---- pause, step, the jumps ------------------------------------------------------
within 20 titled "of $passes · 1×" || fail "the title does not show the replay: '$(title)'"
echo "title: $(title)"
key p
within 10 titled "paused" || fail "P did not pause: '$(title)'"
at=$(pass_shown)
sleep 0.5
[ "$(pass_shown)" = "$at" ] || fail "the replay went on while paused"
key period
within 10 titled "pass $((at + 1)) of" || fail "the period did not step one pass from $at: '$(title)'"
key End
within 10 titled "pass $passes of $passes" || fail "End did not jump to the last pass: '$(title)'"
key Home
within 10 titled "pass 1 of" || fail "Home did not jump to the first pass: '$(title)'"
key Next
within 10 titled "pass 601 of" || fail "Page Down did not move 10 seconds on: '$(title)'"
titled "00:10.01" || fail "the title's time is not pass 601's: '$(title)'"
key F12
within 20 test -s "$work/Korvo Zap/korvozap-0001.png" || fail "F12 wrote no screenshot"
"$tool" differ "$work/Korvo Zap/korvozap-0001.png" "$work/straight-601.bmp" 0 0 320 240 &&
  fail "the screen after the seek is not pass 601's"
key Prior
within 10 titled "pass 1 of" || fail "Page Up did not move 10 seconds back: '$(title)'"
echo "P, the period, End, Home, Page Down, Page Up acted; pass 601's screen is the headless run's"

# ---- speeds --------------------------------------------------------------------------
key s
within 10 titled "½×" || fail "S did not halve the speed: '$(title)'"
key s
within 10 titled "1×" || fail "S again did not give the full speed: '$(title)'"
key p
xdotool keydown f
within 10 titled "4×"
fast=$?
xdotool keyup f
[ $fast -eq 0 ] || fail "F held did not show 4×: '$(title)'"
within 10 titled "1×" || fail "F let go did not give the full speed: '$(title)'"
echo "S and F changed the speed"

# ---- take over, then frame advance in the live game ---------------------------------
key p
within 10 titled "paused" || fail "P did not pause: '$(title)'"
from=$(pass_shown)
key t
within 10 titled "Korvo Zap" || fail "T did not take over: '$(title)'"
recording="$work/game-from-$from.txt"
within 10 test -s "$recording" || fail "no recording $recording after taking over"
key F10
within 10 titled "frame advance" || fail "F10 did not freeze the live game: '$(title)'"
frozen=$(title | sed -n 's/.*pass \([0-9]*\)$/\1/p')
sleep 0.5
titled "pass $frozen" || fail "the frozen game went on"
key F10
within 10 titled "pass $((frozen + 1))" || fail "F10 did not step one pass from $frozen: '$(title)'"
key F9
within 10 titled "Korvo Zap" && ! titled "frame advance" || fail "F9 did not let the game run: '$(title)'"
echo "T took over at pass $from; F10 froze and stepped, F9 ran again"

kill -TERM "$game_pid"
wait "$game_pid"
status=$?
game_pid=""
[ $status -eq 0 ] || fail "the game ended with status $status when asked to stop"

# ---- what the window showed is the headless run's; the recording checks itself ------
# Every replayed line in the window's trace equals the headless line of its pass.
awk 'NR == FNR { line[FNR] = $0; next }
     { match($0, /"pass":[0-9]+/); p = substr($0, RSTART + 7, RLENGTH - 7) + 0
       if (p <= n && line[p] != $0) { print "pass " p " differs"; bad = 1; exit } }
     END { exit bad }' n="$from" "$work/straight.jsonl" "$work/window.jsonl" ||
  fail "the window showed a pass unlike the headless run's"
taken=$(grep -v '^#' "$recording" | awk '{ n += $1 } END { print n }')
[ "$taken" -gt "$from" ] || fail "the recording holds $taken passes, not more than $from"
"$game" --headless --input "$recording" --frames "$taken" >/dev/null 2>"$work/again.err" ||
  fail "the take-over's recording does not replay: $(cat "$work/again.err")"
echo "the window showed the headless run's passes; the take-over's recording replayed with its checks"

# ---- --start-at in a window: from pass 2000 on, the headless run's lines -------------
(cd "$work/run" && SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" "$game" --input "$work/game.txt" \
  --start-at 2000 --frames 2100 --scale 1 --trace "$work/start_at.jsonl") >/dev/null 2>"$work/game.err" ||
  fail "--start-at in a window failed"
sed -n '2000,2100p' "$work/straight.jsonl" | cmp -s - "$work/start_at.jsonl" ||
  fail "--start-at 2000 in a window did not trace the headless run's passes 2000 to 2100"
echo "--start-at in a window traced the headless run's passes"
echo "replay keys test passed"
