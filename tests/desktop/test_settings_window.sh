#!/usr/bin/env bash
# The settings file as a player meets it, in a real window under a virtual X
# server with real key events: its scale and its bindings are honoured (the
# recording shows the buttons the rebound keys gave, and none from the keys
# they replaced), M, - and + show the volumes in the title and are saved into
# the file on the way out with every other line kept, losing the focus
# freezes the passes (the pacing log stops growing) until it comes back,
# (and the run's trace is still that of its recording replayed headless),
# and the command line beats the file without being saved into it.
#   test_settings_window.sh GAME
# Exit status 77 (skipped) when Xvfb, xdotool or xwininfo is missing.
set -uo pipefail

game=$(realpath "$1")

source "$(dirname "$(realpath "$0")")/x_helpers.sh"
need_programs "settings window test" Xvfb xdotool xwininfo

work=$(mktemp -d /tmp/korvozap-settings-XXXXXX)

cleanup() {
  stop_game
  stop_xvfb
  remove_work
}
trap cleanup EXIT
trap 'exit 1' INT TERM

start_xvfb 1280x1024
root=$(xwininfo -root | awk '/Window id:/ { print $4 }')

settings="$work/config/korvozap/korvozap.cfg"
mkdir -p "$(dirname "$settings")" "$work/run"
cat >"$settings" <<'END'
# the player's own comment, kept
scale = 2
volume_music = 80
volume_effects = 50
keys_start = q
keys_fire = z
an_unknown_line = kept as it is
END

# start_game OPTION...: the game in a window, its window in $window, its
# passes in $work/pacing.log.
start_game() {
  rm -f "$work/pacing.log"
  (cd "$work/run" && SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" exec "$game" \
    --pacing-log "$work/pacing.log" "$@") >/dev/null 2>"$work/game.err" &
  game_pid=$!
  wait_for_window
  xdotool windowfocus --sync "$window" || fail "cannot give the window the keyboard"
}

end_game() {
  kill -TERM "$game_pid"
  wait "$game_pid"
  local status=$?
  game_pid=""
  [ $status -eq 0 ] || fail "the game ended with status $status when asked to stop"
}

size_is() { [ "$(xwininfo -id "$window" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')" = "$1" ]; }
title_is() { [ "$(xdotool getwindowname "$window")" = "$1" ]; }
passes() { wc -l <"$work/pacing.log"; }
passes_over() { [ "$(passes)" -gt "$1" ]; }

press() {  # KEY SECONDS: held long enough for the game to see it
  xdotool keydown "$1"
  sleep "$2"
  xdotool keyup "$1"
}

# ---- the file's scale and bindings ----------------------------------------------
start_game --record "$work/rec.txt" --trace "$work/window.jsonl"
within 10 size_is 640x480 || fail "the window is not 640 x 480 for scale = 2 (xwininfo: $(xwininfo -id "$window" | tr -s ' ' | grep -E 'Width|Height'))"
echo "scale = 2 gave a 640 x 480 window"
grep -qF ":7: unknown setting 'an_unknown_line'" "$work/game.err" || fail "the unknown line was not reported"

# The default keys first (no longer bound), then the bound ones.
within 10 passes_over 20 || fail "the game did not run"
press Return 0.3
press x 0.3
press q 0.2
sleep 0.2
press z 0.3
sleep 0.2

# ---- M, - and +: the title shows the volumes ---------------------------------------
xdotool key minus
within 5 title_is "Korvo Zap - music 70, effects 40" || fail "- did not turn the volumes down (title: $(xdotool getwindowname "$window"))"
xdotool key m
within 5 title_is "Korvo Zap - sound off" || fail "M did not turn the sound off (title: $(xdotool getwindowname "$window"))"
xdotool key m
within 5 title_is "Korvo Zap - music 70, effects 40" || fail "M did not give the volumes back"
xdotool key minus KP_Add equal
within 5 title_is "Korvo Zap - music 80, effects 50" || fail "- then + + did not end a step up (title: $(xdotool getwindowname "$window"))"
xdotool key minus
within 5 title_is "Korvo Zap - music 70, effects 40" || fail "the last - did not show"
within 5 title_is "Korvo Zap" || fail "the title kept its note"
echo "M, - and + showed the volumes in the title"

# ---- focus lost: the passes stop; focus back: they go on ----------------------------
xdotool windowfocus "$root"
within 5 title_is "Korvo Zap - paused while in the background" || fail "losing the focus did not freeze the game"
frozen_at=$(passes)
sleep 1.5
[ "$(passes)" -eq "$frozen_at" ] || fail "passes ran while the window had no focus ($frozen_at, then $(passes))"
xdotool windowfocus --sync "$window"
within 5 title_is "Korvo Zap" || fail "the focus came back but the title still says paused"
within 5 passes_over $((frozen_at + 30)) || fail "the passes did not go on when the focus came back"
echo "focus lost: the passes stopped at $frozen_at; focus back: they went on"

# A stop signal ends a freeze and the program, cleanly (status 0).
xdotool windowfocus "$root"
within 5 title_is "Korvo Zap - paused while in the background" || fail "losing the focus again did not freeze the game"
end_game
echo "SIGTERM while frozen: a clean end"

# The bound keys gave START and X, in that order, and the keys they replaced
# (Return and x, pressed first) nothing.
buttons=$(grep -v '^#' "$work/rec.txt" | awk '$2 != "-" { print $2 }' | uniq | tr '\n' ' ')
[ "$buttons" = "START X " ] || fail "the recording holds the buttons '$buttons', not 'START X '"
echo "q gave START and z gave X; Return and x gave nothing"

# The freeze changed nothing in play: the recording replayed headless gives
# the window's trace, byte for byte.
window_passes=$(wc -l <"$work/window.jsonl")
"$game" --headless --input "$work/rec.txt" --frames "$window_passes" --trace "$work/headless.jsonl" \
  >/dev/null 2>"$work/headless.err" || fail "the recording did not replay headless: $(cat "$work/headless.err")"
cmp -s "$work/window.jsonl" "$work/headless.jsonl" || fail "the window's trace differs from the headless replay of its recording"
echo "the window's trace, freeze and all, is the headless replay's"

# Only the volumes' lines changed; every other line is as the player left it.
cat >"$work/expected.cfg" <<'END'
# the player's own comment, kept
scale = 2
volume_music = 70
volume_effects = 40
keys_start = q
keys_fire = z
an_unknown_line = kept as it is
END
diff "$work/expected.cfg" "$settings" || fail "the settings file is not the player's with the new volumes"
echo "the new volumes were saved, every other line kept"

# ---- the command line beats the file, and is not saved into it -------------------------
sed -i 's/^an_unknown_line.*/pause_on_focus_loss = off/' "$settings"
cp "$settings" "$work/before.cfg"
start_game --scale 1
within 10 size_is 320x240 || fail "--scale 1 did not beat scale = 2"
echo "--scale 1 beat the file"
within 10 passes_over 20 || fail "the game did not run"
xdotool windowfocus "$root"
sleep 0.5
at=$(passes)
within 5 passes_over $((at + 30)) || fail "with pause_on_focus_loss = off the game froze without the focus"
title_is "Korvo Zap" || fail "the title says $(xdotool getwindowname "$window") with pause_on_focus_loss = off"
echo "pause_on_focus_loss = off: the passes went on without the focus"
end_game
cmp -s "$work/before.cfg" "$settings" || fail "a run that changed nothing while playing rewrote the file: $(diff "$work/before.cfg" "$settings")"
echo "settings window test passed"
