#!/usr/bin/env bash
# The package on a firmware-like system, under qemu:
#   old  a Debian bullseye root: the C library 2.31 and SDL 2.0.14, no libudev
#   new  a Debian bookworm root: the C library 2.36 (dlopen in the C library
#        itself) and SDL 2.26, with libudev
# each holding none of what the package must bring (SDL 1.2, SDL_mixer,
# Vorbis, Ogg, the C++ runtime), a stand-in for PortMaster's control folder,
# and the zip installed as PortMaster's installer installs it: checked by its
# rules, then unpacked at the root of the ports folder (Python's zipfile, which
# like the installer keeps no execute bits).
#
# 1. The bundled SDL 1.2 loads on its own: a program that links it and the
#    C library and nothing else, every symbol bound at start-up
#    (LD_BIND_NOW), opens SDL's dummy video and quits. On the old firmware a
#    copy without its need for libdl.so.2 must fail the same way, so the test
#    can see the fault it guards against.
# 2. The launcher runs the game (a wrapper the test puts in the game's place
#    runs it under qemu with the test's options) with SDL's dummy video and
#    audio drivers, playing a recorded game; the trace must be byte-identical
#    to the native build's, and the game must end with status 0.
# 3. SIGTERM during play (as gptokeyb's hotkey sends it) ends the game within
#    gptokeyb's 3 seconds before its SIGKILL (cleanly, or under emulation by
#    the game's own watchdog once its files are closed), its kept run
#    replaying natively, its hall of fame's index readable and its settings
#    whole.
#
#   firmware_test.sh SOURCE_DIR old|new ARCH ZIP PORT_BUILD NATIVE_GAME NATIVE_ASSETS RECORDING WORK_DIR
# PORT_BUILD is scripts/portmaster.sh's build folder (its cross compiler
# builds the program of step 1).
set -uo pipefail
source_dir=$1
firmware=$2
arch=$3
zip=$4
port_build=$5
native=$6
native_assets=$7
recording=$8
work=$9
fail() {
  echo "FAILED ($firmware firmware, $arch): $*"
  exit 1
}
case "$arch" in
  aarch64) qemu=qemu-aarch64 triplet=aarch64-linux-gnu ;;
  armhf) qemu=qemu-arm triplet=arm-linux-gnueabihf ;;
  *) fail "unknown architecture $arch" ;;
esac
case "$firmware" in
  old) kind=firmware glibc_want='2\.31' sdl_want='0\.14\.' ;;
  new) kind=newfirmware glibc_want='2\.3[4-9]|2\.[4-9][0-9]' sdl_want='0\.2600\.' ;;
  *) fail "unknown firmware $firmware (old or new)" ;;
esac
command -v "$qemu" >/dev/null || fail "$qemu is missing: scripts/setup.sh test installs qemu-user"
command -v patchelf >/dev/null || fail "patchelf is missing: scripts/setup.sh test installs it"
[ -f "$zip" ] || fail "no package at $zip"

# ---- the firmware --------------------------------------------------------------------
root=$("$source_dir/scripts/cross.sh" sysroot "$arch" "$kind") || fail "no $arch $firmware firmware root"
sdl2=$(find "$root" -name 'libSDL2-2.0.so.0.*' -type f | head -n 1)
[ -n "$sdl2" ] || fail "the firmware root has no SDL 2"
[[ "${sdl2##*/}" =~ $sdl_want ]] || fail "the firmware's SDL 2 is ${sdl2##*/}, not the one this firmware stands for"
libc=$(find "$root" -name 'libc.so.6' | head -n 1)
[ -n "$libc" ] || fail "the firmware root has no C library"
glibc=$(grep -aoE 'GNU C Library [^)]*\) (stable )?release version [0-9]+\.[0-9]+' "$(readlink -f "$libc")" | grep -oE '[0-9]+\.[0-9]+$' | head -n 1)
[[ "$glibc" =~ ^($glibc_want)$ ]] || fail "the firmware's C library is ${glibc:-unknown}, not the one this firmware stands for"
lacks=$(find "$root" \( -name 'libSDL-1.2.so*' -o -name 'libSDL_mixer*' -o -name 'libvorbis.so*' \
  -o -name 'libvorbisfile.so*' -o -name 'libogg.so*' -o -name 'libstdc++.so*' \) -print)
