#!/usr/bin/env bash
# Installs what building, playing and testing Korvo Zap needs on Debian,
# through apt-get (with sudo when not root). Only missing packages are fetched.
#   scripts/setup.sh play   packages to build and play
#   scripts/setup.sh web    those plus emscripten, for the browser build (./play --web)
#   scripts/setup.sh test   those plus the test tools
set -euo pipefail

play_packages=(g++ make cmake pkg-config libsdl1.2-compat-dev libsdl-mixer1.2-dev libvorbis-dev libpng-dev)
# the score board server korvozap-board, built by default: HTTP
# (libmicrohttpd), its stores (SQLite, PostgreSQL's libpq), SHA-256 of the
# players' tokens (nettle) and JSON (nlohmann)
play_packages+=(libmicrohttpd-dev libsqlite3-dev libpq-dev nettle-dev nlohmann-json3-dev)
# the board's web site cuts its logo and heading font from the built pictures
# (stb_image reads them)
play_packages+=(libstb-dev)
# the board's verifying child is fenced by a seccomp filter (libseccomp)
play_packages+=(libseccomp-dev)
# the game as the board's client (korvozap --submit): HTTP through libcurl
play_packages+=(libcurl4-openssl-dev)
# xvfb, xdotool, x11-apps (xwd) and x11-utils (xwininfo): the real-window
# tests; evilwm: a small window manager, to see full screen really granted
test_packages=(googletest libgtest-dev xvfb xdotool x11-apps x11-utils evilwm)
# ccache: ./test keeps compiled objects outside the tree between runs
test_packages+=(ccache)
# libxtst-dev: the key presses of the latency probe (scripts/latency.sh)
test_packages+=(libxtst-dev)
# the board's server tests: a PostgreSQL server they start themselves, and
# python3 to speak HTTP to the board
test_packages+=(postgresql python3)
# slowhttptest: the board's hostile tests send slow headers and slow bodies
# with it (tests/board/test_hostile_http.py)
test_packages+=(slowhttptest)
# wrk: the board's benchmark reads as fast as 100 connections can
# (bench/board_load.py), a load generator that is not itself the bottleneck
test_packages+=(wrk)
# clang and its libFuzzer runtime: the fuzz targets
test_packages+=(clang libclang-rt-dev)
# ffmpeg and ffprobe: the exported videos (--export-video)
test_packages+=(ffmpeg)
# the Debian package's build and checks (debian/, tests/package/)
test_packages+=(dpkg-dev debhelper lintian desktop-file-utils appstream)
# systemd-analyze: the board's unit checked (verify, security) by the package
# tests
test_packages+=(systemd)
# nginx and openssl: the board behind a TLS reverse proxy
# (dist/board/nginx-korvozap-board.conf), with a certificate the test makes
test_packages+=(nginx openssl)
# the ARM builds under emulation (scripts/cross.sh, tests/arm): Debian's cross
# compilers, qemu's user-mode emulators, mmdebstrap for the ARM sysroots
test_packages+=(g++-aarch64-linux-gnu g++-arm-linux-gnueabi g++-arm-linux-gnueabihf qemu-user mmdebstrap)
# the PortMaster package (scripts/portmaster.sh, tests/portmaster): zip and
# unzip for the package, autotools-dev's config.sub and config.guess for
# SDL_mixer's configure (built from Debian's source); patchelf to make the
# bundled SDL 1.2 name libdl.so.2 itself
test_packages+=(zip unzip autotools-dev patchelf)

# the browser build (scripts/web.sh): Debian's emscripten, and python3 to
# serve the page
web_packages=(emscripten python3)
# the browser tests (tests/browser): Debian's chromium, driven through
# puppeteer-core from npm (which never downloads a browser)
test_packages+=("${web_packages[@]}" chromium)

wanted=("${play_packages[@]}")
case "${1:-play}" in
  web) wanted+=("${web_packages[@]}") ;;
  test) wanted+=("${test_packages[@]}") ;;
esac
# npm: Debian's, unless the machine has a node of its own that brings one.
if [ "${1:-play}" = test ] && ! command -v npm >/dev/null; then
  wanted+=(npm)
fi

missing=()
for p in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
