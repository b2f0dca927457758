#!/usr/bin/env bash
# Full screen at the largest whole-number scale, centred with black around:
# under a virtual X server of each size of screen below, with the small window
# manager evilwm granting full screen, the game started with --fullscreen must
# show its title at that scale in the middle of the screen and nothing around
# it. (The screens of today's handhelds, where a picture filling the height
# would be 2.25 or 1.33 times as large.)
#   test_whole_scale.sh GAME
# Exit status 77 (skipped) when Xvfb, xdotool, xwd, evilwm or ffmpeg is missing.
set -uo pipefail

game=$(realpath "$1")
source "$(dirname "$(realpath "$0")")/x_helpers.sh"
need_programs "whole-scale test" Xvfb xdotool xwd evilwm ffmpeg python3

work=$(mktemp -d /tmp/korvozap-whole-scale-XXXXXX)
wm_pid=""
cleanup() {
  stop_game
  [ -n "$wm_pid" ] && kill -TERM "$wm_pid" 2>/dev/null && wait "$wm_pid" 2>/dev/null
  wm_pid=""
  stop_xvfb
}
trap 'cleanup; remove_work' EXIT
trap 'exit 1' INT TERM

# The box of the screen that is not black: "LEFT TOP WIDTH HEIGHT".
picture_box() {
  xwd -root -silent >"$work/root.xwd" 2>/dev/null &&
    ffmpeg -loglevel error -y -i "$work/root.xwd" -pix_fmt rgb24 -f rawvideo "$work/root.rgb" &&
    python3 - "$work/root.rgb" "$1" "$2" <<'PY'
import sys
data, w, h = open(sys.argv[1], "rb").read(), int(sys.argv[2]), int(sys.argv[3])
rows = [y for y in range(h) if data[y * w * 3:(y + 1) * w * 3].strip(b"\0")]
cols = [x for x in range(w) if any(data[(y * w + x) * 3:(y * w + x) * 3 + 3] != b"\0\0\0" for y in rows[::4])]
print(f"{cols[0]} {rows[0]} {cols[-1] - cols[0] + 1} {rows[-1] - rows[0] + 1}" if rows and cols else "none")
PY
}

# SCREEN SCALE: the screen's size and the scale the picture must have there.
for case in "720x720 2" "480x320 1" "1280x720 3"; do
  read -r size scale <<<"$case"
  w=${size%x*} h=${size#*x}
  want="$(((w - 320 * scale) / 2)) $(((h - 240 * scale) / 2)) $((320 * scale)) $((240 * scale))"
  rm -f "$work/display"
  start_xvfb "$size"
  evilwm -fn fixed >/dev/null 2>"$work/wm.log" &
  wm_pid=$!
  sleep 1
  kill -0 "$wm_pid" 2>/dev/null || fail "evilwm did not start: $(cat "$work/wm.log")"
  SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME="$work/config" "$game" --fullscreen >/dev/null 2>"$work/game.err" &
  game_pid=$!
  wait_for_window
  shows() { [ "$(picture_box "$w" "$h")" = "$want" ]; }
  within 20 shows || fail "on a $size screen the picture is at $(picture_box "$w" "$h") (left top width height), not $want"
  grep -q "did not switch" "$work/game.err" && fail "on a $size screen full screen was refused"
  echo "$size: the title at ${scale}x, centred ($want)"
  cleanup
done
echo "whole-scale test passed"
