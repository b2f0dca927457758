#!/usr/bin/env bash
# Builds Korvo Zap's PortMaster package for today's ARM handhelds:
#   scripts/portmaster.sh   -> build-portmaster/korvozap.zip   the zip PortMaster installs
#                              build-portmaster/pr/ports/korvozap/
#                                                             the folder for a pull
#                                                             request to PortMaster-New
#
# The zip is laid out as PortMaster-New's release tool (tools/build_release.py)
# makes it, and as PortMaster's installer (harbourmaster/captain.py check_port)
# takes it: the launcher "Korvo Zap.sh" and the game folder korvozap/ at the
# top; in korvozap/ the port's port.json, gameinfo.xml, screenshot.png and
# README (as korvozap.md), the game for aarch64 and armhf, the libraries the
# firmwares lack (libs.aarch64/, libs.armhf/), the assets and licenses/. The
# pull request's folder holds the same files as PortMaster-New keeps them:
# the launcher, README.md, port.json, gameinfo.xml and screenshot.png beside
# the game folder.
#
# Progress goes to standard error, one line a step; the compilers' output goes
# to the logs named there.
#
# Every ELF file in it needs at most GLIBC_2.30, the oldest C library of the
# firmwares PortMaster serves. So the game is built with Debian bullseye's
# cross compiler (GCC 10, whose runtimes were built on its C library 2.31;
# scripts/cross.sh sysroot ARCH oldtools) against bullseye's libraries
# (scripts/cross.sh sysroot ARCH old), with the C++ and GCC runtimes, libpng
# and zlib linked in; SDL_mixer 1.2 is built from Debian's source with WAV and
# Ogg Vorbis only, and linked against bullseye's Vorbis libraries; SDL 1.2 is
# Debian's sdl12-compat (which runs on the firmware's SDL 2), its need for
# the 2.34 dlopen loosened (scripts/portmaster/elf_glibc.py) and libdl.so.2
# named among its own needs, so that it loads whatever the program links.
#
# Environment:
#   KZ_PORTMASTER_DIR  build folder instead of build-portmaster/
#   KZ_HOST_BUILD_DIR  a native build of this project (with korvozap,
#                      korvozap-assets and korvozap-icon built) to make the
#                      assets and the screenshot with, instead of making one
#   KZ_CROSS_JOBS      parallel build jobs (default: the number of cores)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${KZ_PORTMASTER_DIR:-$root/build-portmaster}
jobs=${KZ_CROSS_JOBS:-$(nproc)}
here=$root/scripts/portmaster
dist=$root/dist/portmaster
arches=(aarch64 armhf)
glibc_max=2.30
# SDL_mixer 1.2: Debian's source package (bookworm's; bullseye's differs only
# in its packaging).
mixer_source=sdl-mixer1.2
mixer_version=1.2.12-17
mixer_suite=bookworm

die() {
  echo "korvozap: $*" >&2
  exit 1
}
say() {
  echo "korvozap: $*" >&2
}
need() {
  command -v "$1" >/dev/null || die "'$1' is missing: install the package $2 (scripts/setup.sh test installs it)"
}
need zip zip
need ffmpeg ffmpeg
need python3 python3
need dpkg-source dpkg-dev
need make make
need patchelf patchelf
[ -f "$root/LICENSE" ] || die "no LICENSE at the top of the source tree: the package carries the game's licence"

mkdir -p "$out"
cache=${XDG_CACHE_HOME:-$HOME/.cache}/korvozap

# ---- the native build: generators, assets, the screenshot --------------------
host=${KZ_HOST_BUILD_DIR:-}
if [ -z "$host" ]; then
  host=$out/host
  say "building the game for this machine, for the assets and the screenshot (log: $out/host.log)"
  cmake -S "$root" -B "$host" -DCMAKE_BUILD_TYPE=Release -DKZ_PLATFORM=desktop -DKZ_BUILD_TESTS=OFF >"$out/host.log" 2>&1 ||
    die "the native build does not configure ($out/host.log)"
  cmake --build "$host" -j "$jobs" --target korvozap korvozap-assets korvozap-icon assets >>"$out/host.log" 2>&1 ||
    die "the native build does not compile ($out/host.log)"
fi
host=$(cd "$host" && pwd)
[ -x "$host/korvozap" ] && [ -d "$host/assets/gfx" ] || die "no native game and assets in $host"

