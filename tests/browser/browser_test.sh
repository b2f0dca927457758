#!/usr/bin/env bash
# The browser build must play exactly as the native build.
#   browser_test.sh page SOURCE_DIR NATIVE_BUILD WORK_DIR
# builds the page with scripts/web.sh into WORK_DIR/page (the native build's
# generators make its assets) and installs puppeteer-core from npm into a
# cache outside the tree (no browser is downloaded: Debian's chromium runs);
#   browser_test.sh replay SOURCE_DIR NATIVE_BUILD WORK_DIR NAME SCRIPT FRAMES SHOTS
# plays SCRIPT for FRAMES passes natively and in the page and compares the
# traces byte for byte and the screens of the passes SHOTS (A,B,C);
#   browser_test.sh keys|gate|pads|pacing|refuses|sound|figures SOURCE_DIR NATIVE_BUILD WORK_DIR [SCRIPT FRAMES]
# runs that check of drive.js on the page.
set -uo pipefail
mode=$1
source_dir=$2
native_build=$3
work=$4
shift 4
fail() {
  echo "FAILED: $*"
  exit 1
}

lock=$source_dir/tests/browser/package-lock.json
modules_dir=${XDG_CACHE_HOME:-$HOME/.cache}/korvozap/npm-$(sha256sum "$lock" | cut -c1-12)
export KZ_NODE_MODULES=$modules_dir/node_modules
page=$work/page

if [ "$mode" = page ]; then
  mkdir -p "$work"
  command -v chromium >/dev/null || fail "chromium is not installed (scripts/setup.sh test installs it)"
  command -v npm >/dev/null || fail "npm is not installed (scripts/setup.sh test installs it)"
  KZ_WEB_OUT=$page KZ_WEB_BUILD_DIR=$work/wasm KZ_HOST_BUILD_DIR=$native_build KZ_WEB_JOBS=2 \
    "$source_dir/scripts/web.sh" build >"$work/build.log" 2>&1 ||
    {
      tail -n 40 "$work/build.log"
      fail "the page could not be built"
    }
  if grep -E ":[0-9]+:[0-9]+: (warning|error):" "$work/build.log"; then fail "the browser build has warnings"; fi
  if [ ! -d "$KZ_NODE_MODULES/puppeteer-core" ]; then
    # Made beside its final place and moved there whole, so that a cut
    # install is never taken for a good one.
    rm -rf "$modules_dir.new"
    mkdir -p "$modules_dir.new"
    cp "$source_dir/tests/browser/package.json" "$lock" "$modules_dir.new/"
    (cd "$modules_dir.new" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --ignore-scripts) >"$work/npm.log" 2>&1 ||
      {
        tail -n 20 "$work/npm.log"
        fail "npm could not install puppeteer-core"
      }
    rm -rf "$modules_dir"
    mv "$modules_dir.new" "$modules_dir"
  fi
  echo "page built in $page; puppeteer-core in $modules_dir"
  exit 0
fi

drive() {
  node "$source_dir/tests/browser/drive.js" "$@"
}

case "$mode" in
  replay)
    name=$1 script=$2 frames=$3 shots=$4
    out=$work/$name
    rm -rf "$out"
    mkdir -p "$out"
    shot_args=()
    IFS=, read -ra passes <<<"$shots"
    for n in "${passes[@]}"; do shot_args+=(--screenshot "$n:$out/shot-$n.bmp"); done
    "$native_build/korvozap" --headless --data "$native_build/assets" --input "$script" --frames "$frames" \
      --trace "$out/native.trace" "${shot_args[@]}" >/dev/null || fail "the native build could not play $script"
    drive replay "$page" "$script" "$frames" "$shots" "$out/native.trace" "$out"
    ;;
  keys) drive keys "$page" ;;
  gate) drive gate "$page" ;;
  pads) drive pads "$page" ;;
  refuses) drive refuses "$page" ;;
  pacing) drive pacing "$page" ;;
  sound) drive sound "$page" "$1" "$2" ;;
  figures) drive figures "$page" "$1" "$2" ;;
  *) fail "unknown mode $mode" ;;
esac
