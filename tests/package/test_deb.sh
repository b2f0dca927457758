#!/usr/bin/env bash
# The Debian package, as a packager and a player meet it. Every step works in
# WORK and never writes into the source tree: the package is built from a
# copy of it, as dpkg-buildpackage in the project's root would.
#   test_deb.sh build        WORK SOURCE VERSION   build source and packages (the fixture of the others)
#   test_deb.sh lint         WORK                  lintian, desktop-file-validate, appstreamcli, groff
#   test_deb.sh contents     WORK BUILD_ASSETS     every file in its place, nothing else, no build path
#   test_deb.sh play         WORK GAME BUILD_ASSETS SCRIPT
#                                                  the unpacked game plays SCRIPT as the build tree's does
#   test_deb.sh reproducible WORK SOURCE           a second build elsewhere gives the same bytes
#   test_deb.sh service      WORK                  the board's unit: systemd-analyze verify and security,
#                                                  the packaged board started and stopped as the unit does
set -uo pipefail

step=$1
work=$2
shift 2

fail() {
  echo "FAILED: $*"
  exit 1
}

# The packages of the first build, named in its own file by the build step.
packages() {
  [ -s "$work/one/packages" ] || fail "the package was not built (see package.build)"
  cat "$work/one/packages"
}
main_package() { packages | head -n 1; }
board_package() { packages | grep '/korvozap-board_' || fail "no korvozap-board package was built"; }

# Copies the source tree as the version control system knows it (what a
# clone would hold, with the changes not yet committed), else all of it but
# the build folders.
copy_source() {
  local from=$1 to=$2
  mkdir -p "$to"
  if git -C "$from" rev-parse --git-dir >/dev/null 2>&1; then
    (cd "$from" && git ls-files -z --cached --others --exclude-standard |
      while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
      xargs -0 cp --parents -t "$to") || fail "cannot copy the source tree"
  else
    tar -C "$from" --exclude=./.git --exclude=./build --exclude='./build-*' --exclude=./debian/build -cf - . |
      tar -C "$to" -xf - || fail "cannot copy the source tree"
  fi
}

# Builds the package from a copy of SOURCE at TREE with dpkg-buildpackage
# and the options given; the packages land beside TREE. The environment of
# the caller does not reach the build.
build_package() {
  local source=$1 tree=$2 options=$3
  shift 3
  rm -rf "$(dirname "$tree")"
  copy_source "$source" "$tree"
  (cd "$tree" && env -u CFLAGS -u CXXFLAGS -u CPPFLAGS -u LDFLAGS -u MAKEFLAGS -u DEB_BUILD_PROFILES \
    DEB_BUILD_OPTIONS="$options parallel=$(nproc)" dpkg-buildpackage -us -uc "$@") >"$(dirname "$tree")/build.log" 2>&1
}

for tool in dpkg-buildpackage dh lintian desktop-file-validate appstreamcli; do
  command -v "$tool" >/dev/null || {
    echo "skipped: $tool is not installed (scripts/setup.sh test installs it)"
    exit 77
  }
done

case $step in
build)
  source=$1 version=$2
  arch=$(dpkg --print-architecture)
  tree="$work/one/korvozap-$version"
  rm -f "$work/one/packages"
  # The source package too, for lintian to check what debian/ says.
  build_package "$source" "$tree" "" || {
    tail -n 40 "$work/one/build.log"
    fail "dpkg-buildpackage failed (whole log: $work/one/build.log)"
  }
  deb="$work/one/korvozap_${version}_$arch.deb"
  [ -s "$deb" ] || fail "no $(basename "$deb") (the project is version $version): $(ls "$work/one")"
  [ -s "$work/one/korvozap_$version.dsc" ] || fail "no source package korvozap_$version.dsc"
  # The build checks its game unless told not to (nocheck): the replay of the
  # reference recording prints the loading count and ends with status 0.
  grep -q '^  0%.*  100%' "$work/one/build.log" || fail "the package build did not play the reference recording"
  board="$work/one/korvozap-board_${version}_$arch.deb"
  [ -s "$board" ] || fail "no $(basename "$board"): $(ls "$work/one")"
  rm -rf "$tree"
  { echo "$deb"; echo "$board"; ls "$work"/one/korvozap-dbgsym_*.deb "$work"/one/korvozap-board-dbgsym_*.deb 2>/dev/null; } >"$work/one/packages"
  echo "built: $(xargs -n 1 basename <"$work/one/packages" | tr '\n' ' ')"
  ;;

