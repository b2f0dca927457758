#!/usr/bin/env bash
# Runs a build with its whole output kept in a log and one line of progress
# shown instead: the percentage the build prints ("[ 42%] ..."), on a
# terminal rewritten in place. When the build fails, the end of the log is
# shown and where the whole of it is; the status is the build's.
#   scripts/quiet_build.sh LOG WHAT COMMAND [ARGUMENT]...
# WHAT names what is built ("Korvo Zap"). Used by ./play.
set -uo pipefail
log=$1
what=$2
shift 2
mkdir -p "$(dirname "$log")"
: >"$log"
terminal=false
[ -t 1 ] && terminal=true

# Each line of the build into the log; the progress onto the one line.
follow() {
  local line
  while IFS= read -r line; do
    printf '%s\n' "$line" >>"$log"
    if $terminal && [[ $line =~ ^\[\ *([0-9]+)%\] ]]; then
      printf '\rBuilding %s: %3s%% (the log: %s)' "$what" "${BASH_REMATCH[1]}" "$log"
    fi
  done
}

$terminal || echo "Building $what (the log: $log)"
"$@" 2>&1 | follow
status=${PIPESTATUS[0]}
$terminal && printf '\r\033[K'
if [ "$status" -ne 0 ]; then
  {
    echo "korvozap: building $what failed (status $status); the end of the log:"
    tail -n 30 "$log"
    echo "korvozap: the whole log is $log"
  } >&2
  exit "$status"
fi
echo "Built $what."
