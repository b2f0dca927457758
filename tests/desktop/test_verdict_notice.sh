#!/usr/bin/env bash
# The board's verdict on a best sent in the background, as the game draws it
# in a real window under a virtual X server, against a real score board on
# loopback: a game in the window (board_submit = best) is sent when it ends,
# and the verdict comes as a notice in the window's bottom-right corner, on
# the notices' backing, over the title that is otherwise the same as the
# headless run's picture of that moment: "ON THE BOARD: RANK N" for a game
# of its own, "REFUSED: ..." for a game another player sent first (the copy
# rule), a wider notice of several lines (its long reason wrapped from its
# start); their text differs where both are drawn. Then each notice goes.
#   test_verdict_notice.sh GAME BOARD SCREEN_TOOL
# Exit status 77 (skipped) when Xvfb, xdotool or xwd is missing.
set -uo pipefail

game=$(realpath "$1")
board=$(realpath "$2")
tool=$(realpath "$3")
scale=2
source "$(dirname "$(realpath "$0")")/x_helpers.sh"
need_programs "verdict notice test" Xvfb xdotool xwd

work=$(mktemp -d /tmp/korvozap-verdict-XXXXXX)
board_pid=""
cleanup() {
  stop_game
  stop_xvfb
  [ -n "$board_pid" ] && kill -TERM "$board_pid" 2>/dev/null && wait "$board_pid" 2>/dev/null
  remove_work
}
trap cleanup EXIT
trap 'exit 1' INT TERM

start_board
export SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME="$work/config"
mkdir -p "$work/config/korvozap"
settings="$work/config/korvozap/korvozap.cfg"

# Two games, each left with SELECT at pass 532 (back on the title); the
# window plays on for 15 s, while the best is sent and its verdict comes.
game_end=532
frames=$((game_end + 900))
printf '30 -\n1 START\n500 X\n1 SELECT\n' >"$work/copied.in"
printf '30 -\n1 START\n100 RIGHT\n400 LEFT+X\n1 SELECT\n' >"$work/own.in"

# The copied game is sent first by another player, from a headless recording.
"$game" --headless --input "$work/copied.in" --record "$work/copied.rec" --frames $((game_end + 60)) >/dev/null 2>&1 ||
  fail "cannot record the copied game"
printf 'board_url = %s\nboard_name = Other\n' "$url" >"$settings"
XDG_DATA_HOME="$work/other" "$game" --submit "$work/copied.rec" >"$work/submit.out" 2>&1 ||
  fail "--submit failed: $(cat "$work/submit.out")"

start_xvfb 1024x768
capture() {
  xwd -id "$window" -silent >"$work/now.xwd" || return 1
  "$tool" frame "$work/now.xwd" "$scale" "$work/now.png"
}
distance() { "$tool" distance "$work/now.png" "$work/title.bmp" "$@"; }
below() { awk -v d="$1" -v limit="$2" 'BEGIN { exit !(d < limit) }'; }
# The bottom-right corner, where notices show: as the title (the X server's
# rounding of colours aside), or a notice over it.
corner_as_title() { capture && below "$(distance 160 200 160 40)" 0.5; }
corner_not_title() { capture && ! below "$(distance 160 200 160 40)" 3; }
middle_as_title() { below "$(distance 0 0 320 170)" 0.5; }

# verdict NAME SCRIPT MESSAGE: plays SCRIPT in the window as NAME, waits for
# the notice, keeps its picture as NAME.png and its left edge in $left.
verdict() {
  local name=$1 script=$2 said=$3
  # The title after the game, headless: what the window shows when no notice
  # is over it.
  "$game" --headless --input "$work/$script" --frames $((game_end + 120)) --screenshot "$((game_end + 120)):$work/title.bmp" \
    >/dev/null 2>&1 || fail "cannot take the headless picture of the title"
  printf 'board_url = %s\nboard_name = %s\nboard_submit = best\n' "$url" "$name" >"$settings"
  (XDG_DATA_HOME="$work/$name" exec "$game" --scale $scale --input "$work/$script" --frames $frames \
    --trace "$work/$name.jsonl") >"$work/game.out" 2>"$work/game.err" &
  game_pid=$!
  wait_for_window
  xdotool windowfocus --sync "$window" || fail "cannot give the window the keyboard"
  over() { [ "$(wc -l <"$work/$name.jsonl")" -ge "$game_end" ]; }
  within 30 over || fail "$name: the game did not end in the window"
  within 15 corner_not_title || fail "$name: no notice came in the window's corner"
  # The notice has come: its verdict is on standard error by then.
  within 5 grep -qE "$said" "$work/game.err" || fail "$name: the verdict is not '$said'"
  middle_as_title || fail "$name: the notice went beyond the corner"
  backed
  cp "$work/now.png" "$work/$name.png"
  read -r left _ <<<"$("$tool" span "$work/now.png" "$work/title.bmp" 0 200 320 40)"
  # A notice of one line reaches up to row 221; a longer one is wrapped onto
  # more lines above.
  tall=no
  "$tool" differ "$work/now.png" "$work/title.bmp" 160 205 160 10 && tall=yes
  within 10 corner_as_title || fail "$name: the notice did not go"
  stop_game
  echo "$name: $(grep -oE "$said.*" "$work/game.err" | head -n1), a notice from column $left, gone again"
}

verdict Me_1 own.in "is verified by .*: rank [0-9]+"
own_left=$left
[ "$tall" = no ] || fail "ON THE BOARD's notice is more than one line"
verdict Me_2 copied.in "is refused by .*: a copy of run 1, sent before by Other"
copy_left=$left
# The refusal's reason is long: wrapped at its spaces from its start
# ("REFUSED: A COPY OF RUN 1, SENT ..."), not cut to its end.
[ "$tall" = yes ] || fail "the refusal's notice is one line: its start is cut off"
((copy_left < own_left)) ||
  fail "the refusal's notice (from column $copy_left) is not wider than ON THE BOARD's (from column $own_left)"
# Both notices cover the corner's right part: their texts differ there.
"$tool" differ "$work/Me_1.png" "$work/Me_2.png" $((own_left + 4)) 222 $((314 - own_left - 4)) 14 ||
  fail "the two verdicts' notices show the same text"
echo "PASSED"
