#!/usr/bin/env python3
"""The package's checker against the package and against copies of it broken
one way each: the package (the zip and the pull request's folder) must pass,
and each broken copy must fail with its rule's reason.

  check_test.py CHECKER ZIP PR_FOLDER NEWER_LIB

NEWER_LIB is an aarch64 library that needs a C library newer than 2.30
(bookworm's sdl12-compat as Debian ships it).
"""
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile
import zlib

checker, good, pr_folder, newer_lib = sys.argv[1:5]
sys.path.insert(0, os.path.dirname(os.path.abspath(checker)))
import elf_glibc  # noqa: E402

L = "Korvo Zap.sh"
G = "korvozap/"


def png(w, h, noise=False):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rnd = random.Random(1)
    raw = b"".join(b"\0" + (bytes(rnd.getrandbits(8) for _ in range(3 * w)) if noise else b"\0" * (3 * w))
                   for _ in range(h))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def edit(name, old, new):
    def change(files):
        assert old in files[name], f"{old!r} not in {name}"
        files[name] = files[name].replace(old, new, 1)
    return change


def remove(name):
    def change(files):
        del files[name]
    return change


def put(name, data_of):
    def change(files):
        files[name] = data_of(files)
    return change


def move_all(old_prefix, new_prefix):
    def change(files):
        for n in list(files):
            if n.startswith(old_prefix):
                files[new_prefix + n[len(old_prefix):]] = files.pop(n)
    return change


def nested(files):
    """The layout the installer refuses: everything under ports/korvozap/."""
    for n in list(files):
        files["ports/korvozap/" + n] = files.pop(n)


def launcher(old, new):
    return edit(L, old, new)


with open(newer_lib, "rb") as f:
    newer = f.read()
# The same library loosened to GLIBC_2.30 but without its need for libdl.so.2.
with tempfile.TemporaryDirectory() as tmp:
    p = os.path.join(tmp, "lib.so")
    shutil.copy(newer_lib, p)
    subprocess.run([sys.executable, os.path.join(os.path.dirname(checker), "elf_glibc.py"), "loosen", "2.30", p],
                   check=True, capture_output=True)
    with open(p, "rb") as f:
        loosened = f.read()
assert "libdl.so.2" not in elf_glibc.Elf("lib", loosened).needed()
OGG = G + "libs.aarch64/libogg.so.0"

