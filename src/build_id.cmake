# Writes harness/build_id.h: the game's version and a build id, the start of a
# SHA-256 over every source file of the game, so that any change to the code
# gives a new id. Recordings name the build that made them.
#   cmake -DSOURCE_DIR=src -DLIST=file-list -DOUT=header -DVERSION=x.y.z -P build_id.cmake
file(STRINGS "${LIST}" files)
set(all "")
foreach(f IN LISTS files)
  file(READ "${SOURCE_DIR}/${f}" content)
  string(APPEND all "${f}\n${content}\n")
endforeach()
string(SHA256 hash "${all}")
string(SUBSTRING "${hash}" 0 12 id)
file(WRITE "${OUT}" "// Written by build_id.cmake; do not edit.
#pragma once

constexpr const char* kVersion = \"${VERSION}\";
constexpr const char* kBuildId = \"${id}\";
")
