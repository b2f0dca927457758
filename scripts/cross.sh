#!/usr/bin/env bash
# Builds Korvo Zap for an ARM machine and runs that build under qemu.
#
#   scripts/cross.sh ARCH [--handheld]             build into build-ARCH[-handheld]/
#   scripts/cross.sh run ARCH [--handheld] ARGS... run that build's korvozap with ARGS
#   scripts/cross.sh sysroot ARCH [old|oldtools|firmware|newfirmware]
#                                                  make the sysroot (or the
#                                                  old firmwares' one, their
#                                                  compiler, or an old or new
#                                                  firmware's stand-in), print
#                                                  its folder
#   scripts/cross.sh mirror SUITE                  the apt line of SUITE in
#                                                  this machine's archive
#
# ARCH is aarch64 (64-bit ARM), armhf (32-bit ARMv7, hard float, as the
# 32-bit firmwares of today's ARM handhelds) or armel (32-bit ARMv5TE, soft
# float, as the handheld console's ARM9). The build has korvozap and assets/ like a native
# one; the asset generator is built for this machine and run here.
#
# The libraries come from a Debian sysroot per architecture, made with
# mmdebstrap from this machine's own apt sources and kept in
# ${XDG_CACHE_HOME:-~/.cache}/korvozap/ under a hash of its package list, so it
# is made once and reused while that list stays the same.
#
# Environment:
#   KZ_CROSS_DIR       build folder instead of build-ARCH[-handheld]/
#   KZ_HOST_TOOLS_DIR  a folder holding an already built korvozap-assets for
#                      this machine (e.g. build/tools), instead of building one
#   KZ_CROSS_JOBS      parallel build jobs (default: the number of cores)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

usage() {
  echo "usage: scripts/cross.sh ARCH [--handheld]" >&2
  echo "       scripts/cross.sh run ARCH [--handheld] [KORVOZAP-ARGS...]" >&2
  echo "       scripts/cross.sh sysroot ARCH [old|oldtools|firmware|newfirmware]" >&2
  echo "ARCH: aarch64, armhf or armel" >&2
  exit 2
}
die() {
  echo "cross.sh: $*" >&2
  exit 1
}

# The target's names: Debian architecture, GNU triplet, qemu program.
arch_names() {
  case "$1" in
    aarch64) deb_arch=arm64 triplet=aarch64-linux-gnu qemu=qemu-aarch64 ;;
    armhf) deb_arch=armhf triplet=arm-linux-gnueabihf qemu=qemu-arm ;;
    armel) deb_arch=armel triplet=arm-linux-gnueabi qemu=qemu-arm ;;
    *)
      echo "cross.sh: unknown architecture '$1'" >&2
      usage
      ;;
  esac
}

# Everything the game links with and runs on.
sysroot_packages=(libc6-dev libgcc-s1 libstdc++6 libsdl1.2-compat-dev libsdl-mixer1.2-dev libvorbis-dev libpng-dev)
suite=bookworm
# For the handhelds' older firmwares (scripts/portmaster.sh): the C library
# and the libraries built into the game or bundled with it, from Debian
# bullseye, whose C library (2.31) is about as old as theirs. SDL 1.2 and
# SDL_mixer 1.2 are not among them: portmaster.sh brings its own.
old_sysroot_packages=(libc6-dev libvorbis-dev libogg-dev libpng-dev zlib1g-dev)
# A stand-in for such a firmware (tests/portmaster): bullseye's C library and
# SDL 2, and then nothing of what the package must bring itself.
# Without libudev, as some firmwares are (SDL 2 then finds pads without it).
firmware_packages=(libc6 libsdl2-2.0-0)
# A stand-in for a newer firmware: bookworm's C library (2.36, where dlopen
# is the C library's own) and SDL 2 (2.26), with libudev.
newfirmware_packages=(libc6 libsdl2-2.0-0 libudev1)
old_suite=bullseye