[ -z "$lacks" ] || fail "the firmware root holds what the package must bring: $lacks"
udev=$(find "$root" -name 'libudev.so*' -print | head -n 1)
if [ "$firmware" = old ]; then
  [ -z "$udev" ] || fail "the old firmware root holds libudev ($udev)"
else
  [ -n "$udev" ] || fail "the new firmware root has no libudev"
fi
echo "firmware: C library $glibc, ${sdl2##*/}, libudev $([ -n "$udev" ] && echo present || echo absent)"

# ---- the device, the zip installed -----------------------------------------------------
rm -rf "$work"
ports=$work/device/roms/ports
control=$work/device/home/.local/share/PortMaster
mkdir -p "$ports" "$control"
cp "$source_dir/tests/portmaster/device/control.txt" "$source_dir/tests/portmaster/device/gptokeyb" "$control/"
python3 "$source_dir/scripts/portmaster/check_port.py" "$zip" >"$work/check.out" 2>&1 || {
  cat "$work/check.out"
  fail "the installer's rules refuse the zip"
}
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$zip" "$ports" ||
  fail "the zip does not unpack"
gamedir=$ports/korvozap
[ -f "$ports/Korvo Zap.sh" ] && [ -d "$gamedir" ] || fail "the zip did not install Korvo Zap.sh and korvozap/ in the ports folder"
[ -f "$gamedir/korvozap.$arch" ] || fail "no korvozap.$arch in the package"

