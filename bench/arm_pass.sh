#!/usr/bin/env bash
# Counts the ARM instructions the game's own thread spends per pass, under
# qemu with the counting plugin of bench/qemu/ (built here): the script is
# played twice headless, once to pass FROM (default 1) and once to pass TO
# (default its end), and the difference is divided by the passes between,
# so start-up and shut-down cancel out. The mixer's thread is left out, as
# in scripts/callgrind_pass.sh. With --profile, also the functions that
# spent the most (python3; libraries' own functions are named by their
# nearest exported symbol). Options after -- are given to the game in both
# runs, e.g. -- --keep-runs to count the cost of keeping the run. Each run
# has an empty data folder of its own (XDG_DATA_HOME in the script's
# temporary folder, removed at the end), so a kept run never lands in your
# own data folder and the second run does not find the first one's.
#
#   bench/arm_pass.sh BUILD_DIR SCRIPT [TO [FROM]] [--profile] [-- GAME-OPTIONS...]
#
# BUILD_DIR is a build of scripts/cross.sh (build-armel, build-aarch64, ...).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
profile=0
args=()
game_options=()
while [ $# -gt 0 ]; do
  case "$1" in
    --profile) profile=1 ;;
    --)
      shift
      game_options=("$@")
      break
      ;;
    *) args+=("$1") ;;
  esac
  shift
done
set -- "${args[@]}"
build=$(cd "${1:?usage: arm_pass.sh BUILD_DIR SCRIPT [TO [FROM]] [--profile] [-- GAME-OPTIONS...]}" && pwd)
script=${2:?}
to=${3:-$(grep -v '^[[:space:]]*#' "$script" | awk 'NF {n += $1} END {print n}')}
from=${4:-1}
sysroot=$(sed -n 's/^KZ_SYSROOT:[A-Z]*=//p' "$build/CMakeCache.txt")
processor=$(sed -n 's/^CMAKE_SYSTEM_PROCESSOR:[A-Z]*=//p' "$build/CMakeCache.txt")
toolchain=$(sed -n 's/^CMAKE_TOOLCHAIN_FILE:[A-Z]*=//p' "$build/CMakeCache.txt")
case "$toolchain" in
  *aarch64*) qemu=qemu-aarch64 nm=aarch64-linux-gnu-nm ;;
  *armel*) qemu=qemu-arm nm=arm-linux-gnueabi-nm ;;
  *)
    echo "arm_pass.sh: $build is not an ARM build of scripts/cross.sh" >&2
    exit 2
    ;;
esac
[ -d "$sysroot" ] || {
  echo "arm_pass.sh: the sysroot $sysroot is gone" >&2
  exit 1
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc -shared -fPIC -O2 -Wall -Wextra -o "$work/count.so" "$here/qemu/count_plugin.c"

# Where the guest's memory lies in qemu's, so that the plugin can name the
# guest addresses of mapped files.
base=0x100000000
# Instructions of the main thread for a run of N passes.
count() {
  mkdir "$work/data.$1"
  XDG_DATA_HOME="$work/data.$1" "$qemu" -B "$base" -L "$sysroot" -plugin "$work/count.so,out=$work/count.$1,base=$base" "$build/korvozap" --headless \
    --data "$build/assets" --input "$script" --frames "$1" \
    ${game_options[@]+"${game_options[@]}"} >/dev/null 2>"$work/log.$1" || {
    echo "arm_pass.sh: the game failed in the run of $1 passes:" >&2
    cat "$work/log.$1" >&2
    exit 1
  }
  awk '$1 == "total" {print $2}' "$work/count.$1"
}
first=$(count "$from")
all=$(count "$to")
echo "$qemu ($processor): $all instructions on the game's thread for $to passes, $first for $from"
echo "$qemu ($processor): $(((all - first) / (to - from))) instructions per pass (passes $((from + 1)) to $to)"
if [ "$profile" = 1 ]; then
  python3 "$here/qemu/profile.py" "$work/count.$from" "$work/count.$to" $((to - from)) "$nm"
fi
