#!/usr/bin/env bash
# A score board on this machine: builds korvozap-board and the browser page
# (scripts/web.sh build), then starts the board on http://127.0.0.1:PORT/
# (default 8080) with the page at /play/ and its database in
# $XDG_DATA_HOME/korvozap-board/. Ctrl+C stops it.
#
#   scripts/board.sh [PORT] [BOARD OPTION]...
#
# Without emscripten (scripts/setup.sh web) the board starts without the page.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
port=8080
if [ $# -gt 0 ] && [[ $1 =~ ^[0-9]+$ ]]; then
  port=$1
  shift
fi
# The compilers' words go to logs in build/; one line of progress shows.
quiet=$root/scripts/quiet_build.sh
"$quiet" "$root/build/board-build.log" "the score board" \
  bash -c 'cmake -S "$1" -B "$1/build" -DCMAKE_BUILD_TYPE=Release -DKZ_BUILD_TESTS=OFF &&
    cmake --build "$1/build" -j "$(nproc)" --target korvozap-board assets' bash "$root"
page=()
if command -v emcmake >/dev/null && "$quiet" "$root/build/web-build.log" "the browser page" "$root/scripts/web.sh" build; then
  page=(--page "${KZ_WEB_OUT:-$root/build-web}")
else
  echo "board.sh: no browser page (emscripten is missing: scripts/setup.sh web; or its build failed, above); the board runs without /play/" >&2
fi
# The web site's logo and heading font come from the game's built pictures.
exec "$root/build/korvozap-board" --listen "127.0.0.1:$port" --assets "$root/build/assets" "${page[@]}" "$@"
