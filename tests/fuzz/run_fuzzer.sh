#!/usr/bin/env bash
# Runs one fuzz target for a bounded time over the corpus kept in the repo,
# without changing it (new inputs go to a scratch folder). A crash, a failed
# check, a leak or a sanitizer report fails the run; the input that caused
# it is left in the scratch folder's parent and named in the output.
#   run_fuzzer.sh FUZZER CORPUS_DIR SECONDS
set -euo pipefail
fuzzer=${1:?usage: run_fuzzer.sh FUZZER CORPUS_DIR SECONDS}
corpus=${2:?}
seconds=${3:?}
work=$(mktemp -d /tmp/korvozap-fuzz-XXXXXX)
mkdir "$work/new"
status=0
"$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$work/" "$work/new" "$corpus" 2>"$work/log" || status=$?
tail -n 20 "$work/log"
if [ "$status" -ne 0 ]; then
  echo "fuzzing failed (status $status); inputs kept in $work"
  exit 1
fi
rm -rf "$work"