# ---- SDL_mixer's source, fetched once ------------------------------------------
# Through apt with a list of its own (the machine's apt setup is untouched).
mixer_dir=$cache/source-$mixer_source-$mixer_version
if [ ! -f "$mixer_dir/.complete" ]; then
  say "fetching the source of $mixer_source $mixer_version (once; log: $cache/apt-sources/log)"
  apt_dir=$cache/apt-sources
  rm -rf "$apt_dir" "$mixer_dir"
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache" "$apt_dir/get"
  mirror=$("$root/scripts/cross.sh" mirror "$mixer_suite")
  echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] ${mirror#deb }" >"$apt_dir/sources.list"
  apt=(-q -o Dir::Etc::SourceList="$apt_dir/sources.list" -o Dir::Etc::SourceParts=/dev/null
    -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache" -o APT::Sandbox::User=root)
  apt-get "${apt[@]}" update >"$apt_dir/log" 2>&1 || die "apt cannot read the source lists ($apt_dir/log)"
  (cd "$apt_dir/get" && apt-get "${apt[@]}" source --download-only "$mixer_source=$mixer_version") >>"$apt_dir/log" 2>&1 ||
    die "apt cannot fetch the source of $mixer_source $mixer_version ($apt_dir/log)"
  dpkg-source -x "$apt_dir/get/${mixer_source}_$mixer_version.dsc" "$mixer_dir.tmp" >>"$apt_dir/log" 2>&1 ||
    die "the source of $mixer_source does not unpack ($apt_dir/log)"
  touch "$mixer_dir.tmp/.complete"
  mv "$mixer_dir.tmp" "$mixer_dir"
  rm -rf "$apt_dir"
fi

# ---- each architecture -----------------------------------------------------------
# Sets triplet for ARCH.
triplet_of() {
  case "$1" in
    aarch64) triplet=aarch64-linux-gnu ;;
    armhf) triplet=arm-linux-gnueabihf ;;
  esac
}

build_arch() {
  local arch=$1 work=$out/$1
  triplet_of "$arch"
  local old new tools sys
  say "$arch: the roots of its libraries and compiler (made once, kept in $cache)"
  old=$("$root/scripts/cross.sh" sysroot "$arch" old) || die "no bullseye root for $arch"
  new=$("$root/scripts/cross.sh" sysroot "$arch") || die "no bookworm root for $arch"
  tools=$("$root/scripts/cross.sh" sysroot "$arch" oldtools) || die "no bullseye cross compiler for $arch"
  mkdir -p "$work/bin"
  # The build's sysroot: bullseye's, linked (not copied) from the cache, with
  # SDL 1.2 and SDL_mixer 1.2 added. Files are only ever added or removed in
  # it, never written through a link into the cache.
  sys=$work/sysroot
  rm -rf "$sys"
  cp -al "$old" "$sys"
  local lib=$sys/usr/lib/$triplet
  # Links to absolute paths (libdl.so -> /lib/...) would lead out of it.
  local link
  find "$sys" -type l -lname '/*' -print0 | while IFS= read -r -d '' link; do
    ln -sfn "$(realpath -m --relative-to="$(dirname "$link")" "$sys$(readlink "$link")")" "$link"
  done
  # libpng and zlib go into the game: without their shared forms the link
  # takes the archives.
  rm -f "$lib"/libpng*.so "$lib"/libz.so

  # bullseye's compiler, under the names the toolchain files use (first on
  # PATH for this build). It assembles and links with this machine's
  # binutils for the target, and links with the sysroot's C library (named
  # first: the compiler's own copy of it names its files by paths of
  # bullseye's, which on this machine are bookworm's).
  local tool compiler
  for tool in gcc g++; do
    compiler=$(find "$tools/usr/bin" -name "$triplet-$tool-[0-9]*" | sort -V | tail -n 1)
    [ -x "$compiler" ] || die "no $triplet-$tool in $tools"
    printf '#!/bin/sh\nexec "%s" -B/usr/%s/bin/ -L%s -L%s "$@"\n' "$compiler" "$triplet" "$lib" \
      "$sys/lib/$triplet" >"$work/bin/$triplet-$tool"
    chmod +x "$work/bin/$triplet-$tool"
  done

  # SDL 1.2: sdl12-compat, loosened to load on older C libraries. Its
  # dlopen, dlsym and dlclose, asked for by name alone after loosening, are
  # found in libdl.so.2, which it now needs itself (before 2.34 they are
  # defined there; from 2.34 on libdl.so.2 is an empty stub kept for old
  # programs and the C library defines them): so it loads whatever the
  # program links, libdl or not.
  cp -r "$new/usr/include/SDL" "$sys/usr/include/SDL"
  cp "$(readlink -f "$new/usr/lib/$triplet/libSDL-1.2.so.0")" "$lib/libSDL-1.2.so.0"
  python3 "$here/elf_glibc.py" loosen "$glibc_max" "$lib/libSDL-1.2.so.0" >"$work/sdl.log" 2>&1 ||
    die "sdl12-compat cannot be made to load on GLIBC_$glibc_max ($work/sdl.log)"
  readelf -d "$lib/libSDL-1.2.so.0" | grep -q 'NEEDED.*\[libdl\.so\.2\]' ||
    patchelf --add-needed libdl.so.2 "$lib/libSDL-1.2.so.0" >>"$work/sdl.log" 2>&1 ||
    die "patchelf cannot add libdl.so.2 to sdl12-compat ($work/sdl.log)"
  ln -s libSDL-1.2.so.0 "$lib/libSDL.so"
  mkdir -p "$lib/pkgconfig"
  cat >"$lib/pkgconfig/sdl.pc" <<EOF
prefix=/usr
libdir=\${prefix}/lib/$triplet
includedir=\${prefix}/include
Name: sdl
Description: sdl12-compat (SDL 1.2 on SDL 2)
Version: 1.2.60
Libs: -L\${libdir} -lSDL
Cflags: -I\${includedir}/SDL -D_GNU_SOURCE=1 -D_REENTRANT
EOF
  # What SDL_mixer's configure asks about SDL.
  cat >"$work/bin/sdl-config" <<EOF
#!/bin/sh
case "\$1" in
  --version) echo 1.2.60 ;;
  --cflags) echo "-I$sys/usr/include/SDL -D_GNU_SOURCE=1 -D_REENTRANT" ;;
  --libs) echo "-L$lib -lSDL" ;;
  --prefix | --exec-prefix) echo "$sys/usr" ;;
