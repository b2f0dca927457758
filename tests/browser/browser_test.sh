#!/usr/bin/env bash
# The browser build must play exactly as the native build.
#   browser_test.sh page SOURCE_DIR NATIVE_BUILD WORK_DIR
# builds the page with scripts/web.sh into WORK_DIR/page (the native build's
# generators make its assets) and installs puppeteer-core from npm into a
# cache outside the tree (no browser is downloaded: Debian's chromium runs);
#   browser_test.sh replay SOURCE_DIR NATIVE_BUILD WORK_DIR NAME SCRIPT FRAMES SHOTS
# plays SCRIPT for FRAMES passes natively and in the page and compares the
# traces byte for byte and the screens of the passes SHOTS (A,B,C);
#   browser_test.sh keys|gate|layout|pads|pacing|refuses|sound|figures SOURCE_DIR NATIVE_BUILD WORK_DIR [SCRIPT FRAMES]
# runs that check of drive.js on the page;
#   browser_test.sh hall SOURCE_DIR NATIVE_BUILD WORK_DIR SCRIPT FRAMES
# keeps SCRIPT's run in the page, shows, downloads, watches and opens it,
# and plays the downloaded recording natively: its trace must be the
# page's;
#   browser_test.sh tabs SOURCE_DIR NATIVE_BUILD WORK_DIR SCRIPT FRAMES
# two tabs of one browser each keep SCRIPT's run; closed in either order,
# every game stays in the hall of fame;
#   browser_test.sh site SOURCE_DIR NATIVE_BUILD WORK_DIR
# the score board's web site at a phone's and a desktop's width
# (tests/board/test_site.py screens; no page build needed), its screenshots
# in WORK_DIR/site;
#   browser_test.sh submit SOURCE_DIR NATIVE_BUILD WORK_DIR SCRIPT FRAMES
# starts a score board (SQLite in WORK_DIR) serving the page and sends the
# page's kept run to it from the hall of fame.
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

# puppeteer-core from npm into the cache, once (under a lock: the page's
# build and the board's site may ask at once).
install_modules() {
  mkdir -p "$(dirname "$modules_dir")"
  exec 9>"$modules_dir.lock"
  flock 9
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
  exec 9>&-
}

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
  install_modules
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
  layout) drive layout "$page" ;;
  pads) drive pads "$page" ;;
  refuses) drive refuses "$page" ;;
  pacing) drive pacing "$page" ;;
  sound) drive sound "$page" "$1" "$2" ;;
  figures) drive figures "$page" "$1" "$2" ;;
  tabs) drive tabs "$page" "$1" "$2" ;;
  hall)
    out=$work/hall
    rm -rf "$out"
    mkdir -p "$out"
    drive hall "$page" "$1" "$2" "$out" || exit 1
    "$native_build/korvozap" --headless --data "$native_build/assets" --input "$out/downloaded.txt" \
      --frames "$2" --trace "$out/native.jsonl" >/dev/null || fail "the native build could not play the downloaded run"
    cmp -s "$out/native.jsonl" "$out/kept.trace" || fail "the downloaded run plays otherwise natively than in the page"
    echo "the downloaded run plays natively as in the page"
    ;;
  submit)
    out=$work/submit
    rm -rf "$out"
    mkdir -p "$out"
    "$native_build/korvozap-board" --listen 127.0.0.1:0 --database "sqlite:$out/board.db" --workers 1 \
      --page "$page" 2>"$out/board.log" &
    board=$!
    trap 'kill $board 2>/dev/null; wait $board 2>/dev/null' EXIT
    url=
    for _ in $(seq 1 200); do
      url=$(sed -n 's|.*listening on \(http://[^ ]*/\).*|\1|p' "$out/board.log")
      [ -n "$url" ] && break
      sleep 0.1
    done
    [ -n "$url" ] || fail "the board did not start: $(cat "$out/board.log")"
    drive submit "${url}play/" "$1" "$2"
    ;;
  site)
    out=$work/site
    rm -rf "$out"
    mkdir -p "$out"
    command -v chromium >/dev/null || fail "chromium is not installed (scripts/setup.sh test installs it)"
    install_modules
    python3 "$source_dir/tests/board/test_site.py" screens --board "$native_build/korvozap-board" \
      --game "$native_build/korvozap" --assets "$native_build/assets" --drive "$source_dir/tests/browser/drive.js" \
      --out "$out" || fail "the board's site in Chromium"
    ;;
  *) fail "unknown mode $mode" ;;
esac