# The apt sources of this machine, so the packages come from where its own do.
apt_sources() {
  local f
  for f in /etc/apt/sources.list.d/*.sources /etc/apt/sources.list; do
    if [ -f "$f" ] && grep -q "^[^#]*\(deb\|Types:\)" "$f"; then
      echo "$f"
      return
    fi
  done
  die "no apt sources found under /etc/apt"
}

# The Debian archive this machine's sources name, as an apt line for the
# suite $old_suite (or $1).
debian_mirror() {
  local uri
  uri=$(grep -hoE "^(URIs:[[:space:]]*|deb[[:space:]]+(\[[^]]*\][[:space:]]+)?)[a-z]+://[^[:space:]]+/debian/?([[:space:]]|$)" \
    /etc/apt/sources.list.d/*.sources /etc/apt/sources.list 2>/dev/null | grep -oE "[a-z]+://[^[:space:]]+" | head -n 1 || true)
  [ -n "$uri" ] || die "no Debian archive named under /etc/apt"
  echo "deb $uri ${1:-$old_suite} main"
}

need() {
  local tool=$1 package=$2
  command -v "$tool" >/dev/null ||
    die "'$tool' is missing: install the package $package (scripts/setup.sh test installs it)"
}

# The library files a firmware stand-in must not hold: everything the package
# brings for itself (SDL 1.2, SDL_mixer, Vorbis, Ogg) or builds into the game
# (the C++ runtime, libpng). bullseye's SDL 2 links PulseAudio, whose
# libsndfile links Vorbis and Ogg: in the stand-in those come from the
# package, and libvorbisenc (which the package does not bring) stays.
firmware_lacks='libSDL-1.2.so* libSDL_mixer* libvorbis.so* libvorbisfile.so* libogg.so* libstdc++.so* libpng*'
# The old stand-in lacks libudev too.
oldfirmware_lacks="$firmware_lacks libudev.so*"

# Makes (once) and prints a root of an architecture: KIND is "sysroot" (the
# build's, bookworm), "old" (the build's for older firmwares, bullseye),
# "oldtools" (bullseye's cross compiler for it, for this machine) or
# "firmware" (an old firmware's stand-in, bullseye, without libudev) or
# "newfirmware" (a new one's, bookworm). Concurrent callers wait for the
# one that makes it.
sysroot() {
  arch_names "$1"
  local kind=${2:-sysroot} packages mirror name root_arch=$deb_arch lacks=
  case "$kind" in
    sysroot) packages=("${sysroot_packages[@]}") mirror=$(apt_sources) name=sysroot-$1 kind_suite=$suite ;;
    old) packages=("${old_sysroot_packages[@]}") mirror=$(debian_mirror) name=oldroot-$1 kind_suite=$old_suite ;;
    oldtools)
      packages=("g++-$triplet") mirror=$(debian_mirror) name=oldtools-$1 kind_suite=$old_suite
      root_arch=$(dpkg --print-architecture)
      ;;
    firmware)
      packages=("${firmware_packages[@]}") mirror=$(debian_mirror) name=firmware-$1 kind_suite=$old_suite
      lacks=$oldfirmware_lacks
      ;;
    newfirmware)
      packages=("${newfirmware_packages[@]}") mirror=$(debian_mirror "$suite") name=newfirmware-$1 kind_suite=$suite
      lacks=$firmware_lacks
      ;;
    *) usage ;;
  esac
  local cache=${XDG_CACHE_HOME:-$HOME/.cache}/korvozap
  local key
  if [ -n "$lacks" ]; then
    key=$(printf '%s\n' "$kind_suite" "$root_arch" "${packages[@]}" "$lacks" | md5sum | cut -c1-12)
  else
    key=$(printf '%s\n' "$kind_suite" "$root_arch" "${packages[@]}" | md5sum | cut -c1-12)
  fi
  local dir=$cache/$name-$key
  if [ ! -f "$dir/.complete" ]; then
    need mmdebstrap mmdebstrap
    mkdir -p "$cache"
    exec 9>"$cache/$name.lock"
    flock 9
    if [ ! -f "$dir/.complete" ]; then
      echo "cross.sh: making the $1 $kind root in $dir (once; a few minutes of fetching)" >&2
      # Older roots of this kind and architecture (another package list) go.
      rm -rf "$cache/$name"-*
      local include
      include=$(
        IFS=,
        echo "${packages[*]}"
      )
      # mmdebstrap is quiet for minutes while it downloads: a line every 30
      # seconds tells how far it is.
      mmdebstrap --quiet --variant=extract --architectures="$root_arch" --include="$include" \
        "$kind_suite" "$dir.tmp" "$mirror" >&2 &
      local pid=$! waited=0 status=0
      while kill -0 "$pid" 2>/dev/null; do
        sleep 1
        waited=$((waited + 1))
        if [ $((waited % 30)) -eq 0 ]; then
          echo "cross.sh: the $1 $kind root: $(du -sm "$dir.tmp" 2>/dev/null | cut -f1) MB after $waited s" >&2
        fi
      done
      wait "$pid" || status=$?
      [ "$status" -eq 0 ] || die "mmdebstrap could not make the $1 $kind root"
      if [ -n "$lacks" ]; then
        # What apt brought beside SDL 2 that the package must not count on.
        local pattern
        for pattern in $lacks; do
          find "$dir.tmp" \( -type f -o -type l \) -name "$pattern" -delete
        done
      fi
      touch "$dir.tmp/.complete"
      mv "$dir.tmp" "$dir"
    fi
    flock -u 9
    exec 9>&-
  fi
  echo "$dir"
}

build_dir() {
  local arch=$1 handheld=$2
  if [ -n "${KZ_CROSS_DIR:-}" ]; then
    echo "$KZ_CROSS_DIR"
  elif [ "$handheld" = 1 ]; then
    echo "$root/build-$arch-handheld"
  else
    echo "$root/build-$arch"
  fi
}

build() {
  local arch=$1 handheld=$2
  arch_names "$arch"
  need "$triplet-g++" "g++-$triplet"
  need "$qemu" qemu-user
  local sys dir platform=desktop
  sys=$(sysroot "$arch")
  dir=$(build_dir "$arch" "$handheld")
  [ "$handheld" = 1 ] && platform=handheld
  local args=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-$arch.cmake" -DKZ_SYSROOT="$sys"
    -DCMAKE_BUILD_TYPE=Release -DKZ_PLATFORM="$platform" -DKZ_BUILD_TESTS=OFF)
  [ -n "${KZ_HOST_TOOLS_DIR:-}" ] && args+=(-DKZ_HOST_TOOLS_DIR="$KZ_HOST_TOOLS_DIR")
  cmake -S "$root" -B "$dir" "${args[@]}" >/dev/null || die "the $arch build does not configure"
  cmake --build "$dir" -j "${KZ_CROSS_JOBS:-$(nproc)}" --target korvozap assets ||
    die "the $arch build does not compile"
  echo "cross.sh: $dir/korvozap ($arch, $platform)" >&2
}

run() {
  local arch=$1 handheld=$2
  shift 2
  arch_names "$arch"
  need "$qemu" qemu-user
  local dir sys
  dir=$(build_dir "$arch" "$handheld")
  [ -x "$dir/korvozap" ] || die "no $arch build in $dir: run scripts/cross.sh $arch first"
  sys=$(sed -n 's/^KZ_SYSROOT:[A-Z]*=//p' "$dir/CMakeCache.txt")
  [ -f "$sys/.complete" ] || die "the sysroot of $dir ($sys) is gone: run scripts/cross.sh $arch again"
  exec "$qemu" -L "$sys" "$dir/korvozap" "$@"
}

[ $# -ge 1 ] || usage
case "$1" in
  sysroot)
    [ $# -eq 2 ] || [ $# -eq 3 ] || usage
    sysroot "$2" "${3:-sysroot}"
    ;;
  run)
    [ $# -ge 2 ] || usage
    arch=$2
    shift 2
    handheld=0
    if [ "${1:-}" = --handheld ]; then
      handheld=1
      shift
    fi
    run "$arch" "$handheld" "$@"
    ;;
  mirror)
    [ $# -eq 2 ] || usage
    debian_mirror "$2"
    ;;
  -h | --help) usage ;;
  *)
    arch=$1
    handheld=0
    if [ $# -eq 2 ] && [ "$2" = --handheld ]; then
      handheld=1
    elif [ $# -ne 1 ]; then
      usage
    fi
    build "$arch" "$handheld"
    ;;
esac
