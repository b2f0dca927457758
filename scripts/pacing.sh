#!/usr/bin/env bash
# How evenly a window build shows its passes. Under a virtual X server
# (Xvfb, 1280 x 1024, drawn in software), plays SECONDS of
# bench/reference.txt in a window with --pacing-log, once at --scale 1 and once
# at the default scale (3 on that screen), and stops the game for 200 ms
# (SIGSTOP, then SIGCONT) a third of the way in. For each run it reports:
#   - passes per second over the whole run;
#   - the intervals between presents, p50/p90/p99/max, leaving out the stall;
#   - the stall as the log shows it, and the first intervals after it, with
#     the smallest interval among the 30 after it (a burst to catch up would
#     show here as intervals far below 16.7 ms);
#   - the drift: the time outside the stall minus 1/60 s for each pass, and
#     how many other intervals were over 25 ms (the machine's own hitches,
#     after which the schedule starts afresh and the lost time stays lost);
#   - the presents let through late (scripts/late_presents.awk), the stall
#     among them.
#   scripts/pacing.sh [BUILD_DIR] [SECONDS]     (default build 20)
# KZ_PACING_KEEP=1 keeps the logs.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
seconds=${2:-20}
script=bench/reference.txt
passes=$((seconds * 60))
if ! command -v Xvfb >/dev/null; then
  echo "pacing: Xvfb is needed (scripts/setup.sh test installs it)" >&2
  exit 2
fi

source scripts/xvfb.sh
work=$(mktemp -d /tmp/korvozap-pacing-XXXXXX)
game_pid=""
cleanup() {
  [ -n "$game_pid" ] && kill -KILL "$game_pid" 2>/dev/null
  xvfb_stop
  wait 2>/dev/null
  if [ -n "${KZ_PACING_KEEP:-}" ]; then
    echo "logs kept in $work"
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT
trap 'exit 1' INT TERM

xvfb_start 1280x1024 || {
  echo "pacing: Xvfb did not start: $(cat "$work/xvfb.log")" >&2
  exit 1
}

# report LOG NAME: the figures of one run.
report() {
  local log=$1 name=$2
  # Interval i (ms) runs from present i to present i + 1.
  awk 'NR > 1 { printf "%d %.4f\n", NR - 1, ($1 - last) * 1000 } { last = $1 }' "$log" >"$log.intervals"
  local stall
  stall=$(sort -k2,2 -g "$log.intervals" | tail -n1 | cut -d' ' -f1)
  awk -v s="$stall" '$1 != s { print $2 }' "$log.intervals" | sort -g >"$log.sorted"
  awk -v name="$name" -v s="$stall" -v sorted="$log.sorted" '
    { t[NR] = $1 }
    END {
      n = NR
      k = 0
      while ((getline v < sorted) > 0) o[++k] = v
      p50 = o[int((k * 50 + 99) / 100)]; p90 = o[int((k * 90 + 99) / 100)]
      p99 = o[int((k * 99 + 99) / 100)]; max = o[k]
      stall = (t[s + 1] - t[s]) * 1000
      after = ""; smallest = 1e9
      for (i = s + 1; i <= s + 30 && i < n; i++) {
        d = (t[i + 1] - t[i]) * 1000
        if (i <= s + 5) after = after sprintf(" %.1f", d)
        if (d < smallest) smallest = d
      }
      late = 0
      for (i = 1; i < n; i++) if (i != s && (t[i + 1] - t[i]) * 1000 > 25) late++
      drift = ((t[s] - t[1]) - (s - 1) / 60 + (t[n] - t[s + 1]) - (n - s - 1) / 60) * 1000
      outside = (t[s] - t[1]) + (t[n] - t[s + 1])
      printf "%s: %d passes in %.2f s, %.2f passes/s\n", name, n, t[n] - t[1], (n - 1) / (t[n] - t[1])
      printf "  intervals (ms, without the stall): p50 %.2f  p90 %.2f  p99 %.2f  max %.2f\n", p50, p90, p99, max
      printf "  stall: %.1f ms after pass %d; the next intervals:%s ms; smallest of the 30 after it: %.2f ms\n",
             stall, s, after, smallest
      printf "  drift outside the stall: %+.2f ms over %.1f s (%+.1f ppm); %d other intervals over 25 ms\n",
             drift, outside, drift / outside * 1000, late
    }' "$log"
  echo "  $(awk -f scripts/late_presents.awk "$log")"
}

# run NAME OPTION...: plays with the stall and reports.
run() {
  local name=$1
  shift
  local log="$work/run$RANDOM.log"
  SDL_AUDIODRIVER=dummy "$build/korvozap" --data "$build/assets" --input "$script" --frames "$passes" \
    --pacing-log "$log" "$@" >/dev/null 2>"$log.err" &
  game_pid=$!
  sleep "$((seconds / 3))"
  kill -STOP "$game_pid"
  sleep 0.2
  kill -CONT "$game_pid"
  local status=0
  wait "$game_pid" || status=$?
  game_pid=""
  if [ "$status" -ne 0 ]; then
    echo "pacing: the game ended with status $status:" >&2
    cat "$log.err" >&2
    exit 1
  fi
  report "$log" "$name"
}

echo "$(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'); load $(cut -d' ' -f1-3 /proc/loadavg)"
run "--scale 1" --scale 1
run "default scale (3x)"
