#!/usr/bin/env python3
"""The package's checker against the package and against copies of it broken
one way each: the package must pass, and each broken copy must fail with its
own message.

  check_test.py CHECKER ZIP NEWER_LIB

NEWER_LIB is an aarch64 library that needs a C library newer than 2.30
(bookworm's sdl12-compat as Debian ships it).
"""
import io
import os
import struct
import subprocess
import sys
import tempfile
import zipfile
import zlib

checker, good, newer_lib = sys.argv[1:4]
P = "ports/korvozap/"
G = P + "korvozap/"


def png(w, h):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = b"".join(b"\0" + b"\0" * (3 * w) for _ in range(h))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def text_edit(name, old, new):
    def edit(files):
        assert old in files[name], f"{old!r} not in {name}"
        files[name] = files[name].replace(old, new)
    return edit


def remove(name):
    def edit(files):
        del files[name]
    return edit


def put(name, data_of):
    def edit(files):
        files[name] = data_of(files)
    return edit


def rename_port(files):
    for n in list(files):
        files[n.replace("ports/korvozap/", "ports/KorvoZap/", 1)] = files.pop(n)


with open(newer_lib, "rb") as f:
    newer = f.read()

CASES = [
    ("a launcher with CRLF line endings", text_edit(P + "Korvo Zap.sh", b"\n", b"\r\n"), "CR line endings"),
    ("a launcher without pm_finish", text_edit(P + "Korvo Zap.sh", b"\npm_finish", b"\n"), "end with pm_finish"),
    ("a launcher taking libs from elsewhere", text_edit(P + "Korvo Zap.sh", b"libs.${DEVICE_ARCH}", b"libs"),
     "libs.${DEVICE_ARCH}"),
    ("port.json without attr.inst", text_edit(P + "port.json", b'"inst":', b'"instructions":'), "attr has no inst"),
    ("port.json with another zip name", text_edit(P + "port.json", b'"korvozap.zip"', b'"korvo.zip"'),
     "name must be 'korvozap.zip'"),
    ("no gameinfo.xml", remove(P + "gameinfo.xml"), "no gameinfo.xml"),
    ("a 320 x 240 screenshot", put(P + "screenshot.png", lambda f: png(320, 240)), "it must be 4:3"),
    ("a 16:9 screenshot", put(P + "screenshot.png", lambda f: png(1280, 720)), "it must be 4:3"),
    ("no armhf game", remove(G + "korvozap.armhf"), "the game folder has korvozap.ARCH for ['aarch64']"),
    ("the aarch64 game as the armhf one", put(G + "korvozap.armhf", lambda f: f[G + "korvozap.aarch64"]),
     "korvozap.armhf is not built for armhf"),
    ("a library needing GLIBC_2.34", put(G + "libs.aarch64/libSDL-1.2.so.0", lambda f: newer),
     "needs GLIBC_2.34, newer than GLIBC_2.30"),
    ("SDL 2 bundled", put(G + "libs.aarch64/libSDL2-2.0.so.0", lambda f: f[G + "libs.aarch64/libogg.so.0"]),
     "must not be bundled"),
    ("no licence of a bundled library", remove(G + "licenses/LICENSE.libogg.txt"), "no licenses/LICENSE.libogg.txt"),
    ("no licence of the game", remove(G + "licenses/LICENSE.korvozap.txt"), "no licence of the game itself"),
    ("a port name with capitals", rename_port, "is not made of a-z 0-9"),
]


def run(path):
    r = subprocess.run([sys.executable, checker, path], capture_output=True, text=True)
    return r.returncode, r.stdout + r.stderr


failures = 0
status, out = run(good)
if status != 0:
    print(f"FAILED: the package itself does not pass:\n{out}")
    sys.exit(1)
print(out.strip())
with zipfile.ZipFile(good) as z:
    original = {i.filename: z.read(i.filename) for i in z.infolist() if not i.is_dir()}
with tempfile.TemporaryDirectory() as tmp:
    for what, edit, expected in CASES:
        files = dict(original)
        edit(files)
        path = os.path.join(tmp, "broken.zip")
        with zipfile.ZipFile(path, "w") as z:
            for n, data in files.items():
                z.writestr(n, data)
        status, out = run(path)
        if status != 1 or expected not in out:
            print(f"FAILED: {what}: status {status}, expected a message with {expected!r}, got:\n{out}")
            failures += 1
        else:
            print(f"{what}: refused")
    bad = os.path.join(tmp, "not-a-zip.zip")
    with open(bad, "w") as f:
        f.write("not a zip")
    status, out = run(bad)
    if status != 1 or "cannot read the zip" not in out:
        print(f"FAILED: a file that is no zip: status {status}: {out}")
        failures += 1
sys.exit(1 if failures else 0)