# (what, how it is broken, the reason the checker must give)
CASES = [
    # PortMaster's installer (captain.py check_port).
    ("the layout the installer refuses (ports/korvozap/...)", nested, "no launch script at the top"),
    ("an absolute path", put("/etc/korvozap", lambda f: b"x"), "illegal file '/etc/korvozap'"),
    ("a path up out of the ports folder", put("../korvozap.txt", lambda f: b"x"), "illegal file '../korvozap.txt'"),
    ("a path up in the middle", put(G + "assets/../../x", lambda f: b"x"), "illegal file"),
    ("no folder", lambda f: [f.pop(n) for n in list(f) if "/" in n], "the port has no directory"),
    ("a script in the game folder", put(G + "run.sh", lambda f: b"#!/bin/bash\n"), "a script inside the game folder"),
    ("a stray file at the top", put("README.md", lambda f: b"# x\n"), "at the top only the launcher"),
    ("two folders at the top", put("other/x.txt", lambda f: b"x"), "more than one folder at the top"),
    ("a game folder with capitals", move_all(G, "KorvoZap/"), "is not a clean name"),
    # port.json (info.py port_info_load, pmcheck port_json).
    ("port.json version 5", edit(G + "port.json", b'"version": 4', b'"version": 5'), "version must be 4"),
    ("port.json with another zip name", edit(G + "port.json", b'"korvozap.zip"', b'"korvo.zip"'),
     "name must be 'korvozap.zip'"),
    ("port.json without attr.inst", edit(G + "port.json", b'"inst":', b'"instructions":'), "attr has no inst"),
    ("port.json items missing the folder", edit(G + "port.json", b'"korvozap/"', b'"korvo/"'), "items must be"),
    ("an arch PortMaster does not know", edit(G + "port.json", b'"armhf"\n', b'"arm64"\n'), "invalid arch 'arm64'"),
    ("min_glibc not a version", edit(G + "port.json", b'"min_glibc": "2.30"', b'"min_glibc": "2.3x"'),
     "is not a version"),
    ("min_glibc below what the files need", edit(G + "port.json", b'"min_glibc": "2.30"', b'"min_glibc": "2.0"'),
     "min_glibc is 2.0 but a file needs GLIBC_2."),
    ("a group as porter", edit(G + "port.json", b'"korvozap"\n', b'"the Korvo Zap developers"\n'),
     "is not a person's name or handle"),
    ("an unknown genre", edit(G + "port.json", b'"arcade"', b'"shooter"'), "unknown genre 'shooter'"),
    # gameinfo.xml (pmcheck gameinfo).
    ("gameinfo.xml without <image>", edit(G + "gameinfo.xml", b"<image>./korvozap/screenshot.png</image>", b""),
     "<image> is missing"),
    ("gameinfo.xml without <releasedate>", edit(G + "gameinfo.xml", b"<releasedate>20261216T000000</releasedate>", b""),
     "<releasedate> '' must be YYYYMMDDT000000"),
    ("gameinfo.xml naming another launcher", edit(G + "gameinfo.xml", b"./Korvo Zap.sh", b"./Korvo.sh"),
     "does not name the launcher"),
    # The screenshot (pmcheck images).
    ("a 320 x 240 screenshot", put(G + "screenshot.png", lambda f: png(320, 240)), "must be 640x480"),
    ("an 800 x 600 screenshot", put(G + "screenshot.png", lambda f: png(800, 600)), "must be 640x480"),
    ("a screenshot over 100 KB", put(G + "screenshot.png", lambda f: png(640, 480, noise=True)), "(limit 100 KB)"),
    # The README (pmcheck readme).
    ("a README without Compile", edit(G + "korvozap.md", b"## Compile", b"## Building"), "no '## Compile' section"),
    ("a Compile section without the source's address",
     edit(G + "korvozap.md", b"https://korvozap.example.org/source/", b"our site"), "source's address"),
    ("a README without Controls", edit(G + "korvozap.md", b"## Controls", b"## Buttons"), "no '## Controls' section"),
    # The launcher (pmcheck launch_script).
    ("a launcher with CRLF line endings", launcher(b"\n", b"\r\n"), "CR line endings"),
    ("a launcher without gptokeyb", launcher(b'$GPTOKEYB "korvozap.${DEVICE_ARCH}" &\n', b""),
     "start gptokeyb for the game"),
    ("a launcher moving XDG_CONFIG_HOME", launcher(b"\nexport LD_LIBRARY_PATH", b'\nexport XDG_CONFIG_HOME="$GAMEDIR/conf"\nexport LD_LIBRARY_PATH'),
     "redirects HOME or XDG_CONFIG_HOME"),
    ("a launcher moving HOME", launcher(b"\nexport LD_LIBRARY_PATH", b'\nHOME="$GAMEDIR"\nexport LD_LIBRARY_PATH'),
     "redirects HOME or XDG_CONFIG_HOME"),
    ("a launcher running a command from the environment", launcher(b'"$GAMEDIR/korvozap.${DEVICE_ARCH}" --data',
                                                                   b'$KORVOZAP_EMULATOR "$GAMEDIR/korvozap.${DEVICE_ARCH}" --data'),
     "reads $KORVOZAP_EMULATOR from the environment"),
    ("control.txt sourced unquoted", launcher(b'source "$controlfolder/control.txt"', b"source $controlfolder/control.txt"),
     'source "$controlfolder/control.txt"'),
    ("a launcher forcing SDL's video driver", launcher(b"\nexport LD_LIBRARY_PATH", b"\nexport SDL_VIDEODRIVER=kmsdrm\nexport LD_LIBRARY_PATH"),
     "forces SDL_VIDEODRIVER"),
    ("a line before the header", launcher(b"#!/bin/bash\n", b"#!/bin/bash\nset -e\n"), "nothing may come before"),
    ("a launcher without pm_finish", launcher(b"\npm_finish", b"\n"), "does not end with pm_finish"),
    ("a launcher taking libs from elsewhere", launcher(b"libs.${DEVICE_ARCH}:", b"libs:"),
     "take its libraries from libs.${DEVICE_ARCH}"),
    # The programs and libraries.
    ("no armhf game", remove(G + "korvozap.armhf"), "the game folder has korvozap.ARCH for ['aarch64']"),
    ("the aarch64 game as the armhf one", put(G + "korvozap.armhf", lambda f: f[G + "korvozap.aarch64"]),
     "korvozap.armhf is not built for armhf"),
    ("a library needing GLIBC_2.34", put(G + "libs.aarch64/libSDL-1.2.so.0", lambda f: newer),
     "needs GLIBC_2.34, newer than GLIBC_2.30"),
    ("SDL 1.2 without its need for libdl.so.2", put(G + "libs.aarch64/libSDL-1.2.so.0", lambda f: loosened),
     "without needing libdl.so.2"),
    ("SDL 2 bundled", put(G + "libs.aarch64/libSDL2-2.0.so.0", lambda f: f[OGG]), "SDL 2 comes from the firmware"),
    ("GLES bundled", put(G + "libs.aarch64/libGLESv2.so.2", lambda f: f[OGG]), "GPU driver library"),
    ("mali bundled", put(G + "libs.aarch64/libmali.so", lambda f: f[OGG]), "GPU driver library"),
    ("libdrm bundled", put(G + "libs.aarch64/libdrm.so.2", lambda f: f[OGG]), "display library"),
    ("libudev bundled", put(G + "libs.aarch64/libudev.so.1", lambda f: f[OGG]), "udev comes from the firmware"),
    ("the C library bundled", put(G + "libs.aarch64/libc.so.6", lambda f: f[OGG]), "glibc is never bundled"),
    ("ALSA bundled", put(G + "libs.aarch64/libasound.so.2", lambda f: f[OGG]), "ALSA comes from the firmware"),
    ("no licence of a bundled library", remove(G + "licenses/LICENSE.libogg.txt"), "no licenses/LICENSE.libogg.txt"),
    ("no licence of the game", remove(G + "licenses/LICENSE.korvozap.txt"), "no licence of the game itself"),
]


