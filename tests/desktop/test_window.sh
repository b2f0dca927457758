#!/usr/bin/env bash
# The game in a real window, driven by real key events, under a virtual X
# server: the title, the next-world screen and play must show, sharp and at
# the scaled size; fire, the arrows and F12 must act, and an F12 that cannot
# write its file must say so once while play goes on.
#   test_window.sh GAME SCREEN_TOOL
# Exit status 77 (skipped) when Xvfb, xdotool or xwd is missing.
set -uo pipefail

game=$(realpath "$1")
tool=$(realpath "$2")
screen_size=1280x1024  # the window fits 3 times (room is left for a title bar and panels)
scale=3

source "$(dirname "$(realpath "$0")")/x_helpers.sh"
need_programs "window test" Xvfb xdotool xwd

work=$(mktemp -d /tmp/korvozap-window-XXXXXX)

cleanup() {
  stop_game
  stop_xvfb
  remove_work
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# ---- references: the same screens from the headless game --------------------
# PLAY is chosen on pass 11; the next-world screen lasts 250 passes.
mkdir -p "$work/ref" "$work/run"
printf '10 -\n1 START\n' >"$work/ref/script.txt"
if ! "$game" --headless --input "$work/ref/script.txt" --frames 300 \
  --screenshot "5:$work/ref/title.bmp" --screenshot "100:$work/ref/next.bmp" \
  --screenshot "300:$work/ref/play.bmp" >/dev/null 2>"$work/ref/err"; then
  cat "$work/ref/err"
  fail "the headless game could not make the reference pictures"
fi

# ---- the X server and the game ------------------------------------------------
start_xvfb "$screen_size"

# No options: found its data by itself, started in an empty folder, with no
# settings file yet; its screenshots go to the pictures folder. There is no
# sound card here.
settings="$work/config/korvozap/korvozap.cfg"
shots="$work/pictures/Korvo Zap"
(cd "$work/run" && SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME="$work/config" XDG_PICTURES_DIR="$work/pictures" \
  XDG_DATA_HOME="$work/data" exec "$game") >"$work/game.out" 2>"$work/game.err" &
game_pid=$!

wait_for_window
xdotool windowfocus --sync "$window" || fail "cannot give the window the keyboard"

# Takes a picture of the window into $work/$1.png at 1x; fails if it is not
# the scaled picture with square pixels.
capture() {
  xwd -id "$window" -silent >"$work/$1.xwd" || return 1
  "$tool" frame "$work/$1.xwd" "$scale" "$work/$1.png"
}

# The screen a picture shows: title, next, play or other.
screen_of() { "$tool" screen "$1" "$work/ref/title.bmp" "$work/ref/next.bmp" "$work/ref/play.bmp"; }
showing() { capture now >/dev/null && screen_of "$work/now.png"; }

shows() { [ "$(showing)" = "$1" ]; }

press() {  # KEY SECONDS: held long enough for the game to see it
  xdotool keydown "$1"
  sleep "$2"
  xdotool keyup "$1"
}

# ---- the title, at the scaled size --------------------------------------------
within 30 shows title || fail "the title screen did not show"
capture title || fail "the title is not the picture at ${scale}x with square pixels"
echo "title shown in a $((320 * scale)) x $((240 * scale)) window"

# ---- Return on PLAY: the next-world screen, then play ----------------------------
press Return 0.15
within 30 shows next || fail "Return on PLAY did not lead to the next-world screen"
echo "next-world screen shown"
within 60 shows play || fail "play did not begin after the next-world screen"
capture play_start || fail "play is not the picture at ${scale}x with square pixels"
echo "play shown"

# ---- X fires: a hit changes the score in the status line --------------------------
score_changed() {
  capture firing >/dev/null && "$tool" differ "$work/play_start.png" "$work/firing.png" 0 0 320 10
}
xdotool keydown x
within 40 score_changed
fired=$?
xdotool keyup x
[ $fired -eq 0 ] || fail "holding X never changed the score"
echo "X fired and scored"

# ---- the arrows steer: the ship leaves its column ---------------------------------
# The next-world reference shows the bottom panel without the ship, so the
# columns that differ from it in the ship's rows are the ship's.
ship_span() {
  capture steer >/dev/null || return 1
  "$tool" span "$work/steer.png" "$work/ref/next.bmp" 0 196 320 24
}
ship_left_of() { read -r first last < <(ship_span) && [ "$last" -ge 0 ] && [ "$last" -lt "$1" ]; }
ship_right_of() { read -r first last < <(ship_span) && [ "$first" -gt "$1" ]; }
xdotool keydown Left
within 40 ship_left_of 144
moved=$?
xdotool keyup Left
[ $moved -eq 0 ] || fail "holding Left did not move the ship left"
xdotool keydown Right
within 40 ship_right_of 176
moved=$?
xdotool keyup Right
[ $moved -eq 0 ] || fail "holding Right did not move the ship right"
echo "the arrows steered the ship"

# ---- F12: a 320 x 240 PNG that never replaces an existing one ----------------------
mkdir -p "$shots"
printf 'not a picture' >"$shots/korvozap-0001.png"
xdotool key F12
within 20 test -s "$shots/korvozap-0002.png" || fail "F12 wrote no korvozap-0002.png"
sleep 0.5
[ "$(cat "$shots/korvozap-0001.png")" = "not a picture" ] || fail "F12 overwrote korvozap-0001.png"
[ "$("$tool" size "$shots/korvozap-0002.png")" = "320 240" ] || fail "the screenshot is not 320 x 240"
shown=$(screen_of "$shots/korvozap-0002.png")
[ "$shown" = play ] || fail "the screenshot shows $shown, not play"
echo "F12 wrote korvozap-0002.png"

# ---- F12 where it cannot write: one message, and play goes on -----------------------
# A file in the screenshot folder's place (which stops root as well).
mv "$shots" "$shots-away"
printf 'not a folder' >"$shots"
reason="Not a directory"
capture before_f12 >/dev/null || fail "no picture of the window"
xdotool key F12
message="korvozap: cannot write $shots/korvozap-0003.png: cannot make $shots: $reason"
within 20 grep -qxF "$message" "$work/game.err" || fail "F12 into a folder it cannot write gave no message"
sleep 1
kill -0 "$game_pid" 2>/dev/null || fail "the game ended after a screenshot failed"
capture after_f12 >/dev/null || fail "no picture of the window"
"$tool" differ "$work/before_f12.png" "$work/after_f12.png" 0 0 320 240 || fail "play stopped after a screenshot failed"
[ "$(grep -c 'cannot write' "$work/game.err")" -eq 1 ] || fail "more than one message for one failed screenshot"
rm "$shots" && mv "$shots-away" "$shots"
echo "F12 that cannot write: one message, play went on"

# ---- a clean end ---------------------------------------------------------------
kill -TERM "$game_pid"
wait "$game_pid"
status=$?
game_pid=""
[ $status -eq 0 ] || fail "the game ended with status $status when asked to stop"
# The first run in a window left the settings at their defaults.
grep -qx 'keys_fire = Space, Left Ctrl, X' "$settings" || fail "no settings file with the defaults at $settings"
echo "the first run wrote the settings file"
echo "window test passed"
