#!/usr/bin/env bash
# The asset generator built for ARM and run under qemu writes the same
# pictures, sound effects and tune samples as the native one, and tunes that
# decode to the same sound (tools/main.cpp: --samples).
#
#   generator_test.sh SOURCE_DIR ARCH CROSS_WORK NATIVE_GENERATOR COMPARE_TOOL
#
# CROSS_WORK is the folder of arm_test.sh's desktop build of ARCH.
set -uo pipefail
source_dir=$1
arch=$2
work=$3
native=$4
compare=$5
fail() {
  echo "FAILED: $*"
  exit 1
}
[ -f "$work/build/CMakeCache.txt" ] || fail "no $arch build in $work/build"
cmake --build "$work/build" --target korvozap-assets -j 2 >"$work/generator-build.log" 2>&1 ||
  {
    tail -n 40 "$work/generator-build.log"
    fail "the $arch generator does not compile"
  }
sysroot=$(sed -n 's/^KZ_SYSROOT:[A-Z]*=//p' "$work/build/CMakeCache.txt")
case "$arch" in
  aarch64) qemu=qemu-aarch64 ;;
  armel) qemu=qemu-arm ;;
  *) fail "unknown architecture $arch" ;;
esac
rm -rf "$work/generated"
"$native" --samples "$work/generated/native" "$source_dir/assets" || fail "the native generator failed"
"$qemu" -L "$sysroot" "$work/build/tools/korvozap-assets" --samples "$work/generated/$arch" "$source_dir/assets" ||
  fail "the $arch generator failed"
"$compare" "$work/generated/native" "$work/generated/$arch" || fail "the $arch generator writes other assets"
rm -rf "$work/generated"