# ---- 1. SDL 1.2 on its own ---------------------------------------------------------------
sys=$port_build/$arch/sysroot
cc=$port_build/$arch/bin/$triplet-gcc
[ -x "$cc" ] || fail "no cross compiler at $cc (scripts/portmaster.sh's build)"
mkdir -p "$work/alone"
cat >"$work/alone/alone.c" <<'EOF'
#include <SDL.h>
#include <stdio.h>
int main(int argc, char **argv) {
  (void)argc;
  (void)argv;
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_NOPARACHUTE) != 0 || !SDL_SetVideoMode(320, 240, 32, 0)) {
    printf("SDL 1.2 did not start: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Quit();
  printf("SDL 1.2 started and quit\n");
  return 0;
}
EOF
"$cc" --sysroot="$sys" -O1 -I"$sys/usr/include/SDL" -Wl,--no-as-needed "$work/alone/alone.c" \
  -o "$work/alone/alone" -L"$gamedir/libs.$arch" -l:libSDL-1.2.so.0 >"$work/alone/cc.log" 2>&1 || {
  cat "$work/alone/cc.log"
  fail "the program of SDL 1.2 alone does not build"
}
needs=$(readelf -d "$work/alone/alone" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort | tr '\n' ' ')
[ "$needs" = "libSDL-1.2.so.0 libc.so.6 " ] || fail "the program of SDL 1.2 alone needs $needs"
alone() {
  env -i PATH="$PATH" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    "$qemu" -L "$root" -E LD_BIND_NOW=1 -E LD_LIBRARY_PATH="$1" "$work/alone/alone" 2>&1
}
out=$(alone "$gamedir/libs.$arch") || fail "SDL 1.2 does not load on its own: $out"
[ "$out" = "SDL 1.2 started and quit" ] || fail "SDL 1.2 alone: $out"
echo "SDL 1.2 loads on its own (a program needing only it and the C library, every symbol bound at start)"
if [ "$firmware" = old ]; then
  mkdir -p "$work/alone/nodl"
  cp "$gamedir/libs.$arch/"* "$work/alone/nodl/"
  patchelf --remove-needed libdl.so.2 "$work/alone/nodl/libSDL-1.2.so.0"
  out=$(alone "$work/alone/nodl") && fail "SDL 1.2 without libdl.so.2 loaded on C library $glibc: the test cannot see the fault"
  [[ "$out" == *dlopen* || "$out" == *dlsym* || "$out" == *dlclose* || "$out" == *dlerror* ]] ||
    fail "SDL 1.2 without libdl.so.2 failed otherwise than for dlopen: $out"
  echo "(without its need for libdl.so.2 it does not: ${out##*symbol lookup error: })"
fi

# ---- 2. the launcher, a recorded game ------------------------------------------------------
# The game's place: a wrapper running it under qemu with the test's options,
# noting its process and its status.
# (The launcher's chmod makes the wrapper executable; the game beside it is
# made so here.)
mv "$gamedir/korvozap.$arch" "$gamedir/korvozap.$arch.elf"
chmod +x "$gamedir/korvozap.$arch.elf"
wrapper() {
  {
    echo '#!/bin/bash'
    printf '%q -L %q "$0.elf" "$@"' "$qemu" "$root"
    printf ' %q' "$@"
    echo ' &'
    echo 'echo $! >"$0.pid"'
    echo 'wait $!'
    echo 'status=$?'
    echo 'echo $status >"$0.status"'
    echo 'exit $status'
  } >"$gamedir/korvozap.$arch"
  # Unzipping keeps no execute bit; the launcher gives it back.
  chmod -x "$gamedir/korvozap.$arch"
  rm -f "$gamedir/korvozap.$arch.pid" "$gamedir/korvozap.$arch.status"
}
launch() {
  (
    cd "$ports" &&
      exec env -i PATH="$PATH" HOME="$work/device/home" XDG_DATA_HOME="$work/device/home/.local/share" \
        KZ_TEST_ROMS="${work#/}/device/roms" DEVICE_ARCH="$arch" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
        bash "./Korvo Zap.sh"
  )
}
passes=${KZ_FIRMWARE_PASSES:-2000}
wrapper --input "$recording" --timedemo --frames "$passes" --trace "$work/port.jsonl"
launch >"$work/launcher.out" 2>&1 || fail "the launcher ended with status $? ($work/launcher.out)"
# The launcher's log is written through tee, which may finish a moment later.
for _ in $(seq 50); do
  grep -q "100%" "$gamedir/log.txt" 2>/dev/null && break
  sleep 0.2
done
status=$(cat "$gamedir/korvozap.$arch.status" 2>/dev/null)
[ "$status" = 0 ] || {
  tail -n 20 "$gamedir/log.txt"
  fail "the game ended with status ${status:-unknown} (139 is SIGSEGV)"
}
grep -q "100%" "$gamedir/log.txt" || {
  tail -n 20 "$gamedir/log.txt"
  fail "the game's start-up is not in the port's log.txt"
}
# On the old firmware, one line says why the pads are off (SDL 2.0.14 reads
# them only through libudev); nothing else is said.
pads_off="korvozap: game pads are off: SDL 2.0.14 reads them only through libudev, which this system lacks"
pads_off+=" (install libudev or SDL 2.26 or later to play with a pad)"
if [ "$firmware" = old ]; then
  grep -qxF "$pads_off" "$gamedir/log.txt" || fail "the game did not say why the pads are off"
fi
if grep "korvozap: " "$gamedir/log.txt" | grep -vxF "$pads_off"; then
  fail "the game complained"
fi
"$native" --headless --data "$native_assets" --input "$recording" --frames "$passes" --trace "$work/native.jsonl" \
  >/dev/null 2>"$work/native.err" || {
  cat "$work/native.err"
  fail "the native game failed"
}
[ "$(wc -l <"$work/port.jsonl")" -eq "$passes" ] || fail "the port's trace has not $passes lines"
cmp "$work/native.jsonl" "$work/port.jsonl" || fail "the port's trace differs from the native one"
echo "$passes passes through the launcher: the trace is the native build's, the game ended with status 0"

settings=$gamedir/conf/korvozap/korvozap.cfg
grep -qx "fullscreen = on" "$settings" || fail "no settings file with full screen in the port's folder"
config=$work/device/home/.config/korvozap
[ "$(readlink -f "$config")" = "$(readlink -f "$gamedir/conf/korvozap")" ] || fail "the settings folder is not bound to the port's"
[ -x "$gamedir/korvozap.$arch" ] || fail "the launcher did not make the game executable"
calls=$control/calls.txt
grep -qx "gptokeyb korvozap.$arch" "$calls" || fail "gptokeyb was not started for korvozap.$arch"
grep -qx "pm_platform_helper $gamedir/korvozap.$arch" "$calls" || fail "pm_platform_helper was not called"
[ "$(tail -n 1 "$calls")" = pm_finish ] || fail "the launcher did not end with pm_finish"
ls "$gamedir/data/runs/"run-*.txt >/dev/null 2>&1 || fail "no kept run in the port's data folder"
echo "settings in the port's folder (full screen on, bound to ~/.config/korvozap), the run kept in korvozap/data,"
echo "gptokeyb started, pm_platform_helper and pm_finish called"

# ---- 3. SIGTERM during play ------------------------------------------------------------------
rm -rf "$gamedir/data"
: >"$calls"
wrapper --input "$recording" --trace "$work/term.jsonl"
launch >"$work/launcher-term.out" 2>&1 &
launcher=$!
# Under way: the title passed and a game started (the recording's paced
# passes, 60 a second).
played() {
  if [ -f "$work/term.jsonl" ]; then wc -l <"$work/term.jsonl"; else echo 0; fi
}
for _ in $(seq 900); do
  [ "$(played)" -ge 400 ] && break
  kill -0 "$launcher" 2>/dev/null || break
  sleep 0.1
done
[ "$(played)" -ge 400 ] || fail "the game did not get under way ($(played) passes)"
pid=$(cat "$gamedir/korvozap.$arch.pid")
kill -TERM "$pid"
start=$(date +%s%N)
while kill -0 "$pid" 2>/dev/null; do
  [ $(($(date +%s%N) - start)) -lt 3000000000 ] || {
    kill -KILL "$pid"
    fail "the game did not end within gptokeyb's 3 seconds after SIGTERM"
  }
  sleep 0.05
done
took=$((($(date +%s%N) - start) / 1000000))
wait "$launcher"
status=$(cat "$gamedir/korvozap.$arch.status" 2>/dev/null)
# The clean stop ends with status 0. Under emulation on a busy machine the
# shutdown of SDL (after the game's files are closed) can outlast the game's
# own 0.9 s watchdog, which then ends it as SIGTERM would (143) with its
# line; that is still inside gptokeyb's 3 seconds, with the files whole.
how="cleanly (status 0)"
watchdog="korvozap: the clean stop did not finish in time; ending at once"
for _ in $(seq 25); do
  grep -qF "$watchdog" "$gamedir/log.txt" && break
  sleep 0.2
done
if [ "$status" = 143 ] && grep -qF "$watchdog" "$gamedir/log.txt"; then
  how="by the game's watchdog after its files were closed (status 143; SDL's shutdown is slow under emulation)"
elif [ "$status" != 0 ]; then
  fail "the game ended with status ${status:-unknown} after SIGTERM"
fi
run=$(ls "$gamedir/data/runs/"run-*.txt 2>/dev/null | head -n 1)
[ -n "$run" ] || fail "no kept run after SIGTERM"
kept=$(grep -v '^[[:space:]]*#' "$run" | awk 'NF {n += $1} END {print n + 0}')
[ "$kept" -ge 400 ] || fail "the run kept before SIGTERM holds $kept passes, not the 400 and more played"
"$native" --headless --data "$native_assets" --input "$run" --frames "$kept" >/dev/null 2>"$work/replay.err" || {
  cat "$work/replay.err"
  fail "the run kept before SIGTERM does not replay ($run)"
}
"$native" --scores --data-home "$gamedir/data" >"$work/scores.out" 2>&1 || {
  cat "$work/scores.out"
  fail "the hall of fame cannot be read after SIGTERM"
}
if grep -q "korvozap: " "$work/scores.out" "$work/replay.err"; then
  cat "$work/scores.out" "$work/replay.err"
  fail "the kept run or the hall of fame is damaged after SIGTERM"
fi
grep -q "unfinished" "$work/scores.out" || fail "the hall of fame does not hold the game stopped by SIGTERM"
grep -qx "fullscreen = on" "$settings" || fail "the settings lost full screen after SIGTERM"
echo "SIGTERM during play: the game ended in $took ms, $how; its kept run replays, its hall of fame reads,"
echo "its settings are whole"
echo "the $arch package plays on the $firmware firmware (C library $glibc, ${sdl2##*/})"
