#!/usr/bin/env bash
# The hall of fame's WORLD page in a real window, driven by real key events
# under a virtual X server, against a real score board on loopback: Tab
# opens the hall of fame, Right turns to the world's page (the board's top
# ten), Left back, and Return watches the chosen entry in the replay player,
# whose trace is the headless --watch-world's: the run's own passes.
#   test_world_window.sh GAME BOARD
# Exit status 77 (skipped) when Xvfb or xdotool is missing.
set -uo pipefail

game=$(realpath "$1")
board=$(realpath "$2")
source "$(dirname "$(realpath "$0")")/x_helpers.sh"
need_programs "world page window test" Xvfb xdotool

work=$(mktemp -d /tmp/korvozap-world-XXXXXX)
board_pid=""
cleanup() {
  stop_game
  stop_xvfb
  [ -n "$board_pid" ] && kill -TERM "$board_pid" 2>/dev/null && wait "$board_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# ---- a board with the runs of two players -----------------------------------------
start_board
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" SDL_AUDIODRIVER=dummy
mkdir -p "$work/config/korvozap" "$work/run"
settings="$work/config/korvozap/korvozap.cfg"
n=0
for fire in 300 700; do
  n=$((n + 1))
  printf '%d -\n1 START\n250 -\n%d X\n1 SELECT\n30 -\n' $((20 + n)) "$fire" >"$work/p$n.in"
  frames=$((20 + n + 1 + 250 + fire + 1 + 30))
  "$game" --headless --input "$work/p$n.in" --record "$work/p$n.rec" --trace "$work/p$n.jsonl" --frames "$frames" \
    >/dev/null 2>&1 || fail "cannot record player $n's run"
  printf 'board_url = %s\nboard_name = Player_%d\n' "$url" "$n" >"$settings"
  "$game" --submit "$work/p$n.rec" >"$work/submit$n.out" 2>&1 || fail "--submit failed: $(cat "$work/submit$n.out")"
done
printf 'board_url = %s\nboard_name = Player_1\n' "$url" >"$settings"
"$game" --world --json >"$work/world.json" 2>"$work/world.err" || fail "--world failed: $(cat "$work/world.err")"
best=$(python3 -c 'import json,sys; e=json.load(open(sys.argv[1]))["entries"]; print(e[0]["player"], e[0]["first_pass"], e[0]["last_pass"], len(e))' "$work/world.json")
read -r best_player first last count <<<"$best"
[ "$count" = 2 ] || fail "the world's board holds $count entries: $(cat "$work/world.json")"
"$game" --headless --watch-world 1 --trace "$work/straight.jsonl" >/dev/null 2>"$work/watch.err" ||
  fail "the headless --watch-world 1 failed: $(cat "$work/watch.err")"
# The run's own passes, as its recording traced them.
sed -n "${first},${last}p" "$work/p${best_player#Player_}.jsonl" | cmp -s - "$work/straight.jsonl" ||
  fail "--watch-world 1's trace is not passes $first-$last of the run's own trace"
lines=$(wc -l <"$work/straight.jsonl")
echo "--watch-world 1 traced passes $first-$last of $best_player's run, as the run did"

# ---- the window -------------------------------------------------------------------------
start_xvfb 1024x768
(cd "$work/run" && exec "$game" --scale 2 --trace "$work/window.jsonl") >"$work/game.out" 2>"$work/game.err" &
game_pid=$!
wait_for_window
xdotool windowfocus --sync "$window" || fail "cannot give the window the keyboard"
title() { xdotool getwindowname "$window" 2>/dev/null; }
titled() { [[ "$(title)" == *"$1"* ]]; }
key() { xdotool key "$1"; }
within 20 test -s "$work/window.jsonl" || fail "the game traced no pass"

key Tab
within 10 titled "hall of fame" || fail "Tab did not open the hall of fame: '$(title)'"
key Right
within 10 titled "hall of fame · world" || fail "Right did not turn to the world's page: '$(title)'"
key Left
within 10 titled "hall of fame" || fail "Left did not turn back: '$(title)'"
[[ "$(title)" != *world* ]] || fail "Left did not leave the world's page: '$(title)'"
key Right
within 10 titled "hall of fame · world" || fail "Right did not turn to the world's page again: '$(title)'"
echo "Tab opened the hall of fame; Right and Left turned between the pages"
key Return
replay_traces_straight entry "the run's own passes"
echo "Return watched the world's first entry: its $lines passes are the run's own"
stop_game
echo "PASSED"
