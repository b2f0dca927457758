#!/usr/bin/env bash
# Notices over the window's picture, under a virtual X server: a sound key's
# notice shows in the bottom-right corner of the window, on a backing of the
# game's night blue framed in its blue, never over the top of the screen (the
# status line and the formation), and goes again, F12's too (its screenshot in the pictures folder of user-dirs.dirs), while the
# run's trace and its --screenshot pictures stay exactly those of the same
# run played headless.
#   test_notices.sh GAME SCREEN_TOOL
# Exit status 77 (skipped) when Xvfb, xdotool or xwd is missing.
set -uo pipefail

game=$(realpath "$1")
tool=$(realpath "$2")
scale=2
source "$(dirname "$(realpath "$0")")/x_helpers.sh"
need_programs "notices test" Xvfb xdotool xwd

work=$(mktemp -d /tmp/korvozap-notices-XXXXXX)
cleanup() {
  stop_game
  stop_xvfb
  remove_work
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# Ten seconds on the title, then PLAY: the next-world screen and play.
passes=900
printf '600 -\n1 START\n' >"$work/script.txt"
shots=()
for ((pass = 30; pass <= passes; pass += 30)); do shots+=(--screenshot "$pass:$work/SIDE/shot-$pass.bmp"); done
run_args() {  # SIDE: the options of the run, its files in $work/SIDE
  local side=$1
  mkdir -p "$work/$side"
  args=(--input "$work/script.txt" --frames $passes --trace "$work/$side/trace.jsonl" "${shots[@]//SIDE/$side}")
}

run_args headless
if ! "$game" --headless "${args[@]}" >/dev/null 2>"$work/headless/err"; then
  cat "$work/headless/err"
  fail "the headless run failed"
fi

start_xvfb 1024x768
run_args window
mkdir -p "$work/config"
printf 'XDG_PICTURES_DIR="%s/pictures"\n' "$work" >"$work/config/user-dirs.dirs"
(cd "$work/window" && SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME="$work/config" exec "$game" --scale $scale "${args[@]}") \
  >"$work/game.out" 2>"$work/game.err" &
game_pid=$!
wait_for_window
xdotool windowfocus --sync "$window" || fail "cannot give the window the keyboard"

capture() {
  xwd -id "$window" -silent >"$work/$1.xwd" || return 1
  "$tool" frame "$work/$1.xwd" "$scale" "$work/$1.png"
}
title="$work/headless/shot-300.bmp"
# The title's picture stands still: the bottom-right corner, where notices
# show, the top of the screen and its middle, where they never do. The X
# server's colours may round a 16-bit one differently from the BMP's (a mean
# difference of 0.1 at most); a notice's box differs by far more.
distance() { "$tool" distance "$work/now.png" "$title" "$@"; }
below() { awk -v d="$1" -v limit="$2" 'BEGIN { exit !(d < limit) }'; }
corner_as_title() { capture now && below "$(distance 160 180 160 60)" 0.5; }
corner_not_title() { capture now && ! below "$(distance 160 180 160 60)" 5; }
middle_as_title() { below "$(distance 0 0 320 170)" 0.5; }
# The backing's frame and inside at its bottom-right corner: backed and
# near (x_helpers.sh).

within 10 corner_as_title || fail "the title's corner shows something before any key"
xdotool key m
within 5 corner_not_title || fail "M showed no notice in the window's corner"
cp "$work/now.png" "$work/notice.png"
middle_as_title || fail "the notice went beyond the corner"
backed
echo "M: a notice on its backing in the bottom-right corner"
sleep 2.5
within 5 corner_as_title || fail "the notice did not go"
echo "the notice went"
# F12: the screenshot goes to a Korvo Zap folder made in the pictures folder
# that user-dirs.dirs names, its message says where, and a notice shows.
xdotool key F12
shot="$work/pictures/Korvo Zap/korvozap-0001.png"
within 10 test -s "$shot" || fail "F12 wrote no $shot"
within 5 grep -qxF "korvozap: screenshot written to $shot" "$work/game.err" || fail "F12's message does not say where"
within 5 corner_not_title || fail "F12 showed no notice"
middle_as_title || fail "F12's notice went beyond the corner"
backed
echo "F12: $shot, with a notice"
xdotool key minus

if ! wait "$game_pid"; then
  game_pid=""
  fail "the window's run did not end cleanly"
fi
game_pid=""

cmp -s "$work/headless/trace.jsonl" "$work/window/trace.jsonl" || fail "the window's trace differs from the headless run's"
for ((pass = 30; pass <= passes; pass += 30)); do
  cmp -s "$work/headless/shot-$pass.bmp" "$work/window/shot-$pass.bmp" ||
    fail "the window's screenshot of pass $pass differs from the headless run's"
done
echo "trace and $((passes / 30)) screenshots equal the headless run's"
echo "notices test passed"