esac
EOF
  chmod +x "$work/bin/sdl-config"

  # SDL_mixer 1.2 with WAV and Ogg Vorbis only (linked, not loaded at run
  # time), none of MOD, MIDI, FLAC, MP3 or the music command; the library
  # alone, without its sample programs.
  say "$arch: building SDL_mixer (log: $work/mixer.log)"
  rm -rf "$work/mixer"
  cp -r "$mixer_dir" "$work/mixer"
  cp /usr/share/misc/config.sub /usr/share/misc/config.guess "$work/mixer/build-scripts/"
  (
    cd "$work/mixer"
    ./configure --host="$triplet" --prefix=/usr --libdir="/usr/lib/$triplet" --disable-static --enable-shared \
      --disable-sdltest SDL_CONFIG="$work/bin/sdl-config" \
      --enable-music-wave --enable-music-ogg --disable-music-ogg-shared --disable-music-ogg-tremor \
      --disable-music-cmd --disable-music-mod --disable-music-mod-modplug --disable-music-midi \
      --disable-music-timidity-midi --disable-music-native-midi --disable-music-fluidsynth-midi \
      --disable-music-flac --disable-music-mp3 --disable-music-mp3-mad-gpl --disable-smpegtest \
      CC="$work/bin/$triplet-gcc --sysroot=$sys" CFLAGS="-O2" LDFLAGS="-Wl,--as-needed -Wl,--no-undefined" &&
      make -j "$jobs" build/libSDL_mixer.la &&
      make install-hdrs install-lib DESTDIR="$sys"
  ) >"$work/mixer.log" 2>&1 || {
    tail -n 30 "$work/mixer.log" >&2
    die "SDL_mixer does not build for $arch ($work/mixer.log)"
  }
  rm -f "$lib/libSDL_mixer.la"

  # The game.
  say "$arch: building the game (log: $work/game.log)"
  PATH="$work/bin:$PATH" cmake -S "$root" -B "$work/game" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-$arch.cmake" -DKZ_SYSROOT="$sys" \
    -DCMAKE_BUILD_TYPE=Release -DKZ_PLATFORM=desktop -DKZ_BUILD_TESTS=OFF -DKZ_HOST_BUILD_DIR="$host" \
    -DCMAKE_EXE_LINKER_FLAGS="-static-libstdc++ -static-libgcc" -DCMAKE_CXX_STANDARD_LIBRARIES="-lz -lm" \
    >"$work/game.log" 2>&1 || {
    tail -n 30 "$work/game.log" >&2
    die "the $arch game does not configure"
  }
  cmake --build "$work/game" -j "$jobs" --target korvozap >>"$work/game.log" 2>&1 || {
    tail -n 30 "$work/game.log" >&2
    die "the $arch game does not compile"
  }
}

for arch in "${arches[@]}"; do
  build_arch "$arch"
done

