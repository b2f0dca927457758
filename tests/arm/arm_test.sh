#!/usr/bin/env bash
# The game built for an ARM machine must play exactly as the native build.
#   arm_test.sh build SOURCE_DIR NATIVE_BUILD ARCH desktop|handheld WORK_DIR
# builds it with scripts/cross.sh in WORK_DIR/build (the native build's
# generators make its assets);
#   arm_test.sh compare SOURCE_DIR NATIVE_BUILD ARCH desktop|handheld WORK_DIR NATIVE_BINARY LONG_GAME
# plays the same input scripts with both builds, the ARM one under qemu, and
# compares their traces byte for byte and the screens of a few passes.
#
# LONG_GAME is a recording of the computer player's game (30,000 passes or
# more over many worlds); the pause-and-SELECT script lies beside this file.
set -uo pipefail
mode=$1
source_dir=$2
native_build=$3
arch=$4
variant=$5
work=$6
fail() {
  echo "FAILED: $*"
  exit 1
}

handheld=()
[ "$variant" = handheld ] && handheld=(--handheld)
export KZ_CROSS_DIR=$work/build KZ_HOST_BUILD_DIR=$native_build KZ_CROSS_JOBS=2

if [ "$mode" = build ]; then
  # Kept between runs: only what changed is rebuilt.
  mkdir -p "$work"
  "$source_dir/scripts/cross.sh" "$arch" "${handheld[@]}" >"$work/build.log" 2>&1 ||
    {
      tail -n 40 "$work/build.log"
      fail "the $arch $variant build failed"
    }
  if grep -E ":[0-9]+:[0-9]+: (warning|error):" "$work/build.log"; then fail "the $arch $variant build has warnings"; fi
  echo "$arch $variant build made"
  exit 0
fi

native=$7
long_game=$8
rm -rf "$work/runs"
mkdir -p "$work/runs"
[ -s "$long_game" ] || fail "no long game recording at $long_game"
[ -x "$native" ] || fail "no native $variant build at $native"
[ -x "$work/build/korvozap" ] || fail "no $arch $variant build in $work/build"
cross_run() { "$source_dir/scripts/cross.sh" run "$arch" "${handheld[@]}" "$@"; }

passes() { grep -v '^[[:space:]]*#' "$1" | awk 'NF {n += $1} END {print n}'; }

# Plays SCRIPT with both builds (each with its own assets) and compares.
compare() {
  local name=$1 script=$2 shots=$3
  local frames
  frames=$(passes "$script")
  for side in native arm; do
    local args=(--headless --input "$script" --frames "$frames" --trace "$work/runs/$name.$side.jsonl")
    for p in $shots; do args+=(--screenshot "$p:$work/runs/$name.$side.$p.bmp"); done
    local status=0
    if [ "$side" = native ]; then
      "$native" "${args[@]}" --data "$native_build/assets" >/dev/null 2>"$work/runs/$name.$side.err" || status=$?
    else
      cross_run "${args[@]}" --data "$work/build/assets" >/dev/null 2>"$work/runs/$name.$side.err" || status=$?
    fi
    if [ "$status" -ne 0 ]; then
      cat "$work/runs/$name.$side.err"
      fail "$name: the $side build ended with status $status"
    fi
  done
  local lines
  lines=$(wc -l <"$work/runs/$name.native.jsonl")
  [ "$lines" -eq "$frames" ] || fail "$name: $lines trace lines for $frames passes"
  cmp "$work/runs/$name.native.jsonl" "$work/runs/$name.arm.jsonl" ||
    fail "$name: the $arch trace differs from the native one"
  for p in $shots; do
    cmp "$work/runs/$name.native.$p.bmp" "$work/runs/$name.arm.$p.bmp" ||
      fail "$name: the screen of pass $p differs"
  done
  echo "$name: $frames passes, traces identical; screens of passes $shots identical"
  rm -f "$work/runs/$name".*
}

long=$(passes "$long_game")
[ "$long" -ge 30000 ] || fail "the long game has only $long passes"
# The title, play in an early and a late world, the screens between worlds.
compare long_game "$long_game" "1 400 2500 9000 $((long - 3000)) $long"
compare pause_select "$source_dir/tests/arm/pause_select.txt" "300 500 700 1200"
echo "$arch $variant build plays as the native one"
