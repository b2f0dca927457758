#!/usr/bin/env bash
# The handheld build must keep compiling: configures the game for the
# handheld console in its own build folder, builds the program and starts it
# headless (it reads joystick 0, which this machine need not have).
#   test_handheld_build.sh SOURCE_DIR BUILD_DIR ASSETS_DIR
set -uo pipefail

source=$1
build=$2
assets=$3
fail() {
  echo "FAILED: $*"
  exit 1
}
mkdir -p "$build"
cmake -S "$source" -B "$build" -DKZ_PLATFORM=handheld -DKZ_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=Release \
  >"$build/configure.log" 2>&1 || { cat "$build/configure.log"; fail "the handheld build does not configure"; }
cmake --build "$build" --target korvozap -j 2 >"$build/build.log" 2>&1 ||
  { cat "$build/build.log"; fail "the handheld build does not compile"; }
if grep -E "warning:|error:" "$build/build.log"; then fail "the handheld build has warnings"; fi
"$build/korvozap" --headless --frames 10 --data "$assets" >/dev/null || fail "the handheld build does not run"
echo "handheld build compiled and ran"
