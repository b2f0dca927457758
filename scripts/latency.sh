#!/usr/bin/env bash
# How soon the game answers the player, measured end to end under a virtual X
# server (Xvfb, 1280 x 1024, drawn in software), on the monotonic clock the
# pacing log uses:
#   - a press: the arrow key Left pressed through XTest at random moments
#     (on the title, where it changes nothing), and for each press the
#     present of the first pass that reads it (the recording says which pass
#     that is, the pacing log when it was presented); at --scale 1 and at the
#     default scale (3 on that screen);
#   - a sound: the title's cursor moved up and down by an input script, the
#     music silent (volume_music = 0), SDL's disk audio driver writing the
#     mixer's output in real time; for each cursor sound, from the present of
#     the pass that asks for it to the moment its first sample reaches the
#     driver (the file grows past it).
# It reports the median, the 95th percentile and the largest of each, and
# for the presses the presents let through late (scripts/late_presents.awk).
#   scripts/latency.sh [BUILD_DIR] [COUNT] [keys|sound]
# (default: build, 40 presses and 20 sounds, both measures)
# KZ_LATENCY_GAME=PATH measures another build of the game (its assets beside
# it) with this build's probe; KZ_LATENCY_CHUNK=N puts audio_chunk = N in the
# settings; KZ_LATENCY_KEEP=1 keeps the files.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
count=${2:-40}
what=${3:-all}
game=${KZ_LATENCY_GAME:-$build/korvozap}
data=$(dirname "$(realpath "$game")")/assets
probe=$build/tests/desktop/latency_probe
for program in Xvfb xdotool; do
  if ! command -v "$program" >/dev/null; then
    echo "latency: $program is needed (scripts/setup.sh test installs it)" >&2
    exit 2
  fi
done
[ -x "$probe" ] || {
  echo "latency: $probe is missing (build the tests of a desktop build)" >&2
  exit 2
}

