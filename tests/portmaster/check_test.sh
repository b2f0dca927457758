#!/usr/bin/env bash
# Runs check_test.py on the zip and the pull request's folder beside it, with
# bookworm's aarch64 sdl12-compat as the library that needs a newer C library.
#   check_test.sh SOURCE_DIR ZIP
set -uo pipefail
sysroot=$("$1/scripts/cross.sh" sysroot aarch64) || exit 1
exec python3 "$1/tests/portmaster/check_test.py" "$1/scripts/portmaster/check_port.py" "$2" \
  "$(dirname "$2")/pr/ports/korvozap" "$(readlink -f "$sysroot/usr/lib/aarch64-linux-gnu/libSDL-1.2.so.0")"
