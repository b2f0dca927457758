#!/usr/bin/env bash
# The package on a firmware-like system: a Debian bullseye root holding the C
# library and SDL 2 but none of what the package must bring (SDL 1.2,
# SDL_mixer, Vorbis, Ogg, the C++ runtime), a stand-in for PortMaster's
# control folder, and the zip installed as PortMaster installs it. The
# launcher runs the game under qemu with SDL's dummy video and audio drivers
# (a real screen and sound device, mixer and music included, only nobody
# sees or hears them); the game plays a recorded game, whose trace must be
# byte-identical to the native build's, and keeps its settings in the port's
# folder.
#   firmware_test.sh SOURCE_DIR ARCH ZIP NATIVE_GAME NATIVE_ASSETS RECORDING WORK_DIR
set -uo pipefail
source_dir=$1
arch=$2
zip=$3
native=$4
native_assets=$5
recording=$6
work=$7
fail() {
  echo "FAILED: $*"
  exit 1
}
case "$arch" in
  aarch64) qemu=qemu-aarch64 triplet=aarch64-linux-gnu ;;
  armhf) qemu=qemu-arm triplet=arm-linux-gnueabihf ;;
  *) fail "unknown architecture $arch" ;;
esac
command -v "$qemu" >/dev/null || fail "$qemu is missing: scripts/setup.sh test installs qemu-user"
[ -f "$zip" ] || fail "no package at $zip"

root=$("$source_dir/scripts/cross.sh" sysroot "$arch" firmware) || fail "no $arch firmware root"
lib=$root/usr/lib/$triplet
[ -e "$lib/libSDL2-2.0.so.0" ] || fail "the firmware root has no SDL 2"
[ -e "$root/lib/$triplet/libc.so.6" ] || [ -e "$lib/libc.so.6" ] || fail "the firmware root has no C library"
lacks=$(find "$root" \( -name 'libSDL-1.2.so*' -o -name 'libSDL_mixer*' -o -name 'libvorbis.so*' \
  -o -name 'libvorbisfile.so*' -o -name 'libogg.so*' -o -name 'libstdc++.so*' \) -print)
[ -z "$lacks" ] || fail "the firmware root holds what the package must bring: $lacks"

# The device: /roms/ports with the package installed, the control folder
# where the launcher looks for it ($XDG_DATA_HOME/PortMaster).
rm -rf "$work"
mkdir -p "$work/unzipped" "$work/device/roms/ports" "$work/device/home/.local/share/PortMaster"
(cd "$work/unzipped" && unzip -q "$zip") || fail "the package does not unzip"
port=$work/unzipped/ports/korvozap
cp "$port/Korvo Zap.sh" "$work/device/roms/ports/"
cp -r "$port/korvozap" "$work/device/roms/ports/korvozap"
control=$work/device/home/.local/share/PortMaster
cp "$source_dir/tests/portmaster/device/control.txt" "$control/"
gamedir=$work/device/roms/ports/korvozap
# Unzipping loses the program's execute bit; the launcher gives it back.
chmod -x "$gamedir/korvozap.$arch"

# The first passes of the recording (the title, play, a world cleared):
# enough for every kind of sound and music, within a minute or two under
# emulation.
passes=${KZ_FIRMWARE_PASSES:-6000}
args="--input $recording --timedemo --frames $passes --trace $work/port.jsonl"
# SDL 2.0.14's joystick code, looking for devices through udev, crashes
# under qemu-user in a container when it shuts down; the stand-in's devices
# are not what is tested.
status=0
(
  cd "$work/device/roms/ports" &&
    env -i PATH="$PATH" HOME="$work/device/home" XDG_DATA_HOME="$work/device/home/.local/share" \
      KZ_TEST_ROMS="${work#/}/device/roms" DEVICE_ARCH="$arch" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
      SDL_JOYSTICK_DISABLE_UDEV=1 \
      KORVOZAP_EMULATOR="$qemu -L $root" KORVOZAP_ARGS="$args" bash "./Korvo Zap.sh"
) >"$work/launcher.out" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  tail -n 20 "$work/launcher.out"
  fail "the launcher ended with status $status"
fi
# The launcher's log is written through tee, which may finish a moment later.
for _ in $(seq 50); do
  grep -q "100%" "$gamedir/log.txt" 2>/dev/null && break
  sleep 0.2
done
grep -q "100%" "$gamedir/log.txt" || {
  tail -n 20 "$gamedir/log.txt"
  fail "the game's start-up is not in the port's log.txt"
}
if grep -q "korvozap: " "$gamedir/log.txt"; then
  grep "korvozap: " "$gamedir/log.txt"
  fail "the game complained"
fi

"$native" --headless --data "$native_assets" --input "$recording" --frames "$passes" --trace "$work/native.jsonl" \
  >/dev/null 2>"$work/native.err" || {
  cat "$work/native.err"
  fail "the native game failed"
}
[ "$(wc -l <"$work/port.jsonl")" -eq "$passes" ] || fail "the port's trace has not $passes lines"
cmp "$work/native.jsonl" "$work/port.jsonl" || fail "the $arch port's trace differs from the native one"
echo "$passes passes through the launcher under $qemu: the trace is the native build's"

settings=$gamedir/conf/korvozap/korvozap.cfg
grep -qx "fullscreen = on" "$settings" || fail "no settings file with full screen in the port's folder"
[ -x "$gamedir/korvozap.$arch" ] || fail "the launcher did not make the game executable"
grep -qx "pm_platform_helper $gamedir/korvozap.$arch" "$control/calls.txt" || fail "pm_platform_helper was not called"
[ "$(tail -n 1 "$control/calls.txt")" = pm_finish ] || fail "the launcher did not end with pm_finish"
echo "settings in the port's folder (full screen on), pm_platform_helper and pm_finish called"
echo "the $arch package plays on a firmware with only the C library and SDL 2"
