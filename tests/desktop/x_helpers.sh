# Helpers shared by the window tests that run the game under Xvfb. Sourced after
# the test has set $work, its scratch folder.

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
