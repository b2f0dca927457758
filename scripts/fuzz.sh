#!/usr/bin/env bash
# Fuzzes the input-script parser and the command line for longer than the
# test suite does, and merges what is new into the corpus kept in the repo
# (tests/fuzz/corpus/<target>, minimised by libFuzzer's merge).
#   scripts/fuzz.sh [SECONDS_PER_TARGET]   (default 600)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
cmake -S tests/fuzz -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build-fuzz -j "$(nproc)"
for target in input_script options settings; do
  corpus=tests/fuzz/corpus/$target
  work=$(mktemp -d /tmp/korvozap-fuzz-XXXXXX)
  mkdir "$work/new"
  echo "fuzzing $target for $seconds s"
  build-fuzz/fuzz_$target -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$work/" "$work/new" "$corpus" 2>"$work/log" || {
    tail -n 40 "$work/log"
    echo "fuzzing $target failed; inputs kept in $work"
    exit 1
  }
  build-fuzz/fuzz_$target -merge=1 "$corpus" "$work/new" 2>>"$work/log"
  echo "$target: $(ls "$corpus" | wc -l) inputs in $corpus"
  rm -rf "$work"
done
