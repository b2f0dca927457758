#!/usr/bin/env bash
# Builds Korvo Zap for an ARM machine and runs that build under qemu.
#
#   scripts/cross.sh ARCH [--handheld]             build into build-ARCH[-handheld]/
#   scripts/cross.sh run ARCH [--handheld] ARGS... run that build's korvozap with ARGS
#   scripts/cross.sh sysroot ARCH                  make the sysroot, print its folder
#
# ARCH is aarch64 (64-bit ARM) or armel (32-bit ARMv5TE, soft float, as the
# handheld console's ARM9). The build has korvozap and assets/ like a native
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
  echo "       scripts/cross.sh sysroot ARCH" >&2
  echo "ARCH: aarch64 or armel" >&2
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

need() {
  local tool=$1 package=$2
  command -v "$tool" >/dev/null ||
    die "'$tool' is missing: install the package $package (scripts/setup.sh test installs it)"
}

# Makes (once) and prints the sysroot of an architecture. Concurrent callers
# wait for the one that makes it.
sysroot() {
  arch_names "$1"
  local cache=${XDG_CACHE_HOME:-$HOME/.cache}/korvozap
  local key
  key=$(printf '%s\n' "$suite" "$deb_arch" "${sysroot_packages[@]}" | md5sum | cut -c1-12)
  local dir=$cache/sysroot-$1-$key
  if [ ! -f "$dir/.complete" ]; then
    need mmdebstrap mmdebstrap
    mkdir -p "$cache"
    exec 9>"$cache/sysroot-$1.lock"
    flock 9
    if [ ! -f "$dir/.complete" ]; then
      echo "cross.sh: making the $1 sysroot in $dir (once)" >&2
      # Older sysroots of this architecture (another package list) go.
      rm -rf "$cache/sysroot-$1"-*
      local include
      include=$(
        IFS=,
        echo "${sysroot_packages[*]}"
      )
      mmdebstrap --quiet --variant=extract --architectures="$deb_arch" --include="$include" \
        "$suite" "$dir.tmp" "$(apt_sources)" >&2 || die "mmdebstrap could not make the $1 sysroot"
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
    [ $# -eq 2 ] || usage
    sysroot "$2"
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
