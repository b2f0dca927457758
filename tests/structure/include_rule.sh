#!/usr/bin/env bash
# The folders of src/ depend downward only: state, draw, effects, play,
# screens, export, harness, shell, board (the score board server, above all of them), and
# beside them the machine's backend, which sees state and draw (whose backend interface it
# implements) and nothing above. Each
# library is compiled with an include directory that holds links to exactly
# the folders it may use, so that including a header of any other folder
# fails with "file not found". This compiles a one-line file for every pair
# of library and folder with the library's own include directories: a header
# of a folder it may use must compile, any other must be missing. It also
# checks that no source reaches past the rule with a relative path, that no
# two pieces of code include each other (through any number of others), and
# that only src/backends/ includes SDL.
#
#   include_rule.sh COMPILER SOURCE_DIR "LIBRARY|FOLDER FOLDER...|DIR:DIR..." ...
set -uo pipefail
compiler=$1
source=$2
shift 2

# A header of each folder that compiles on its own.
folders=(state draw effects play screens export harness shell board backends/sdl)
declare -A probe=(
  [state]=state/game.h
  [draw]=draw/input.h
  [effects]=effects/starfield.h
  [play]=play/world.h
  [screens]=screens/title.h
  [export]=export/pcm.h
  [harness]=harness/harness.h
  [shell]=shell/options.h
  [board]=board/records.h
  [backends/sdl]=backends/sdl/sdl_backend.h
)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

shown=0
for arg in "$@"; do
  IFS='|' read -r library allowed dirs <<<"$arg"
  includes=()
  IFS=: read -ra list <<<"$dirs"
  for d in "${list[@]}"; do [ -n "$d" ] && includes+=("-I$d"); done
  for folder in "${folders[@]}"; do
    header=${probe[$folder]}
    echo "#include \"$header\"" >"$work/probe.cpp"
    if "$compiler" -std=c++17 -fsyntax-only "${includes[@]}" "$work/probe.cpp" >"$work/out" 2>&1; then
      result=compiles
    elif grep -q "$header: No such file or directory" "$work/out"; then
      result=missing
    else
      result=broken
    fi
    if [[ " $allowed " == *" $folder "* ]]; then
      [ $result = compiles ] || { fail "$library cannot include $header, which it may use:"; cat "$work/out"; }
    else
      [ $result = missing ] || { fail "$library can include $header, which it may not use ($result)"; cat "$work/out"; }
      if [ $result = missing ] && [ $shown = 0 ]; then
        echo "A forbidden include, as the compiler reports it ($library including $header):"
        sed 's/^/    /' "$work/out"
        shown=1
      fi
    fi
    printf '%-16s %-30s %s\n' "$library" "$header" "$result"
  done
done

# No include climbs out of its folder with "..".
if grep -rn --include='*.h' --include='*.cpp' '#include "\.\.' "$source/src"; then
  fail "an include reaches another folder through a relative path"
fi
# No two pieces of code include each other, however many steps apart: a
# piece is a .cpp and its .h ("harness/replay"), and each include of another
# piece's header is an edge that tsort must be able to order.
edges=$work/edges
(cd "$source/src" && grep -rHo --include='*.h' --include='*.cpp' -E '^#include "[^"]+\.h"' . |
  sed -E 's#^\./([^:]+)\.(h|cpp):\#include "([^"]+)\.h"$#\1 \3#' |
  awk '$1 != $2 { print }' >"$edges")
if ! tsort "$edges" >/dev/null 2>"$work/loops"; then
  fail "an include circle:"
  cat "$work/loops"
fi
# SDL is reached from src/backends/ only.
if grep -rn --include='*.h' --include='*.cpp' -E '#include *[<"](SDL|SDL/)' "$source/src" | grep -v "^$source/src/backends/"; then
  fail "SDL included outside src/backends/"
fi

[ $failures = 0 ] || exit 1
echo "every library sees only the folders it may use"
