#!/usr/bin/env bash
# Writes the MD5 of the screen of every pass of an input script, one
# "PASS DIGEST" line per pass, taken from the game's own BMP screenshots.
# Two builds draw the same pixels when their lists are the same:
#
#   scripts/screen_digests.sh BINARY SCRIPT DATA_DIR OUT [PASSES]
#   diff before.txt after.txt && echo "every pass identical"
#
# PASSES defaults to the script's length. The screenshots are taken in
# batches of 400 passes (each batch replays the script from the start) and
# deleted once hashed.
set -euo pipefail
binary=${1:?usage: screen_digests.sh BINARY SCRIPT DATA_DIR OUT [PASSES]}
script=$(realpath "${2:?}")
data=$(realpath "${3:?}")
out=${4:?}
passes=${5:-$(grep -v '^[[:space:]]*#' "$script" | awk 'NF {n += $1} END {print n}')}
batch=400
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
: >"$out"
for ((first = 1; first <= passes; first += batch)); do
  last=$((first + batch - 1))
  ((last > passes)) && last=$passes
  args=()
  for ((p = first; p <= last; ++p)); do args+=(--screenshot "$p:$work/$p.bmp"); done
  "$binary" --headless --data "$data" --input "$script" --frames "$last" "${args[@]}" >/dev/null
  for ((p = first; p <= last; ++p)); do
    echo "$p $(md5sum <"$work/$p.bmp" | cut -d' ' -f1)" >>"$out"
  done
  rm -f "$work"/*.bmp
done
echo "$out: $(wc -l <"$out") passes"
