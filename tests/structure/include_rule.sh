#!/usr/bin/env bash
# The folders of src/ depend downward only: state, draw, effects, play,
# screens, shell. Each library is compiled with an include directory that
# holds its own folder and the folders below it, so that including a header
# of a folder above fails with "file not found". This compiles a one-line
# file for every pair of library and folder with the library's own include
# directories: a header of its own folder or one below must compile, one
# above must be missing. It also checks that no source reaches past the rule
# with a relative path.
#
#   include_rule.sh COMPILER SOURCE_DIR LIBRARY=DIR:DIR... ...   (bottom first)
set -uo pipefail
compiler=$1
source=$2
shift 2

# A header of each folder that compiles on its own.
declare -A probe=(
  [state]=state/game.h
  [draw]=draw/input.h
  [effects]=effects/starfield.h
  [play]=play/world.h
  [screens]=screens/title.h
  [shell]=shell/options.h
)
order=(state draw effects play screens shell)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

shown=0
for arg in "$@"; do
  library=${arg%%=*}
  dirs=${arg#*=}
  includes=()
  IFS=: read -ra list <<<"$dirs"
  for d in "${list[@]}"; do [ -n "$d" ] && includes+=("-I$d"); done
  above=0
  for folder in "${order[@]}"; do
    header=${probe[$folder]}
    echo "#include \"$header\"" >"$work/probe.cpp"
    if "$compiler" -std=c++17 -fsyntax-only "${includes[@]}" "$work/probe.cpp" >"$work/out" 2>&1; then
      result=compiles
    elif grep -q "$header: No such file or directory" "$work/out"; then
      result=missing
    else
      result=broken
    fi
    if [ $above = 0 ]; then
      [ $result = compiles ] || { fail "$library cannot include $header, a folder at or below its own:"; cat "$work/out"; }
    else
      [ $result = missing ] || { fail "$library can include $header from a folder above its own ($result)"; cat "$work/out"; }
      if [ $result = missing ] && [ $shown = 0 ]; then
        echo "An upward include, as the compiler reports it ($library including $header):"
        sed 's/^/    /' "$work/out"
        shown=1
      fi
    fi
    printf '%-10s %-22s %s\n' "$library" "$header" "$result"
    [ "$folder" = "$library" ] && above=1
  done
done

# No include climbs out of its folder with "..".
if grep -rn --include='*.h' --include='*.cpp' '#include "\.\.' "$source/src"; then
  fail "an include reaches another folder through a relative path"
fi

[ $failures = 0 ] || exit 1
echo "every folder sees only itself and the folders below it"