def run(*args):
    r = subprocess.run([sys.executable, checker, *args], capture_output=True, text=True)
    return r.returncode, r.stdout + r.stderr


failures = 0
for args in ([good], ["--pr", pr_folder]):
    status, out = run(*args)
    if status != 0:
        print(f"FAILED: the package itself does not pass:\n{out}")
        sys.exit(1)
    print(out.strip())
with zipfile.ZipFile(good) as z:
    original = {i.filename: z.read(i.filename) for i in z.infolist() if not i.is_dir()}
with tempfile.TemporaryDirectory() as tmp:
    for what, change, expected in CASES:
        files = dict(original)
        change(files)
        path = os.path.join(tmp, "broken.zip")
        with zipfile.ZipFile(path, "w") as z:
            for n, data in files.items():
                z.writestr(zipfile.ZipInfo(n), data)
        status, out = run(path)
        if status != 1 or expected not in out:
            print(f"FAILED: {what}: status {status}, expected a message with {expected!r}, got:\n{out}")
            failures += 1
        else:
            print(f"{what}: refused")
    # A symbolic link in the zip.
    path = os.path.join(tmp, "link.zip")
    with zipfile.ZipFile(path, "w") as z:
        for n, data in original.items():
            z.writestr(n, data)
        info = zipfile.ZipInfo(G + "libs.aarch64/libSDL-1.2.so")
        info.external_attr = (0o120777 << 16)
        z.writestr(info, "libSDL-1.2.so.0")
    status, out = run(path)
    if status != 1 or "is a symbolic link" not in out:
        print(f"FAILED: a symbolic link: status {status}: {out}")
        failures += 1
    else:
        print("a symbolic link: refused")
    bad = os.path.join(tmp, "not-a-zip.zip")
    with open(bad, "w") as f:
        f.write("not a zip")
    status, out = run(bad)
    if status != 1 or "cannot read the zip" not in out:
        print(f"FAILED: a file that is no zip: status {status}: {out}")
        failures += 1
    # The pull request's folder broken.
    for what, how, expected in [
        ("a pull request without README.md", lambda d: os.remove(os.path.join(d, "README.md")),
         "no README.md beside the launcher"),
        ("a pull request with a stray file", lambda d: open(os.path.join(d, "notes.txt"), "w").close(),
         "a file the release tool does not know"),
        ("a pull request with port.json in the game folder",
         lambda d: os.rename(os.path.join(d, "port.json"), os.path.join(d, "korvozap", "port.json")),
         "no port.json beside the launcher"),
    ]:
        copy = os.path.join(tmp, "pr", "korvozap")
        shutil.rmtree(os.path.join(tmp, "pr"), ignore_errors=True)
        shutil.copytree(pr_folder, copy)
        how(copy)
        status, out = run("--pr", copy)
        if status != 1 or expected not in out:
            print(f"FAILED: {what}: status {status}, expected a message with {expected!r}, got:\n{out}")
            failures += 1
        else:
            print(f"{what}: refused")
sys.exit(1 if failures else 0)
