#!/usr/bin/env bash
# Full screen asked for where the window system does not grant it, under a
# virtual X server with no window manager: F11 and Alt+Enter, and
# --fullscreen at start, must each leave the window as it was (the picture at
# 3x with square pixels) with one message, and a refused switch is not
# saved into the settings file. Then, when the small window manager evilwm
# is installed, the same game under it must really switch to full screen and
# back to the scaled window; a new game switched to full screen must still
# end by itself when the X server goes away, and save full screen on its way
# out.
#   test_fullscreen.sh GAME SCREEN_TOOL
# Exit status 77 (skipped) when Xvfb, xdotool, xwd or xwininfo is missing.
set -uo pipefail

game=$(realpath "$1")
tool=$(realpath "$2")
screen_size=1280x1024 # the window fits 3 times
scale=3

source "$(dirname "$(realpath "$0")")/x_helpers.sh"
need_programs "full-screen test" Xvfb xdotool xwd xwininfo

work=$(mktemp -d /tmp/korvozap-fullscreen-XXXXXX)
wm_pid=""

cleanup() {
  stop_game
  [ -n "$wm_pid" ] && kill -TERM "$wm_pid" 2>/dev/null && wait "$wm_pid" 2>/dev/null
  stop_xvfb
  remove_work
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# ---- the title's reference: the same screen from the headless game -----------
mkdir -p "$work/ref"
if ! "$game" --headless --frames 5 --screenshot "5:$work/ref/title.bmp" >/dev/null 2>"$work/ref/err"; then
  cat "$work/ref/err"
  fail "the headless game could not make the reference picture"
fi

start_xvfb "$screen_size"

# start_game OPTION...: the game on the title, its window in $window, its
# settings file in $settings.
settings="$work/config/korvozap/korvozap.cfg"
start_game() {
  SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" "$game" "$@" >/dev/null 2>"$work/game.err" &
  game_pid=$!
  wait_for_window
  within 30 on_title || fail "the title did not show in the scaled window"
}

size_of_window() { xwininfo -id "$window" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }'; }
sized() { [ "$(size_of_window)" = "$1" ]; }
# The window shows the title at 3x with square pixels.
on_title() {
  xwd -id "$window" -silent >"$work/now.xwd" 2>/dev/null &&
    "$tool" frame "$work/now.xwd" "$scale" "$work/now.png" 2>/dev/null &&
    [ "$("$tool" screen "$work/now.png" "$work/ref/title.bmp" "$work/ref/title.bmp" "$work/ref/title.bmp")" = title ]
}
refusals() { grep -c "did not switch to full screen" "$work/game.err"; }
refused() { [ "$(refusals)" -eq "$1" ]; }

windowed=$((320 * scale))x$((240 * scale))

# ---- no window manager: the request is ignored, the window stays -------------
start_game
xdotool windowfocus --sync "$window" || fail "cannot give the window the keyboard"
xdotool key F11
within 20 refused 1 || fail "F11 without a window manager gave no message"
sized "$windowed" || fail "the window is $(size_of_window) after F11, not $windowed"
within 10 on_title || fail "after F11 the window no longer shows the title at ${scale}x"
echo "F11: refused with one message, the window kept"
xdotool key alt+Return
within 20 refused 2 || fail "Alt+Enter without a window manager gave no message"
sized "$windowed" || fail "the window is $(size_of_window) after Alt+Enter, not $windowed"
within 10 on_title || fail "after Alt+Enter the window no longer shows the title at ${scale}x"
echo "Alt+Enter: refused with one message, the window kept"
stop_game
grep -qx 'fullscreen = off' "$settings" || fail "a refused switch to full screen was saved: $(grep fullscreen "$settings")"

start_game --fullscreen
within 20 refused 1 || fail "--fullscreen without a window manager gave no message"
sized "$windowed" || fail "the window is $(size_of_window) with --fullscreen, not $windowed"
echo "--fullscreen: refused with one message, the window kept"

# ---- a window manager that grants it: the real switch and back -----------------
if ! command -v evilwm >/dev/null; then
  echo "full-screen test passed (evilwm is not installed: the real switch was not tried)"
  exit 0
fi
evilwm -fn fixed >/dev/null 2>"$work/wm.log" &
wm_pid=$!
sleep 1
kill -0 "$wm_pid" 2>/dev/null || fail "evilwm did not start: $(cat "$work/wm.log")"
xdotool windowfocus --sync "$window" || fail "cannot give the window the keyboard"
xdotool key F11
within 20 sized "$screen_size" || fail "under a window manager F11 left the window at $(size_of_window)"
refused 1 || fail "under a window manager F11 was reported as refused"
echo "F11 under a window manager: full screen"
xdotool key F11
within 20 sized "$windowed" || fail "F11 did not bring the $windowed window back (it is $(size_of_window))"
within 10 on_title || fail "back from full screen, the window does not show the title at ${scale}x"
echo "F11 again: the scaled window is back"
stop_game

# ---- the X server goes away under a game switched to full screen ------------------
# The game's handler for a lost display is still the one in force: it ends
# by itself with status 1, and saves the full screen the player chose.
start_game
xdotool windowfocus --sync "$window" || fail "cannot give the window the keyboard"
xdotool key F11
within 20 sized "$screen_size" || fail "under a window manager F11 left the new window at $(size_of_window)"
kill -TERM "$wm_pid" 2>/dev/null
wait "$wm_pid" 2>/dev/null
wm_pid=""
kill -KILL "$xvfb_pid"
wait "$xvfb_pid" 2>/dev/null
xvfb_pid=""
gone() { ! kill -0 "$game_pid" 2>/dev/null; }
within 30 gone || fail "the game did not end when its display went away"
wait "$game_pid"
status=$?
game_pid=""
[ $status -eq 1 ] || fail "the game ended with status $status when its display went away"
grep -q "^korvozap: lost the display: " "$work/game.err" || fail "no message about the lost display"
echo "the display went away: status 1 with the message"
grep -qx 'fullscreen = on' "$settings" || fail "full screen chosen with F11 was not saved: $(grep fullscreen "$settings")"
echo "full screen chosen with F11 was saved on the way out"
echo "full-screen test passed"
