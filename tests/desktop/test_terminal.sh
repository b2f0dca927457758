#!/usr/bin/env bash
# What a run prints on a terminal: the loading count ends its line, so the
# shell's prompt (or a message) starts on a line of its own; through a pipe
# the count is exactly the 21 texts, with no newline (scenario.Startup).
#   test_terminal.sh GAME
set -uo pipefail
game=$(realpath "$1")
work=$(mktemp -d /tmp/korvozap-terminal-XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAILED: $*"
  exit 1
}
command -v script >/dev/null || fail "script(1) is missing (util-linux's bsdutils)"

script -qec "'$game' --headless --frames 2" /dev/null >"$work/tty" </dev/null || fail "the run on a terminal failed"
text=$(tr -d '\r' <"$work/tty")
[[ "$text" == "  0%  2%"*"  100%" ]] || fail "not the loading count on a terminal: '$text'"
[ "$(tail -c 2 "$work/tty" | od -An -c | tr -d ' ')" = '\r\n' ] || fail "the count does not end its line on a terminal"
[ "$(tr -d '\r' <"$work/tty" | wc -l)" = 1 ] || fail "more than one line on a terminal: '$text'"
echo "on a terminal: the loading count on one line of its own"

"$game" --headless --frames 2 >"$work/piped" || fail "the piped run failed"
[ "$(tail -c 4 "$work/piped")" = "100%" ] || fail "through a pipe the count does not end with 100% alone"
echo "through a pipe: the count as it always was, no newline"
