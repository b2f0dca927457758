#!/usr/bin/env bash
# Installs the build into a fresh prefix and plays the installed game from
# another folder: everything it needs must come from the prefix, wherever
# the prefix is.
#   test_install.sh BUILD_DIR
set -uo pipefail

build=$(realpath "$1")
work=$(mktemp -d /tmp/korvozap-install-XXXXXX)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAILED: $*"
  exit 1
}

prefix="$work/a prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || {
  cat "$work/install.log"
  fail "cmake --install failed"
}

for file in bin/korvozap share/korvozap/gfx/sprites.bmp share/korvozap/sfx/gameover.ogg \
  share/applications/korvozap.desktop share/man/man6/korvozap.6 \
  share/icons/hicolor/32x32/apps/korvozap.png share/icons/hicolor/256x256/apps/korvozap.png \
  share/metainfo/org.example.korvozap.metainfo.xml; do
  [ -s "$prefix/$file" ] || fail "$file was not installed"
done
[ -x "$prefix/bin/korvozap" ] || fail "bin/korvozap cannot be run"
grep -qxF "Exec=\"$prefix/bin/korvozap\"" "$prefix/share/applications/korvozap.desktop" ||
  fail "the menu entry does not start the installed game: $(grep Exec= "$prefix/share/applications/korvozap.desktop")"
grep -q "$prefix/share/korvozap/gfx/" "$prefix/share/man/man6/korvozap.6" || fail "the manual does not name the data"
if command -v groff >/dev/null; then
  warnings=$(groff -man -Tutf8 -ww -z "$prefix/share/man/man6/korvozap.6" 2>&1)
  [ -z "$warnings" ] || fail "the manual page has faults: $warnings"
fi

# Played from an empty folder: found its data by itself.
mkdir "$work/elsewhere"
play() { (cd "$work/elsewhere" && "$1" --headless --frames 30 >"$work/out" 2>"$work/err"); }
play "$prefix/bin/korvozap" || fail "the installed game did not run: $(cat "$work/err")"

# Moved as a whole, it still finds its data.
mv "$prefix" "$work/moved"
prefix="$work/moved"
play "$prefix/bin/korvozap" || fail "the moved installation did not run: $(cat "$work/err")"

# And that data is the installation's own, not the build tree's.
rm "$prefix/share/korvozap/gfx/sprites.bmp"
play "$prefix/bin/korvozap"
status=$?
[ $status -eq 1 ] || fail "without its sprite sheet the installed game ended with status $status, not 1"
grep -q "cannot load gfx/sprites.bmp" "$work/err" || fail "no message about the missing sprite sheet: $(cat "$work/err")"
echo "install test passed"
