#!/usr/bin/env bash
# The game as a static web page, built with Debian's emscripten.
#
#   scripts/web.sh build         build the page into build-web/
#   scripts/web.sh serve [PORT]  serve build-web/ on http://127.0.0.1:PORT/ (default 8000)
#
# build-web/ holds index.html, the page's script and its facts.js, korvozap.js, korvozap.wasm
# and korvozap.data (the pictures and sounds): copy it to any static web host.
# A page opened from file:// cannot start its WebAssembly; serve it.
#
# Environment:
#   KZ_WEB_OUT         the page's folder instead of build-web/
#   KZ_WEB_BUILD_DIR   emscripten's build folder instead of build-wasm/
#   KZ_HOST_BUILD_DIR  a native build whose asset generator and icon maker are
#                      already built (default: build/, built here as needed)
#   KZ_WEB_JOBS        parallel build jobs (default: the number of cores)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${KZ_WEB_OUT:-$root/build-web}
wasm_dir=${KZ_WEB_BUILD_DIR:-$root/build-wasm}
jobs=${KZ_WEB_JOBS:-$(nproc)}

usage() {
  echo "usage: scripts/web.sh build | serve [PORT]" >&2
  exit 2
}
die() {
  echo "web.sh: $*" >&2
  exit 1
}

build() {
  command -v emcmake >/dev/null || die "emscripten is not installed (scripts/setup.sh web installs it)"
  # Debian's emscripten runs its JavaScript tools with the machine's node,
  # which must find Debian's node modules (acorn and others).
  export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
  # Emscripten's system libraries: Debian ships them built (a frozen cache);
  # a cache of our own, outside the tree, only when that one is missing.
  if [ ! -e /usr/share/emscripten/cache/sysroot_install.stamp ]; then
    export EM_CACHE=${EM_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/korvozap/emcache}
    export EM_FROZEN_CACHE=  # empty: not frozen
  fi
  local host=${KZ_HOST_BUILD_DIR:-}
  if [ -z "$host" ]; then
    # The native build ./play and ./test make, configured as ./play does
    # when there is none yet.
    host=$root/build
    if [ ! -f "$host/CMakeCache.txt" ]; then
      cmake -S "$root" -B "$host" -DCMAKE_BUILD_TYPE=Release -DKZ_BUILD_TESTS=OFF >/dev/null
    fi
    cmake --build "$host" -j "$jobs" --target korvozap-assets korvozap-icon >/dev/null
  fi
  host=$(cd "$host" && pwd)
  emcmake cmake -S "$root" -B "$wasm_dir" -DCMAKE_BUILD_TYPE=Release -DKZ_PLATFORM=browser -DKZ_BUILD_TESTS=OFF \
    -DKZ_HOST_BUILD_DIR="$host" -DKZ_BUILD_TREE_DATA=OFF >/dev/null
  cmake --build "$wasm_dir" -j "$jobs" --target korvozap
  mkdir -p "$out"
  local f
  for f in facts.js korvozap.js korvozap.wasm korvozap.data; do
    cp "$wasm_dir/$f" "$out/$f.new" && mv "$out/$f.new" "$out/$f"
  done
  cp "$root"/src/backends/browser/page/* "$out/"
  echo "web.sh: the page is in $out (scripts/web.sh serve to play it)"
}

serve() {
  local port=${1:-8000}
  case "$port" in
    '' | *[!0-9]*) die "not a port number: '$port'" ;;
  esac
  [ -f "$out/index.html" ] || die "no page in $out: scripts/web.sh build first"
  echo "Korvo Zap: http://127.0.0.1:$port/ (Ctrl+C to stop)"
  cd "$out"
  exec python3 -m http.server --bind 127.0.0.1 "$port"
}

case "${1:-}" in
  build) build ;;
  serve) serve "${2:-}" ;;
  *) usage ;;
esac
