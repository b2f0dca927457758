#!/usr/bin/env python3
"""Checks a PortMaster package (a zip holding ports/NAME/) against PortMaster's rules.

  check_port.py [--max-glibc 2.30] ZIP

Every fault found is one line "check_port.py: ZIP: ..." on standard error, and
the status is 1; a package that keeps the rules gives status 0 and a summary.
The rules: the port's name is made of a-z 0-9 . _ and starts with a letter or
digit; ports/NAME/ holds port.json, README.md, gameinfo.xml, a screenshot
(PNG, 4:3, at least 640 x 480), one launcher "Title.sh" and the game folder
NAME/ with licenses/ (flat, one LICENSE.PART.txt for the game and each
bundled library); text files have LF line endings; port.json names NAME.zip,
its items and the attributes PortMaster reads; the launcher sources the
firmware's control.txt, calls get_controls, takes its libraries from
libs.${DEVICE_ARCH}, gives SDL the firmware's pad mapping and ends with
pm_finish; each architecture named in port.json has NAME.ARCH and libs.ARCH/
built for it; no library the firmware brings itself is bundled; and no ELF
file needs a C library newer than the limit.
"""
import json
import os
import re
import struct
import sys
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import elf_glibc  # noqa: E402

NAME_RE = re.compile(r"^[a-z0-9][a-z0-9._]*$")
ATTRS = ["title", "desc", "inst", "genres", "porter", "image", "rtr", "exp", "runtime", "reqs", "arch"]
# What each architecture's ELF files must be: machine, and for 32-bit ARM the
# hard-float calling convention.
EM_ARM, EM_AARCH64, EF_ARM_ABI_FLOAT_HARD = 40, 183, 0x400
ARCHES = {"aarch64": (EM_AARCH64, None), "armhf": (EM_ARM, EF_ARM_ABI_FLOAT_HARD)}
# Libraries every firmware brings (and that a port must never bring).
FORBIDDEN = re.compile(r"^lib(SDL2|c|m|dl|rt|pthread|stdc\+\+|gcc_s|GL|GLX|GLESv\d|EGL|gbm|drm|mali)([-._].*)?\.so")
# The licence a bundled library comes under, by the start of its file name.
LICENCE_OF = [("libSDL-1.2", "sdl12_compat"), ("libSDL_mixer", "sdl_mixer"), ("libvorbis", "libvorbis"),
              ("libogg", "libogg"), ("libpng", "libpng"), ("libz.", "zlib")]


