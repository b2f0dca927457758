#!/usr/bin/env bash
# Times the replay player's seeks on a long recording: a random script of
# PASSES passes (default 108000, 30 minutes at 60 a second) watched headless
# through --replay-commands. Reports the first jump to the end (every pass
# played once, unseen), the mean of 500 seeks to random passes and of 500
# seeks to the worst place (the pass just before a saved state, so the most
# passes played unseen), and the peak memory beside a plain replay's.
#
#   bench/replay_seek.sh BUILD_DIR [PASSES]
set -euo pipefail
build=$(cd "${1:?usage: replay_seek.sh BUILD_DIR [PASSES]}" && pwd)
passes=${2:-108000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/tests/soak/soak_script" --seed 11 --passes "$passes" --out "$work/run.txt"
echo end >"$work/end.txt"
awk -v n="$passes" 'BEGIN { srand(5); print "end"; for (i = 0; i < 500; i++) printf "seek %d\n", 1 + int(rand() * n) }' \
  >"$work/random.txt"
awk -v n="$passes" 'BEGIN { srand(6); print "end"; for (i = 0; i < 500; i++) printf "seek %d\n", 120 * (1 + int(rand() * (n / 120 - 1))) }' \
  >"$work/worst.txt"
run() {  # prints "SECONDS KB"
  /usr/bin/time -f "%e %M" -o "$work/time" "$build/korvozap" --headless --data "$build/assets" "$@" >/dev/null 2>&1
  cat "$work/time"
}
read -r plain_s plain_kb < <(run --input "$work/run.txt" --frames 1)
read -r end_s end_kb < <(run --replay "$work/run.txt" --replay-commands "$work/end.txt")
read -r random_s _ < <(run --replay "$work/run.txt" --replay-commands "$work/random.txt")
read -r worst_s _ < <(run --replay "$work/run.txt" --replay-commands "$work/worst.txt")
awk -v p="$passes" -v ps="$plain_s" -v pk="$plain_kb" -v es="$end_s" -v ek="$end_kb" -v rs="$random_s" -v ws="$worst_s" 'BEGIN {
  printf "recording: %d passes (%.1f minutes)\n", p, p / 3600
  printf "first jump to the end: %.2f s\n", es - ps
  printf "seek to a random pass: %.2f ms (mean of 500)\n", (rs - es) * 1000 / 500
  printf "seek to the worst pass: %.2f ms (mean of 500)\n", (ws - es) * 1000 / 500
  printf "peak memory: %.1f MB (a plain replay: %.1f MB)\n", ek / 1024, pk / 1024
}'