# ---- the package -------------------------------------------------------------------
# The pull request's folder, as PortMaster-New keeps a port: ports/korvozap/
# with the launcher, README.md, port.json, gameinfo.xml and screenshot.png
# beside the game folder korvozap/.
say "laying out the package"
pr=$out/pr
port=$pr/ports/korvozap
game=$port/korvozap
rm -rf "$pr"
mkdir -p "$game/licenses"
cp "$dist/port.json" "$dist/README.md" "$dist/gameinfo.xml" "$dist/Korvo Zap.sh" "$port/"
cp -r "$host/assets" "$game/assets"
for arch in "${arches[@]}"; do
  triplet_of "$arch"
  sys=$out/$arch/sysroot
  lib=$sys/usr/lib/$triplet
  cp "$out/$arch/game/korvozap" "$game/korvozap.$arch"
  "$triplet-strip" "$game/korvozap.$arch"
  mkdir -p "$game/libs.$arch"
  # What the firmwares lack: SDL 1.2 (on their SDL 2), SDL_mixer 1.2 and the
  # Vorbis libraries; never SDL 2, the C library or GL.
  for so in libSDL-1.2.so.0 libSDL_mixer-1.2.so.0 libvorbisfile.so.3 libvorbis.so.0 libogg.so.0; do
    cp "$(readlink -f "$lib/$so")" "$game/libs.$arch/$so"
    "$triplet-strip" --strip-unneeded "$game/libs.$arch/$so"
  done
done
cp "$root/LICENSE" "$game/licenses/LICENSE.korvozap.txt"
cp "$out/aarch64/sysroot/usr/share/doc/libogg0/copyright" "$game/licenses/LICENSE.libogg.txt"
cp "$out/aarch64/sysroot/usr/share/doc/libvorbis0a/copyright" "$game/licenses/LICENSE.libvorbis.txt"
cp "$mixer_dir/COPYING" "$game/licenses/LICENSE.sdl_mixer.txt"
new=$("$root/scripts/cross.sh" sysroot aarch64)
cp "$new/usr/share/doc/libsdl1.2-compat/copyright" "$game/licenses/LICENSE.sdl12_compat.txt"
# The C++ and GCC runtimes linked into the game: those of bullseye's cross
# compiler, GCC 10 (its runtime library exception is in this text).
tools=$("$root/scripts/cross.sh" sysroot aarch64 oldtools)
gcc_copyright=$tools/usr/share/doc/libstdc++-10-dev-arm64-cross/copyright
[ -f "$gcc_copyright" ] || die "no copyright of GCC 10's runtime at $gcc_copyright"
cp "$(readlink -f "$gcc_copyright")" "$game/licenses/LICENSE.gcc_runtime.txt"
cp "$out/aarch64/sysroot/usr/share/doc/libpng16-16/copyright" "$game/licenses/LICENSE.libpng.txt"
cp "$out/aarch64/sysroot/usr/share/doc/zlib1g/copyright" "$game/licenses/LICENSE.zlib.txt"

# The screenshot: a game under way, as the game itself draws it, scaled to
# 640 x 480 with square pixels.
say "taking the screenshot"
shot_pass=$(grep -v '^[[:space:]]*#' "$dist/screenshot.txt" | awk 'NF {n += $1} END {print n}')
rm -f "$out/screenshot.bmp"
"$host/korvozap" --headless --data "$host/assets" --input "$dist/screenshot.txt" --frames "$shot_pass" \
  --screenshot "$shot_pass:$out/screenshot.bmp" >/dev/null 2>"$out/screenshot.log" ||
  die "the game could not take the screenshot ($out/screenshot.log)"
ffmpeg -loglevel error -y -i "$out/screenshot.bmp" -vf scale=640:480:flags=neighbor -compression_level 100 \
  "$port/screenshot.png" || die "ffmpeg could not scale the screenshot"

# The zip, as PortMaster-New's release tool makes it from that folder: the
# launcher and the game folder at the top, the port's files moved into the
# game folder (README.md as korvozap.md), files only, in order of their
# lower-case names; with the same times each build.
say "zipping"
stage=$out/stage
rm -rf "$stage"
mkdir -p "$stage"
cp -a "$port/Korvo Zap.sh" "$stage/"
cp -a "$game" "$stage/korvozap"
cp -a "$port/port.json" "$port/gameinfo.xml" "$port/screenshot.png" "$stage/korvozap/"
cp -a "$port/README.md" "$stage/korvozap/korvozap.md"
chmod 755 "$stage/Korvo Zap.sh" "$stage/korvozap/"korvozap.*
find "$stage" -exec touch -h -d 2000-01-01T00:00:00Z {} +
rm -f "$out/korvozap.zip"
(cd "$stage" && find . -type f -printf '%P\n' | LC_ALL=C sort -f | zip -q -X -9 -@ "$out/korvozap.zip") || die "zip failed"
python3 "$here/check_port.py" "$out/korvozap.zip" || die "the package breaks PortMaster's rules"
python3 "$here/check_port.py" --pr "$pr/ports/korvozap" || die "the pull request's folder breaks PortMaster's rules"
say "$out/korvozap.zip ($(stat -c %s "$out/korvozap.zip") bytes) and the pull request's folder $pr/ports/korvozap/"
