#!/usr/bin/env bash
# The full soak: a random input script of PASSES passes (default 1,000,000)
# from a seed, played headless by a sanitized build, first to pass 100,000
# and then to its end. Passes when both runs end with status 0 after all
# their passes, no sanitizer reports anything, and the peak memory (maximum
# resident set) of the whole run is within 1 MiB of that of the first
# 100,000 passes.
#   scripts/soak.sh [BUILD_DIR] [PASSES] [SEED]   (default build-asan 1000000 1)
# BUILD_DIR is a KZ_SANITIZE build with its tests (./test makes build-asan);
# any build will do, the sanitizers are then simply absent.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build-asan}")
passes=${2:-1000000}
seed=${3:-1}
early=100000
((early > passes)) && early=$passes
if [ ! -x /usr/bin/time ]; then
  echo "soak: /usr/bin/time is needed (apt-get install time)" >&2
  exit 2
fi
source scripts/sanitizer_env.sh
work=$(mktemp -d /tmp/korvozap-soak-XXXXXX)
trap 'rm -rf "$work"' EXIT
"$build/tests/soak/soak_script" --seed "$seed" --passes "$passes" --out "$work/soak.txt"

# Plays the script to pass $1; prints the peak memory in KiB and the
# timedemo line.
play() {
  local status=0
  /usr/bin/time -f "%M" -o "$work/rss.$1" "$build/korvozap" --headless --data "$build/assets" \
    --input "$work/soak.txt" --timedemo --frames "$1" >/dev/null 2>"$work/err.$1" || status=$?
  if [ "$status" -ne 0 ] || ! grep -q "^timedemo: $1 passes in" "$work/err.$1"; then
    echo "soak: the run to pass $1 failed (status $status):" >&2
    cat "$work/err.$1" >&2
    kz_sanitizer_reports >&2 || true
    exit 1
  fi
}

started=$SECONDS
play "$early"
play "$passes"
rss_early=$(tail -n 1 "$work/rss.$early")
rss_full=$(tail -n 1 "$work/rss.$passes")
growth=$((rss_full - rss_early))
echo "soak: seed $seed, $passes passes, $((SECONDS - started)) s"
grep '^timedemo: .* passes in' "$work/err.$passes" | sed 's/^/soak: /'
echo "soak: peak memory $rss_early KiB after $early passes, $rss_full KiB after $passes passes ($growth KiB more)"
kz_sanitizer_reports
if ((growth > 1024)); then
  echo "soak: the peak memory grew by more than 1 MiB" >&2
  exit 1
fi
echo "soak: passed"
