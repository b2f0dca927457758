#!/usr/bin/env bash
# The hall of fame in a real window, driven by real key events under a
# virtual X server: Tab opens it over the frozen game (no pass runs while it
# is open), Down and Up choose, Escape closes it and the game goes on, Return
# watches the chosen game in the replay player, whose trace is the headless
# --watch's. The table is a panel framed in the game's sky and blue on its
# night blue, the game around it dimmed to an eighth, and no notice comes
# over it (it shows its own place in its heading).
#   test_hall_of_fame.sh GAME SCREEN_TOOL
# Exit status 77 (skipped) when Xvfb, xdotool or xwd is missing.
set -uo pipefail

game=$(realpath "$1")
tool=$(realpath "$2")
source "$(dirname "$(realpath "$0")")/x_helpers.sh"
need_programs "hall of fame window test" Xvfb xdotool xwd

work=$(mktemp -d /tmp/korvozap-hall-XXXXXX)
cleanup() {
  stop_game
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# ---- two games kept headless, and the second best watched headless ------------------
home="$work/data/korvozap"
mkdir -p "$work/run"
printf '1 START\n250 -\n400 X\n1 SELECT\n30 -\n1 START\n250 -\n200 X\n1 SELECT\n' >"$work/games.txt"
"$game" --headless --keep-runs --data-home "$home" --input "$work/games.txt" --frames 1200 >/dev/null \
  2>"$work/kept.err" || fail "the headless kept run failed: $(cat "$work/kept.err")"
"$game" --scores --json --data-home "$home" >"$work/table.json" 2>"$work/scores.err" ||
  fail "--scores failed: $(cat "$work/scores.err")"
[ "$(grep -c '"rank"' "$work/table.json")" = 2 ] || fail "the table does not hold two games: $(cat "$work/table.json")"
"$game" --headless --watch 2 --data-home "$home" --trace "$work/straight.jsonl" >/dev/null 2>"$work/watch.err" ||
  fail "the headless --watch 2 failed: $(cat "$work/watch.err")"
lines=$(wc -l <"$work/straight.jsonl")
[ "$lines" -gt 200 ] || fail "the headless watch traced $lines passes"

start_xvfb 1024x768

(cd "$work/run" && SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" exec "$game" \
  --scale 2 --trace "$work/window.jsonl") >"$work/game.out" 2>"$work/game.err" &
game_pid=$!

wait_for_window
xdotool windowfocus --sync "$window" || fail "cannot give the window the keyboard"
title() { xdotool getwindowname "$window" 2>/dev/null; }
titled() { [[ "$(title)" == *"$1"* ]]; }
key() { xdotool key "$1"; }
passes() { wc -l <"$work/window.jsonl"; }
# Asked again at every try of within, not once when the line is read.
gone_on() { [ "$(passes)" -gt "$at" ]; }
plain_title() { [ "$(title)" = "Korvo Zap" ]; }

within 20 test -s "$work/window.jsonl" || fail "the game traced no pass"

# ---- open, move, close -------------------------------------------------------------
key Tab
within 10 titled "hall of fame · 1 of 2" || fail "Tab did not open the hall of fame: '$(title)'"
sleep 0.3
at=$(passes)
capture() {
  xwd -id "$window" -silent >"$work/$1.xwd" && "$tool" frame "$work/$1.xwd" 2 "$work/$1.png"
}
capture opened || fail "cannot take a picture of the window"
sleep 1
[ "$(passes)" = "$at" ] || fail "passes ran while the hall of fame was open ($at, then $(passes))"
# The panel: its frame's two lines, its inside, the margin dimmed to an
# eighth (5-6-5 colours, widened by the X server: a step of rounding allowed).
near() {  # PICTURE X Y RRGGBB
  local got i d
  got=$("$tool" pixel "$work/$1.png" "$2" "$3") || fail "cannot read the pixel ($2, $3)"
  for i in 0 2 4; do
    d=$((16#${got:i:2} - 16#${4:i:2}))
    ((d >= -8 && d <= 8)) || fail "the pixel ($2, $3) of the table is $got, not $4"
  done
}
near opened 4 4 4a7fd6
near opened 315 235 4a7fd6
near opened 5 120 2d4a9a
near opened 8 120 141a33
near opened 300 200 141a33
for at_x in 0 1 2 317 318 319; do
  for at_y in 0 60 120 180 239; do
    dim=$("$tool" pixel "$work/opened.png" "$at_x" "$at_y") || fail "cannot read the pixel ($at_x, $at_y)"
    for i in 0 2 4; do
      ((16#${dim:i:2} <= 16#21)) || fail "the game around the table is not dimmed to an eighth: ($at_x, $at_y) is $dim"
    done
  done
done
# Two seconds on (a notice would have gone by then), the picture is the same.
sleep 1.5
capture later || fail "cannot take a picture of the window"
"$tool" differ "$work/opened.png" "$work/later.png" 0 0 320 240 &&
  fail "the table's picture changed while it was open (a notice over it?)"
echo "the table: a framed panel on the game dimmed to an eighth, with no notice over it"
key Down
within 10 titled "2 of 2" || fail "Down did not choose the second game: '$(title)'"
key Up
within 10 titled "1 of 2" || fail "Up did not choose the first game: '$(title)'"
key Escape
within 10 titled "Korvo Zap" || fail "Escape did not close the hall of fame: '$(title)'"
within 10 gone_on || fail "the game did not go on after closing"
[[ "$(title)" != *"hall of fame"* ]] || fail "the title still names the hall of fame"
key Tab
within 10 titled "hall of fame" || fail "Tab did not open the hall of fame again: '$(title)'"
key Tab
within 10 plain_title || fail "Tab did not close the hall of fame: '$(title)'"
echo "Tab opened the hall of fame, no pass ran while it was open; Down, Up, Escape and Tab acted"

# ---- watch the second game -------------------------------------------------------------
key Tab
within 10 titled "1 of 2" || fail "Tab did not open the hall of fame: '$(title)'"
key Down
within 10 titled "2 of 2" || fail "Down did not choose the second game: '$(title)'"
key Return
# The program starts again as the replay player, in a new window.
replay_traces_straight game "the headless --watch's"
echo "Return watched the second game: its $lines passes are the headless --watch's"
stop_game
echo "PASSED"
