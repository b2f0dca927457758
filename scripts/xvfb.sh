# A virtual X server (Xvfb) for what runs the game in a window without a
# screen: the window tests (tests/desktop/x_helpers.sh) and the measuring
# scripts (scripts/latency.sh, scripts/pacing.sh). Sourced; the caller sets
# $work, its scratch folder, which keeps the server's log (xvfb.log).

xvfb_pid=""

# xvfb_start SIZE [COMMAND...]: starts an X server with a screen of SIZE
# (WIDTHxHEIGHT, 24 bits, no TCP), run through COMMAND when one is given
# (nice -n -10, chrt -f 10), and makes it the display; false when it has not
# shown its display within 15 seconds. -noreset: Xvfb resets when its last
# client leaves, and a window opening during that reset finds no display
# (a probe connecting and leaving made it happen on a busy machine).
xvfb_start() {
  local size=$1
  shift
  "$@" Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  local end=$((SECONDS + 15))
  until [ -s "$work/display" ]; do
    [ "$SECONDS" -ge "$end" ] && return 1
    sleep 0.05
  done
  export DISPLAY=":$(head -n1 "$work/display")"
}

# Ends the server started by xvfb_start, if any.
xvfb_stop() {
  if [ -n "$xvfb_pid" ]; then
    kill -TERM "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
  xvfb_pid=""
}