lint)
  deb=$(main_package)
  # Every tag lintian reports as an error or a warning, on the source or on
  # the packages built, fails; the others are shown.
  report=$(lintian --info --display-info --pedantic --fail-on error,warning "${deb%.deb}.changes" 2>&1)
  status=$?
  report=$(grep -v '^running with root privileges' <<<"$report")
  [ -z "$report" ] || echo "$report"
  if [ $status -ne 0 ] || grep -q '^[EW]: ' <<<"$report"; then
    fail "lintian reports errors or warnings (status $status)"
  fi
  root="$work/lint"
  rm -rf "$root"
  dpkg-deb -x "$deb" "$root" || fail "cannot unpack $deb"
  out=$(desktop-file-validate "$root/usr/share/applications/korvozap.desktop" 2>&1) &&
    [ -z "$out" ] || fail "desktop-file-validate: $out"
  metainfo=("$root"/usr/share/metainfo/*.metainfo.xml)
  [ ${#metainfo[@]} -eq 1 ] && [ -s "${metainfo[0]}" ] || fail "no single AppStream file: ${metainfo[*]}"
  appstreamcli validate --no-net --pedantic "${metainfo[0]}" || fail "appstreamcli finds faults"
  launchable=$(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' "${metainfo[0]}")
  [ -f "$root/usr/share/applications/$launchable" ] || fail "the AppStream data launches '$launchable', not installed"
  warnings=$(zcat "$root/usr/share/man/man6/korvozap.6.gz" | groff -man -Tutf8 -ww -z 2>&1)
  [ -z "$warnings" ] || fail "the manual page has faults: $warnings"
  rm -rf "$root"
  dpkg-deb -x "$(board_package)" "$root" || fail "cannot unpack the board's package"
  warnings=$(zcat "$root/usr/share/man/man1/korvozap-board.1.gz" | groff -man -Tutf8 -ww -z 2>&1)
  [ -z "$warnings" ] || fail "the board's manual page has faults: $warnings"
  rm -rf "$root"
  echo "lint passed"
  ;;

contents)
  build_assets=$1
  deb=$(main_package)
  root="$work/contents"
  rm -rf "$root"
  dpkg-deb -x "$deb" "$root" || fail "cannot unpack $deb"
  data=usr/share/games/korvozap
  # Everything but the game's data, which must be the build tree's, file for
  # file.
  expected=$(
    printf '%s\n' usr/games/korvozap usr/share/applications/korvozap.desktop \
      usr/share/doc/korvozap/changelog.gz usr/share/doc/korvozap/copyright \
      usr/share/icons/hicolor/{32x32,64x64,128x128,256x256}/apps/korvozap.png \
      usr/share/man/man6/korvozap.6.gz "$(cd "$root" && ls usr/share/metainfo/*.metainfo.xml 2>/dev/null)"
    (cd "$build_assets" && find gfx sfx -type f | sed "s|^|$data/|")
  )
  actual=$(cd "$root" && find . ! -type d | sed 's|^\./||')
  diff <(sort <<<"$expected") <(sort <<<"$actual") || fail "the package's files differ from the expected ones (< expected, > packaged)"
  (cd "$build_assets" && find gfx sfx -type f) | while read -r f; do
    cmp -s "$build_assets/$f" "$root/$data/$f" || fail "$data/$f differs from the build tree's $f"
  done || exit 1
  [ -x "$root/usr/games/korvozap" ] || fail "/usr/games/korvozap cannot be run"
  grep -qxF 'Exec=/usr/games/korvozap' "$root/usr/share/applications/korvozap.desktop" ||
    fail "the menu entry does not start /usr/games/korvozap: $(grep Exec= "$root/usr/share/applications/korvozap.desktop")"
  zcat "$root/usr/share/man/man6/korvozap.6.gz" | grep -q "/$data/gfx/" || fail "the manual does not name /$data"
  # Nothing names the place it was built in.
  built_in=$(grep -rlaF "$work/one" "$root")
  [ -z "$built_in" ] || fail "files naming the build folder $work/one: $built_in"
  rm -rf "$root"
  # The board's package: the server, its unit, options, user and manual.
  dpkg-deb -x "$(board_package)" "$root" || fail "cannot unpack the board's package"
  expected=$(printf '%s\n' usr/bin/korvozap-board lib/systemd/system/korvozap-board.service \
    etc/default/korvozap-board usr/lib/sysusers.d/korvozap-board.conf \
    usr/share/doc/korvozap-board/changelog.gz usr/share/doc/korvozap-board/copyright \
    usr/share/man/man1/korvozap-board.1.gz)
  actual=$(cd "$root" && find . ! -type d | sed 's|^\./||')
  diff <(sort <<<"$expected") <(sort <<<"$actual") || fail "the board package's files differ from the expected ones"
  grep -qx 'u _korvozap-board .*' "$root/usr/lib/sysusers.d/korvozap-board.conf" || fail "no system user _korvozap-board"
  [ -x "$root/usr/bin/korvozap-board" ] || fail "/usr/bin/korvozap-board cannot be run"
  rm -rf "$root"
  echo "contents passed"
  ;;

play)
  game=$1 build_assets=$2 script=$3
  deb=$(main_package)
  root="$work/play/root"
  rm -rf "$work/play"
  mkdir -p "$work/play/elsewhere"
  dpkg-deb -x "$deb" "$root" || fail "cannot unpack $deb"
  passes=$(awk '!/^#/ && NF { n += $1 } END { print n }' "$script")
  # Started from a folder that has nothing to do with it, the unpacked game
  # finds its data by itself and plays the recording as the build tree's
  # game does, to the last pass.
  (cd "$work/play/elsewhere" && "$root/usr/games/korvozap" --headless --input "$script" --frames "$passes" \
    --trace "$work/play/packaged.jsonl" >/dev/null 2>"$work/play/err") ||
    fail "the packaged game ended with status $?: $(cat "$work/play/err")"
  "$game" --headless --data "$build_assets" --input "$script" --frames "$passes" \
    --trace "$work/play/built.jsonl" >/dev/null 2>"$work/play/err" ||
    fail "the build tree's game ended with status $?: $(cat "$work/play/err")"
  [ "$(wc -l <"$work/play/packaged.jsonl")" -eq "$passes" ] || fail "the packaged game's trace is not $passes passes long"
  cmp "$work/play/built.jsonl" "$work/play/packaged.jsonl" || fail "the packaged game plays differently"
  # The data it read was the package's own: without its sprite sheet it stops.
  rm "$root/usr/share/games/korvozap/gfx/sprites.bmp"
  (cd "$work/play/elsewhere" && "$root/usr/games/korvozap" --headless --frames 1 >/dev/null 2>"$work/play/err")
  status=$?
  [ $status -eq 1 ] && grep -q "cannot load gfx/sprites.bmp" "$work/play/err" ||
    fail "without its sprite sheet the packaged game ended with status $status: $(cat "$work/play/err")"
  rm -rf "$work/play"
  echo "play passed: $passes passes, identical traces"
  ;;

reproducible)
  source=$1
  # Built again in another folder, at another depth, without the check and
  # without the source package: the same bytes.
  first=$(packages)
  tree="$work/two/somewhere/else/src"
  build_package "$source" "$tree" nocheck -b || {
    tail -n 40 "$work/two/somewhere/else/build.log"
    fail "the second dpkg-buildpackage failed"
  }
  if grep -q '^  0%.*  100%' "$work/two/somewhere/else/build.log"; then
    fail "the build played the reference recording despite nocheck"
  fi
  status=0
  for deb in $first; do
    again="$work/two/somewhere/else/$(basename "$deb")"
    if ! cmp -s "$deb" "$again"; then
      echo "$(basename "$deb") differs between the two builds:"
      rm -rf "$work/two/a" "$work/two/b"
      dpkg-deb -R "$deb" "$work/two/a" && dpkg-deb -R "$again" "$work/two/b"
      diff -r --no-dereference "$work/two/a" "$work/two/b" | head -n 20
      status=1
    fi
  done
  [ $status -eq 0 ] || fail "two builds of the same tree differ"
  rm -rf "$work/two"
  echo "reproducible: $(echo "$first" | xargs -n 1 basename | tr '\n' ' ')identical"
  ;;

service)
  command -v systemd-analyze >/dev/null || fail "systemd-analyze is missing (scripts/setup.sh test installs systemd)"
  root="$work/service"
  rm -rf "$root"
  dpkg-deb -x "$(board_package)" "$root" || fail "cannot unpack the board's package"
  unit="$root/lib/systemd/system/korvozap-board.service"
  # Checked as installed, its program taken from the unpacked package (the
  # machine has none in /usr/bin).
  sed "s|/usr/bin/korvozap-board|$root/usr/bin/korvozap-board|" "$unit" >"$work/korvozap-board.service"
  out=$(systemd-analyze verify --man=no "$work/korvozap-board.service" 2>&1) || fail "systemd-analyze verify: $out"
  [ -z "$out" ] || fail "systemd-analyze verify warns: $out"
  report=$(systemd-analyze security --offline=true "$work/korvozap-board.service" 2>&1)
  score=$(sed -n 's/.*Overall exposure level for korvozap-board.service: \([0-9.]*\).*/\1/p' <<<"$report")
  [ -n "$score" ] || fail "systemd-analyze security gave no exposure: $report"
  awk -v s="$score" 'BEGIN { exit !(s < 2) }' || { echo "$report"; fail "the unit's exposure is $score (2 or more)"; }
  # The options the unit passes, from the package's own defaults: the board
  # starts with them, and stops within the unit's TimeoutStopSec of SIGTERM
  # (sent to the board alone: KillMode=mixed), with status 0.
  grep -qx 'KillMode=mixed' "$unit" || fail "the unit does not let the board stop its workers itself"
  timeout=$(sed -n 's/^TimeoutStopSec=\([0-9]*\)$/\1/p' "$unit")
  [ -n "$timeout" ] || fail "the unit states no TimeoutStopSec"
  options=$(sed -n 's/^OPTIONS=//p' "$root/etc/default/korvozap-board")
  trusted=$(sed -n 's/^TRUSTED_PROXY=//p' "$root/etc/default/korvozap-board")
  [ -n "$trusted" ] || fail "the configuration file has no TRUSTED_PROXY for the proxy in front"
  # shellcheck disable=SC2016 # the unit's own text, not expanded here
  grep -qF -- '--trusted-proxy ${TRUSTED_PROXY} ' "$unit" || fail "the unit does not pass TRUSTED_PROXY"
  grep -qF "\"TRUSTED_PROXY=$trusted\"" "$unit" || fail "the unit's default TRUSTED_PROXY is not the file's"
  grep -qx 'DATABASE=sqlite:/var/lib/korvozap-board/board.db' "$root/etc/default/korvozap-board" ||
    fail "the default database is not SQLite in /var/lib/korvozap-board"
  grep -q 'StateDirectory=korvozap-board$' "$unit" || fail "the unit does not make /var/lib/korvozap-board"
  : >"$root/log"
  # shellcheck disable=SC2086 # the options are words, as systemd splits $OPTIONS
  "$root/usr/bin/korvozap-board" --database "sqlite:$root/board.db" --trusted-proxy "$trusted" $options \
    --listen 127.0.0.1:0 --workers 2 \
    2>"$root/log" &
  pid=$!
  for _ in $(seq 100); do
    grep -q 'listening on' "$root/log" && break
    sleep 0.1
  done
  grep -q 'listening on' "$root/log" || { kill -KILL $pid; fail "the packaged board did not start: $(cat "$root/log")"; }
  sleep 0.5
  started=$(date +%s%N)
  kill -TERM $pid
  wait $pid
  status=$?
  ms=$((($(date +%s%N) - started) / 1000000))
  [ $status -eq 0 ] || fail "the board ended with status $status on SIGTERM: $(cat "$root/log")"
  [ $ms -lt $((timeout * 1000)) ] || fail "the board took $ms ms to stop (TimeoutStopSec=$timeout)"
  grep -q 'stopped' "$root/log" || fail "the board did not say it stopped: $(cat "$root/log")"
  rm -rf "$root" "$work/korvozap-board.service"
  echo "service passed: exposure $score, stopped in $ms ms of ${timeout} s"
  ;;

*) fail "unknown step $step" ;;
esac