class Checker:
    def __init__(self, path, max_glibc):
        self.path = path
        self.max_glibc = max_glibc
        self.faults = []
        self.summary = []

    def fault(self, text):
        self.faults.append(text)

    def run(self):
        try:
            z = zipfile.ZipFile(self.path)
        except (OSError, zipfile.BadZipFile) as e:
            self.fault(f"cannot read the zip: {e}")
            return
        with z:
            self.check(z)

    def check(self, z):
        names = [i.filename for i in z.infolist()]
        files = {i.filename: i for i in z.infolist() if not i.is_dir()}
        tops = {n.split("/")[1] for n in names if n.startswith("ports/") and n.count("/") >= 2}
        strays = [n for n in names if not n.startswith("ports/")]
        if strays:
            self.fault(f"files outside ports/: {', '.join(strays[:5])}")
        if len(tops) != 1:
            self.fault(f"ports/ must hold exactly one port, not {sorted(tops)}")
            return
        name = tops.pop()
        base = f"ports/{name}/"
        if not NAME_RE.match(name):
            self.fault(f"the port's name '{name}' is not made of a-z 0-9 . _ (starting with a letter or digit)")
        read = lambda rel: z.read(base + rel)  # noqa: E731
        has = lambda rel: (base + rel) in files  # noqa: E731

        for required in ("port.json", "README.md", "gameinfo.xml"):
            if not has(required):
                self.fault(f"no {required} in {base}")
        shots = [r for r in ("screenshot.png", "screenshot.jpg") if has(r)]
        if not shots:
            self.fault(f"no screenshot.png or screenshot.jpg in {base}")
        launchers = [n[len(base):] for n in files if n.startswith(base) and n.count("/") == 2 and n.endswith(".sh")]
        if len(launchers) != 1:
            self.fault(f"{base} must hold one launcher NAME.sh, not {launchers}")
        game = base + name + "/"
        if not any(n.startswith(game) for n in files):
            self.fault(f"no game folder {game}")

        # Text files: LF line endings.
        for n in files:
            if n.endswith((".sh", ".md", ".xml", ".json", ".txt", ".cfg")) and b"\r" in z.read(n):
                self.fault(f"{n} has CR line endings (LF only)")

        meta = {}
        if has("port.json"):
            try:
                meta = json.loads(read("port.json"))
            except ValueError as e:
                self.fault(f"port.json is not JSON: {e}")
        self.check_meta(meta, name, launchers)
        if launchers:
            self.check_launcher(read(launchers[0]).decode("utf-8", "replace"), launchers[0])
        if shots:
            self.check_screenshot(read(shots[0]), shots[0])
        if has("gameinfo.xml"):
            xml = read("gameinfo.xml").decode("utf-8", "replace")
            for launcher in launchers:
                if f"<path>./{launcher}</path>" not in xml:
                    self.fault(f"gameinfo.xml does not name ./{launcher}")
        arches = meta.get("attr", {}).get("arch", []) if isinstance(meta.get("attr"), dict) else []
        self.check_binaries(z, files, game, name, arches)
        self.check_licences(files, game)

    def check_meta(self, meta, name, launchers):
        if not meta:
            return
        if meta.get("name") != f"{name}.zip":
            self.fault(f"port.json: name must be '{name}.zip', not {meta.get('name')!r}")
        if not isinstance(meta.get("version"), int):
            self.fault("port.json: no version number")
        items = meta.get("items")
        want = set(launchers) | {f"{name}/"}
        if not isinstance(items, list) or set(items) != want:
            self.fault(f"port.json: items must be {sorted(want)}, not {items}")
        attr = meta.get("attr")
        if not isinstance(attr, dict):
            self.fault("port.json: no attr")
            return
        for key in ATTRS:
            if key not in attr:
                self.fault(f"port.json: attr has no {key}")
        for key in ("title", "desc", "inst"):
            if key in attr and (not isinstance(attr[key], str) or not attr[key].strip()):
                self.fault(f"port.json: attr.{key} must be a text")
        for key in ("genres", "porter", "reqs", "arch"):
            if key in attr and not isinstance(attr[key], list):
                self.fault(f"port.json: attr.{key} must be a list")
        for arch in attr.get("arch") or []:
            if arch not in ARCHES:
                self.fault(f"port.json: unknown architecture {arch!r}")
        if "min_glibc" in attr:
            v = elf_glibc.glibc_version("GLIBC_" + str(attr["min_glibc"]))
            if v is None or v > self.max_glibc:
                self.fault(f"port.json: min_glibc {attr['min_glibc']!r} above {elf_glibc.show(self.max_glibc)}")

    def check_launcher(self, text, launcher):
        if not text.startswith("#!/bin/bash\n"):
            self.fault(f"{launcher}: does not start with #!/bin/bash")
        for what, pattern in [("source the firmware's control.txt", r"^source \S*controlfolder\S*/control\.txt"),
                              ("call get_controls", r"^get_controls\b"),
                              ("set GAMEDIR", r"^GAMEDIR="),
                              ("take its libraries from libs.${DEVICE_ARCH}",
                               r"LD_LIBRARY_PATH=\"?\$GAMEDIR/libs\.\$\{DEVICE_ARCH\}"),
                              ("give SDL the firmware's pad mapping",
                               r"SDL_GAMECONTROLLERCONFIG=\"\$sdl_controllerconfig\""),
                              ("end with pm_finish", r"^pm_finish\s*\Z")]:
            if not re.search(pattern, text, re.M):
                self.fault(f"{launcher}: does not {what}")

    def check_screenshot(self, data, shot):
        if shot.endswith(".png"):
            if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
                self.fault(f"{shot} is not a PNG file")
                return
            w, h = struct.unpack(">II", data[16:24])
        else:
            w = h = 0
            i = 2
            while i + 9 < len(data):
                if data[i] != 0xFF:
                    break
                marker, length = data[i + 1], struct.unpack(">H", data[i + 2:i + 4])[0]
                if marker in (0xC0, 0xC1, 0xC2):
                    h, w = struct.unpack(">HH", data[i + 5:i + 9])
                    break
                i += 2 + length
        if w < 640 or h < 480 or w * 3 != h * 4:
            self.fault(f"{shot} is {w} x {h}: it must be 4:3 and at least 640 x 480")
        else:
            self.summary.append(f"screenshot {w} x {h}")

    def check_binaries(self, z, files, game, name, arches):
        if not arches:
            self.fault("port.json names no architecture")
        present = {n[len(game) + len(name) + 1:] for n in files
                   if n.startswith(game + name + ".") and n.count("/") == 3}
        if set(arches) != present:
            self.fault(f"port.json names the architectures {sorted(arches)}, the game folder has {name}.ARCH "
                       f"for {sorted(present)}")
        highest = None
        for n, info in files.items():
            data = z.read(n)
            if data[:4] != b"\x7fELF":
                continue
            rel = n[len(game):]
            arch = None
            if rel.startswith(name + "."):
                arch = rel[len(name) + 1:]
            elif rel.startswith("libs.") and "/" in rel:
                arch = rel[5:rel.index("/")]
                lib = rel[rel.index("/") + 1:]
                if FORBIDDEN.match(lib):
                    self.fault(f"{n}: the firmware brings {lib} itself; it must not be bundled")
            try:
                elf = elf_glibc.Elf(n, data)
            except ValueError as e:
                self.fault(str(e))
                continue
            if arch in ARCHES:
                machine, flag = ARCHES[arch]
                if elf.machine != machine or (flag and not elf.flags & flag):
                    self.fault(f"{n} is not built for {arch}")
            else:
                self.fault(f"{n}: an ELF file outside {name}.ARCH and libs.ARCH/")
            need = elf_glibc.highest(elf)
            if need and need > self.max_glibc:
                self.fault(f"{n} needs {elf_glibc.show(need)}, newer than {elf_glibc.show(self.max_glibc)}")
            if need and (highest is None or need > highest):
                highest = need
        for arch in arches:
            if not any(n.startswith(f"{game}libs.{arch}/") for n in files):
                self.fault(f"no libs.{arch}/ in {game}")
        self.summary.append(f"architectures {', '.join(sorted(present))}; highest C library needed "
                            f"{elf_glibc.show(highest)}")

    def check_licences(self, files, game):
        licences = [n[len(game) + len("licenses/"):] for n in files if n.startswith(game + "licenses/")]
        if not licences:
            self.fault(f"no licences in {game}licenses/")
            return
        for lic in licences:
            if "/" in lic or not re.match(r"^LICENSE\.[a-z0-9_]+\.txt$", lic):
                self.fault(f"licenses/{lic}: one flat LICENSE.PART.txt per part")
        parts = {lic[len("LICENSE."):-len(".txt")] for lic in licences}
        name = game.rstrip("/").rsplit("/", 1)[1]
        if name not in parts:
            self.fault(f"no licence of the game itself (licenses/LICENSE.{name}.txt)")
        for n in files:
            rel = n[len(game):]
            if not (n.startswith(game + "libs.") and "/" in rel):
                continue
            lib = rel[rel.index("/") + 1:]
            part = next((p for prefix, p in LICENCE_OF if lib.startswith(prefix)), None)
            if part is None:
                self.fault(f"{n}: a library the checker knows no licence of")
            elif part not in parts:
                self.fault(f"{n}: no licenses/LICENSE.{part}.txt")


def main(argv):
    max_glibc = (2, 30)
    if len(argv) == 3 and argv[0] == "--max-glibc":
        max_glibc = elf_glibc.parse_max(argv[1])
        argv = argv[2:]
    if len(argv) != 1:
        print("usage: check_port.py [--max-glibc 2.30] ZIP", file=sys.stderr)
        return 2
    c = Checker(argv[0], max_glibc)
    c.run()
    for f in c.faults:
        print(f"check_port.py: {argv[0]}: {f}", file=sys.stderr)
    if c.faults:
        return 1
    print(f"check_port.py: {argv[0]} keeps PortMaster's rules ({'; '.join(c.summary)})")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
