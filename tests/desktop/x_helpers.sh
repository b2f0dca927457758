# Helpers shared by the window tests that run the game under Xvfb. Sourced at
# the start; the test sets $work, its scratch folder, and $game_pid and
# $xvfb_pid as it starts them.

# In a sanitized build, leaks that belong to the system libraries under a
# real window are not the game's.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$(dirname "$(realpath "${BASH_SOURCE[0]}")")/../sanitizers/lsan.supp"

# The virtual X server, as the measuring scripts start it.
source "$(dirname "$(realpath "${BASH_SOURCE[0]}")")/../../scripts/xvfb.sh"

work=""
game_pid=""

# Skips the test (status 77) when a program it needs is missing.
#   need_programs "window test" Xvfb xdotool
need_programs() {
  local what=$1
  shift
  local program
  for program in "$@"; do
    if ! command -v "$program" >/dev/null; then
      echo "$what skipped: $program is not installed (scripts/setup.sh test installs it)"
      exit 77
    fi
  done
}

fail() {
  echo "FAILED: $*"
  if [ -f "$work/game.err" ]; then
    echo "--- the game's standard error:"
    cat "$work/game.err"
  fi
  exit 1
}

# Waits up to $1 seconds for the command after it to succeed.
within() {
  local limit=$1
  shift
  local end=$((SECONDS + limit))
  until "$@"; do
    [ "$SECONDS" -ge "$end" ] && return 1
    sleep 0.05
  done
}

# Starts a virtual X server with a screen of $1 (WIDTHxHEIGHT) and makes it
# the display, or fails the test.
start_xvfb() {
  xvfb_start "$1" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
}

# Waits up to 30 seconds for the game's window, whose title matches the
# extended regular expression $1 (default: exactly "Korvo Zap"), and sets
# $window to it; fails when the game ends first or no such window shows.
wait_for_window() {
  local title=${1:-^Korvo Zap$}
  window=""
  find_window() {
    kill -0 "$game_pid" 2>/dev/null || fail "the game ended before its window showed"
    window=$(xdotool search --name "$title" 2>/dev/null | head -n1)
    [ -n "$window" ]
  }
  within 30 find_window || fail "no window titled '$title' appeared"
}

# The replay player started from the hall of fame: waits for its window and
# for $lines passes in $work/window.jsonl, which must be those of
# $work/straight.jsonl; else fails with "the watched $1's trace is not $2".
replay_traces_straight() {
  wait_for_window '^Replay'
  enough() { [ "$(wc -l <"$work/window.jsonl")" -ge "$lines" ]; }
  within 60 enough || fail "the replay player traced $(wc -l <"$work/window.jsonl") of the game's $lines passes"
  head -n "$lines" "$work/window.jsonl" | cmp -s - "$work/straight.jsonl" ||
    fail "the watched $1's trace is not $2"
}

# Asks the game to end, then makes it.
stop_game() {
  if [ -n "$game_pid" ] && kill -0 "$game_pid" 2>/dev/null; then
    kill -TERM "$game_pid" 2>/dev/null
    sleep 0.5
    kill -KILL "$game_pid" 2>/dev/null
    wait "$game_pid" 2>/dev/null
  fi
  game_pid=""
}

stop_xvfb() { xvfb_stop; }

# The scratch folder goes, unless KZ_KEEP_WINDOW_TEST asks to keep it.
remove_work() {
  if [ -n "${KZ_KEEP_WINDOW_TEST:-}" ]; then
    echo "files kept in $work"
  else
    rm -rf "$work"
  fi
}

# A pixel of $work/now.png near RRGGBB (a step of the X server's rounding
# allowed), read with $tool: near X Y RRGGBB. backed: the notice's backing
# and frame in the screen's bottom-right corner.
near() {
  local got i d
  got=$("$tool" pixel "$work/now.png" "$1" "$2") || fail "cannot read the pixel ($1, $2)"
  for i in 0 2 4; do
    d=$((16#${got:i:2} - 16#${3:i:2}))
    ((d >= -8 && d <= 8)) || fail "the notice's pixel ($1, $2) is $got, not $3"
  done
}
backed() { near 317 237 2d4a9a && near 316 236 141a33 && near 316 222 141a33; }

# A score board of its own on loopback (SQLite in $work, one worker, no rate
# limit), its log in $work/board.log: sets board_pid and url.
start_board() {
  "$board" --listen 127.0.0.1:0 --database "sqlite:$work/board.db" --workers 1 --rate-limit 0 2>"$work/board.log" &
  board_pid=$!
  port() { grep -oE 'listening on http://127\.0\.0\.1:[0-9]+/' "$work/board.log" | grep -oE '[0-9]+/$' | tr -d /; }
  started() { [ -n "$(port)" ]; }
  within 30 started || fail "the board did not start: $(cat "$work/board.log")"
  url="http://127.0.0.1:$(port)/"
}