source scripts/xvfb.sh
work=$(mktemp -d /tmp/korvozap-latency-XXXXXX)
game_pid=""
cleanup() {
  [ -n "$game_pid" ] && kill -KILL "$game_pid" 2>/dev/null
  xvfb_stop
  wait 2>/dev/null
  if [ -n "${KZ_LATENCY_KEEP:-}" ]; then
    echo "files kept in $work"
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# The X server, the game and the probe run ahead of other work where the
# user may ask for it (root): the figures are the game's, not those of a
# machine swamped by builds. KZ_LATENCY_REALTIME=1 runs them on the
# real-time scheduler (chrt -f 10) instead, for a machine that is busier yet.
ahead=()
if [ -n "${KZ_LATENCY_REALTIME:-}" ] && chrt -f 10 true 2>/dev/null; then
  ahead=(chrt -f 10)
elif nice -n -10 true 2>/dev/null; then
  ahead=(nice -n -10)
fi

xvfb_start 1280x1024 "${ahead[@]}" || {
  echo "latency: Xvfb did not start: $(cat "$work/xvfb.log")" >&2
  exit 1
}

# The player's settings of these runs: its own folder, the music silent.
export XDG_CONFIG_HOME=$work/config
mkdir -p "$XDG_CONFIG_HOME/korvozap"
{
  echo "volume_music = 0"
  [ -n "${KZ_LATENCY_CHUNK:-}" ] && echo "audio_chunk = $KZ_LATENCY_CHUNK"
} >"$XDG_CONFIG_HOME/korvozap/korvozap.cfg"

# stats NAME UNIT: the figures of the numbers (ms) on standard input.
stats() {
  sort -g | awk -v name="$1" '
    { v[++n] = $1; sum += $1 }
    END {
      if (n == 0) { printf "%s: nothing measured\n", name; exit 1 }
      printf "%s: %d measured: median %.1f ms, 95th percentile %.1f ms, largest %.1f ms (mean %.1f ms)\n",
             name, n, v[int((n * 50 + 99) / 100)], v[int((n * 95 + 99) / 100)], v[n], sum / n
    }'
}

# The line count of a file that may not be there yet.
lines() { [ -f "$1" ] && wc -l <"$1" || echo 0; }

# wait_lines FILE N: until FILE has N lines (60 s at most).
wait_lines() {
  local end=$((SECONDS + 60))
  until [ "$(lines "$1")" -ge "$2" ]; do
    if [ "$SECONDS" -ge "$end" ] || ! kill -0 "$game_pid" 2>/dev/null; then
      echo "latency: the game did not run (see below)" >&2
      cat "$work/game.err" >&2
      exit 1
    fi
    sleep 0.1
  done
}

finish_game() {
  kill -TERM "$game_pid" 2>/dev/null || true
  local status=0
  wait "$game_pid" || status=$?
  game_pid=""
  if [ "$status" -ne 0 ]; then
    echo "latency: the game ended with status $status:" >&2
    cat "$work/game.err" >&2
    exit 1
  fi
}

# keys NAME OPTION...: the presses, live in a window.
keys() {
  local name=$1
  shift
  rm -f "$work/keys.rec" "$work/keys.log"
  SDL_AUDIODRIVER=dummy "${ahead[@]}" "$game" --data "$data" --record "$work/keys.rec" --pacing-log "$work/keys.log" "$@" \
    >/dev/null 2>"$work/game.err" &
  game_pid=$!
  wait_lines "$work/keys.log" 120
  local window
  window=$(xdotool search --name '^Korvo Zap$' | head -n1)
  xdotool windowfocus --sync "$window"
  "${ahead[@]}" "$probe" keys "$count" Left >"$work/presses"
  sleep 1 # the last press is read and recorded, even on a busy machine
  finish_game
  # The passes whose buttons first hold LEFT after a pass without it, in the
  # order of the presses.
  awk '/^#/ { next } { for (i = 0; i < $1; i++) { pass++; left = ($2 ~ /LEFT/); if (left && !was) print pass; was = left } }' \
    "$work/keys.rec" >"$work/edges"
  if [ "$(lines "$work/edges")" -ne "$count" ]; then
    echo "latency: $count presses sent, $(lines "$work/edges") seen in the recording" >&2
    exit 1
  fi
  awk -v logf="$work/keys.log" -v presses="$work/presses" '
    BEGIN { while ((getline t < logf) > 0) at[++n] = t }
    { getline pressed < presses
      split(at[$1], s, ".")
      printf "%.3f\n", ((s[1] * 1e9 + s[2]) - pressed) / 1e6 }' "$work/edges" | stats "press to present, $name"
  echo "  $(awk -f scripts/late_presents.awk "$work/keys.log")"
}

# sound: the cursor's sounds through the disk driver.
sound() {
  local pairs=$((count / 4 > 1 ? count / 4 : 1))
  local passes=120 seconds gap
  # The sounds 20 to 40 passes apart, so that they fall at every moment of
  # the mixer's chunks.
  {
    echo "60 -"
    for ((i = 0; i < pairs * 2; i++)); do
      gap=$((20 + RANDOM % 21))
      passes=$((passes + gap))
      if ((i % 2)); then echo "1 UP"; else echo "1 DOWN"; fi
      echo "$((gap - 1)) -"
    done
    echo "60 -"
  } >"$work/sound.txt"
  seconds=$((passes / 60 + 5))
  rm -f "$work/audio.raw"
  "${ahead[@]}" "$probe" watch "$work/audio.raw" "$seconds" >"$work/writes" &
  local probe_pid=$!
  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio.raw" "${ahead[@]}" "$game" --data "$data" --scale 1 --input "$work/sound.txt" \
    --frames "$passes" --trace "$work/sound.jsonl" --pacing-log "$work/sound.log" >/dev/null 2>"$work/game.err" &
  game_pid=$!
  local status=0
  wait "$game_pid" || status=$?
  game_pid=""
  [ "$status" -eq 0 ] || {
    echo "latency: the game ended with status $status:" >&2
    cat "$work/game.err" >&2
    exit 1
  }
  wait "$probe_pid"
  # The passes that ask for a sound (the trace's audio key), and where each
  # sound starts in the driver's output.
  grep -n '"audio":\[[^]]*"sfx_' "$work/sound.jsonl" | cut -d: -f1 >"$work/asks" || true
  "$probe" onsets "$work/audio.raw" >"$work/onsets"
  if [ "$(lines "$work/asks")" -ne "$(lines "$work/onsets")" ] || [ "$(lines "$work/asks")" -eq 0 ]; then
    echo "latency: $(lines "$work/asks") passes asked for a sound, $(lines "$work/onsets") sounds found in the output" >&2
    exit 1
  fi
  awk -v logf="$work/sound.log" -v writes="$work/writes" -v onsets="$work/onsets" '
    BEGIN {
      while ((getline t < logf) > 0) at[++n] = t
      while ((getline w < writes) > 0) { split(w, f, " "); wt[++m] = f[1]; ws[m] = f[2] }
    }
    { getline onset < onsets
      split(at[$1], s, ".")
      shown = s[1] * 1e9 + s[2]
      for (i = 1; i <= m && ws[i] < onset + 4; i++) {}
      if (i > m) { print "latency: a sound never reached the driver" > "/dev/stderr"; exit 1 }
      printf "%.3f\n", (wt[i] - shown) / 1e6 }' "$work/asks" | stats "present to driver, chunk ${KZ_LATENCY_CHUNK:-default}"
}

echo "$(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'); load $(cut -d' ' -f1-3 /proc/loadavg)${ahead[*]:+; run with ${ahead[*]}}"
if [ "$what" != sound ]; then
  keys "--scale 1" --scale 1
  keys "default scale (3x)"
fi
if [ "$what" != keys ]; then sound; fi
