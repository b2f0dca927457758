#!/usr/bin/env python3
"""Checks a PortMaster package against the rules PortMaster applies to it.

  check_port.py [--max-glibc 2.30] ZIP     the zip PortMaster installs
  check_port.py [--max-glibc 2.30] --pr DIR
                                           the folder of a pull request to
                                           PortMaster-New (ports/NAME/)

Every fault found is one line "check_port.py: WHAT: ..." on standard error,
and the status is 1; a package that keeps the rules gives status 0 and a
summary.

The rules come from three places, named at each rule below:
- PortMaster's installer, harbourmaster's check_port
  (PortsMaster/PortMaster-GUI, PortMaster/pylibs/harbourmaster/captain.py)
  and port_info_load (.../harbourmaster/info.py), which refuse a zip;
- PortMaster-New's release tool (PortsMaster/PortMaster-New,
  tools/build_release.py), which makes the zip from the pull request's folder;
- the maintainers' checker (PortsMaster/pmcheck, pmcheck/rules.py with its
  lists in pmcheck/data.py), whose errors stop a pull request. A few of its
  warnings that a reviewer asks to fix anyway are faults here too, said so.
And this package's own: every ELF file built for its architecture and needing
at most the oldest C library of the firmwares (GLIBC_2.30), a licence for each
bundled part, a launcher that takes its libraries and pad mapping from
PortMaster.
"""
import json
import os
import re
import stat
import struct
import sys
import xml.etree.ElementTree as ET
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import elf_glibc  # noqa: E402

# pmcheck/data.py GENRES (harbourmaster config.py HM_GENRES).
GENRES = {"action", "adventure", "arcade", "casino/card", "fps", "platformer", "puzzle", "racing", "rhythm", "rpg",
          "simulation", "sports", "strategy", "visual novel", "other"}
# pmcheck/data.py PORT_JSON_ATTRS; harbourmaster info.py PORT_INFO_ATTR_ATTRS
# (version 4) are among them.
PORT_JSON_ATTRS = {"title", "porter", "desc", "desc_md", "inst", "inst_md", "genres", "image", "rtr", "exp", "runtime",
                   "store", "availability", "reqs", "arch", "min_glibc"}
V4_ATTRS = {"title", "desc", "inst", "genres", "porter", "image", "rtr", "exp", "runtime", "min_glibc", "reqs", "arch"}
# pmcheck/data.py ARCHES and ELF_MACHINE_ARCH: the architectures port.json may
# name, and the ELF machine of each (for 32-bit ARM also hard float).
ARCHES = {"aarch64", "armhf", "x86_64", "x86"}
EM_ARM, EM_AARCH64, EM_386, EM_X86_64, EF_ARM_ABI_FLOAT_HARD = 40, 183, 3, 62, 0x400
MACHINE = {"aarch64": (EM_AARCH64, None), "armhf": (EM_ARM, EF_ARM_ABI_FLOAT_HARD), "x86_64": (EM_X86_64, None),
           "x86": (EM_386, None)}
# pmcheck/data.py BANNED_LIBS and GL_LIBS: libraries the firmware brings in
# its own build, which a port must never bundle.
BANNED_LIBS = [
    (re.compile(r"^libSDL2(-2\.0)?\.so"), "SDL 2 comes from the firmware"),
    (re.compile(r"^libGLESv1_CM\.so|^libGLESv2\.so|^libmali|^lib(GL|EGL)\.so"), "GPU driver library, always the firmware's"),
    (re.compile(r"^libdrm\.so|^libgbm\.so"), "display library, always the firmware's"),
    (re.compile(r"^libwayland-(client|egl|cursor|server)\.so"), "compositor library, always the firmware's"),
    (re.compile(r"^libc\.so|^ld-linux|^libm\.so|^libpthread\.so|^libdl\.so|^librt\.so"), "glibc is never bundled"),
    (re.compile(r"^libasound\.so"), "ALSA comes from the firmware"),
    (re.compile(r"^libudev\.so"), "udev comes from the firmware"),
]
# pmcheck/data.py PM_ENV and PM_ENV_PREFIX: what PortMaster's control.txt and
# the system set; a launcher reading any other variable from the environment
# has a knob outside PortMaster (pmcheck/rules.py sh.env-knobs).
PM_ENV = set("""ANALOGSTICKS ANALOG_STICKS ANALOG_TRIGGERS ASPECT_X ASPECT_Y CFW_GLIBC CFW_NAME CFW_VERSION CONTROL_DIR
CUR_TTY DEVICE DEVICE_ARCH DEVICE_CAPABILITIES DEVICE_CPU DEVICE_HAS_AARCH64 DEVICE_HAS_ARMHF DEVICE_HAS_RUMBLE
DEVICE_HAS_SWAP DEVICE_HAS_X86 DEVICE_HAS_X86_64 DEVICE_HAS_ZRAM DEVICE_INFO_VERSION DEVICE_KERNEL_VERSION DEVICE_NAME
DEVICE_RAM DEVICE_RAM_MB DEVICE_REFRESH_RATE DEVICE_TOUCH DISPLAY_HEIGHT DISPLAY_ORIENTATION DISPLAY_WIDTH ESUDO
ESUDOKILL ESUDOKILL2 GPTOKEYB GPTOKEYB2 GPU_DRIVER GPU_DRIVER_VERSION HAS_DESKTOP_GL HAS_DRI_DRIVERS HOTKEY LOWRES
PM_CAN_MOUNT PM_FUNCS_VERSION PM_PORTNAME PM_RESOURCE_DIR PM_SCRIPTNAME PM_VERSION PORT_32BIT TASKSET
HOME PATH LD_LIBRARY_PATH LD_PRELOAD USER PWD OLDPWD TERM SHELL LANG DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
BASH_SOURCE BASH_VERSION EUID UID HOSTNAME TMPDIR SWAYSOCK I3SOCK""".split())
PM_ENV_PREFIX = ("SDL_", "LIBGL_", "XDG_", "MESA_", "MONO_", "DOTNET_", "PULSE_", "PIPEWIRE_", "ALSA_", "LC_", "QT_",
                 "GALLIUM_", "BOX64_", "BOX86_", "GMLOADER_", "PATCHER_", "WESTON", "WRAPPED_")
# pmcheck/data.py IMAGE_MAX_BYTES and GIT_FILE_LIMIT.
IMAGE_MAX_BYTES = 100 * 1024
FILE_MAX_BYTES = 100 * 1024 * 1024
# The licence a bundled library comes under, by the start of its file name
# (pmcheck/rules.py licences asks for one naming each bundled library).
LICENCE_OF = [("libSDL-1.2", "sdl12_compat"), ("libSDL_mixer", "sdl_mixer"), ("libvorbis", "libvorbis"),
              ("libogg", "libogg"), ("libpng", "libpng"), ("libz.", "zlib")]
# dlopen and its kin: libdl's before the C library 2.34, the C library's after.
DL_FAMILY = elf_glibc.DL_FAMILY


def name_cleaner(text):
    """PortMaster-New tools/libs/util.py name_cleaner (also pmcheck/rules.py)."""
    temp = re.sub(r"[^a-zA-Z0-9 _\-\.]+", "", text.strip().lower())
    return re.sub(r"[ \.]+", ".", temp)


def version_tuple(v):
    return tuple(int(x) for x in re.findall(r"\d+", v or ""))


class Checker:
    def __init__(self, what, max_glibc):
        self.what = what
        self.max_glibc = max_glibc
        self.faults = []
        self.summary = []

    def fault(self, text):
        self.faults.append(text)

    # ---- the zip ------------------------------------------------------------------
    def check_zip(self, path):
        try:
            z = zipfile.ZipFile(path)
        except (OSError, zipfile.BadZipFile) as e:
            # captain.py check_port: "This is not a valid zip file."
            self.fault(f"cannot read the zip: {e}")
            return
        with z:
            infos = z.infolist()
            files = {}
            for i in infos:
                n = i.filename
                # captain.py check_port: a name starting with / or ../, or
                # holding /../, is an "illegal file" and the installation stops.
                if n.startswith("/") or n.startswith("../") or "/../" in n or n == "..":
                    self.fault(f"illegal file {n!r}: an absolute path or one with '..' (the installer refuses it)")
                    continue
                # pmcheck/rules.py structure.symlink: links break on FAT and exFAT.
                if stat.S_ISLNK(i.external_attr >> 16):
                    self.fault(f"{n} is a symbolic link: links break on FAT and exFAT cards")
                    continue
                if not i.is_dir():
                    files[n] = z.read(n)
        self.check_installer(files)
        # The release tool's layout (tools/build_release.py build_port_zip):
        # the port's files moved into the game folder, README.md as NAME.md.
        game = self.gamedir
        if game is None:
            return
        meta = {"port.json": f"{game}/port.json", "gameinfo.xml": f"{game}/gameinfo.xml",
                "screenshot.png": f"{game}/screenshot.png", "README.md": f"{game}/{game}.md"}
        for rule, where in meta.items():
            if where not in files:
                # pmcheck/rules.py required_files (files.missing); build_release.py
                # build_port_zip puts them in the game folder.
                self.fault(f"no {where} (the release tool's place of {rule})")
        self.check_port(files, game, {k: files.get(v) for k, v in meta.items()})

    # captain.py check_port: scripts at the top, folders at the top, a port.json
    # that port_info_load takes.
    def check_installer(self, files):
        self.gamedir = None
        scripts, dirs, tops = [], [], []
        for n in files:
            if "/" in n:
                top = n.split("/")[0]
                if top not in dirs:
                    dirs.append(top)
                if n.lower().endswith(".sh"):
                    # captain.py warns "this can cause issues"; pmcheck/rules.py
                    # structure.script-in-gamedir is an error.
                    self.fault(f"{n}: a script inside the game folder (the launcher goes beside it, at the top)")
            elif n.lower().endswith(".sh"):
                scripts.append(n)
            else:
                tops.append(n)
        if not dirs:
            self.fault("the port has no directory (the installer refuses it)")
        if not scripts:
            self.fault("the port has no launch script at the top (the installer refuses it)")
        if tops:
            # captain.py warns; pmcheck/rules.py structure.top-level warns; the
            # release tool never puts them there.
            self.fault(f"at the top only the launcher and the game folder, not {', '.join(sorted(tops))}")
        if len(dirs) > 1:
            # pmcheck/rules.py structure.top-level.
            self.fault(f"more than one folder at the top: {', '.join(sorted(dirs))}")
        if len(scripts) > 1:
            self.fault(f"more than one launcher at the top: {', '.join(sorted(scripts))}")
        if dirs:
            self.gamedir = sorted(dirs)[0]
        self.scripts = scripts

    # ---- the pull request's folder -------------------------------------------------
    def check_pr(self, folder):
        folder = folder.rstrip("/")
        if not os.path.isdir(folder):
            self.fault(f"no folder {folder}")
            return
        entries = sorted(os.listdir(folder))
        dirs = [e for e in entries if os.path.isdir(os.path.join(folder, e))]
        port_name = os.path.basename(folder)
        # build_release.py load_port: the folder's name is clean, and the game
        # folder has the same name.
        if port_name != name_cleaner(port_name):
            self.fault(f"the port's folder {port_name!r} is not a clean name ({name_cleaner(port_name)!r})")
        if port_name not in dirs:
            self.fault(f"no game folder {port_name}/ in {folder} (the release tool wants it named as the port)")
        files = {}
        for base, subdirs, names in os.walk(folder):
            for n in names + [d for d in subdirs if os.path.islink(os.path.join(base, d))]:
                full = os.path.join(base, n)
                rel = os.path.relpath(full, folder)
                if os.path.islink(full):
                    self.fault(f"{rel} is a symbolic link: links break on FAT and exFAT cards")
                    continue
                with open(full, "rb") as f:
                    files[rel] = f.read()
                if rel.count("/") == 0 and not rel.lower().endswith(".sh") and rel not in (
                        "port.json", "README.md", "gameinfo.xml", "screenshot.png", "screenshot.jpg", "cover.png"):
                    # build_release.py file_type: an unknown file is left out.
                    self.fault(f"{rel}: a file the release tool does not know (left out of the zip)")
        for want in ("port.json", "README.md", "gameinfo.xml", "screenshot.png"):
            if want not in files:
                # pmcheck/rules.py structure.pr-layout and required_files.
                self.fault(f"no {want} beside the launcher ({folder})")
        zip_files = {n: d for n, d in files.items() if "/" in n or n.lower().endswith(".sh")}
        self.check_installer(zip_files)
        if self.gamedir is None:
            return
        self.check_port(zip_files, self.gamedir, {k: files.get(k) for k in
                                                  ("port.json", "gameinfo.xml", "screenshot.png", "README.md")})

    # ---- both --------------------------------------------------------------------
    def check_port(self, files, game, meta):
        # pmcheck/rules.py structure.gamedir-name.
        if game != name_cleaner(game):
            self.fault(f"the game folder {game!r} is not a clean name ({name_cleaner(game)!r})")
        # pmcheck/rules.py sh.crlf (and the README and metadata likewise).
        for n, data in files.items():
            if n.endswith((".sh", ".md", ".xml", ".json", ".txt", ".cfg", ".gptk")) and b"\r" in data:
                self.fault(f"{n} has CR line endings (LF only)")
            # pmcheck/rules.py structure.file-too-big.
            if len(data) > FILE_MAX_BYTES:
                self.fault(f"{n} is larger than 100 MB (GitHub refuses it)")
        for m in ("gameinfo.xml", "port.json", "README.md"):
            if meta.get(m) is not None and b"\r" in meta[m]:
                self.fault(f"{m} has CR line endings (LF only)")
        # pmcheck/rules.py required_files: licenses/ in the game folder, not empty.
        if not any(n.startswith(f"{game}/licenses/") for n in files):
            self.fault(f"no licenses/ folder in {game}/, or it is empty")
        pj = self.check_port_json(meta.get("port.json"), game, files)
        if meta.get("gameinfo.xml") is not None:
            self.check_gameinfo(meta["gameinfo.xml"], game, meta)
        if meta.get("screenshot.png") is not None:
            self.check_screenshot(meta["screenshot.png"])
        if meta.get("README.md") is not None:
            self.check_readme(meta["README.md"].decode("utf-8", "replace"))
        for s in self.scripts:
            self.check_launcher(files[s].decode("utf-8", "replace"), s, game)
        arches = pj.get("attr", {}).get("arch", []) if isinstance(pj.get("attr"), dict) else []
        self.check_binaries(files, game, arches if isinstance(arches, list) else [], pj)
        self.check_licences(files, game)

    def check_port_json(self, data, game, files):
        if data is None:
            return {}
        try:
            pj = json.loads(data)
        except ValueError as e:
            # info.py port_info_load: the installer cannot load it.
            self.fault(f"port.json is not JSON: {e}")
            return {}
        if not isinstance(pj, dict):
            self.fault("port.json is not a JSON object")
            return {}
        # info.py port_info_load refuses a newer version; pmcheck/rules.py
        # port.json.version wants the current one, 4.
        if pj.get("version") != 4:
            self.fault(f"port.json: version must be 4, not {pj.get('version')!r}")
        # pmcheck/rules.py port.json.name; build_release.py load_port.
        if pj.get("name") != f"{game}.zip":
            self.fault(f"port.json: name must be '{game}.zip', not {pj.get('name')!r}")
        # pmcheck/rules.py port.json.items: the launchers and the game folder.
        items = pj.get("items")
        want = set(self.scripts) | {game}
        if not isinstance(items, list) or {str(i).rstrip("/") for i in items} != want:
            self.fault(f"port.json: items must be {sorted(self.scripts) + [game + '/']}, not {items}")
        # info.py port_info_load drops items that are absolute or hold '..'.
        for i in items if isinstance(items, list) else []:
            if str(i).startswith(("/", "../")) or "/../" in str(i):
                self.fault(f"port.json: the item {i!r} is an absolute path or holds '..'")
        attr = pj.get("attr")
        if not isinstance(attr, dict):
            self.fault("port.json: no attr")
            return pj
        for key in sorted(V4_ATTRS - set(attr)):
            self.fault(f"port.json: attr has no {key} (port.json version 4)")
        for key in sorted(set(attr) - PORT_JSON_ATTRS):
            # pmcheck/rules.py port.json.unknown-attr (a warning).
            self.fault(f"port.json: unknown attr {key!r}")
        # pmcheck/rules.py port.json.title, .desc, .inst.
        for key in ("title", "desc", "inst"):
            v = attr.get(key)
            if not isinstance(v, str) or not v.strip():
                self.fault(f"port.json: attr.{key} is empty")
            elif key != "title" and ("\\n" in v or re.search(r"\*\*|^#|\]\(", v, re.M)):
                self.fault(f"port.json: attr.{key} is shown as plain text: no markdown (use {key}_md)")
        # pmcheck/rules.py port.json.porter: a list of people or handles, one
        # each; a group ("the developers", "X and Y") is not a porter.
        porters = attr.get("porter")
        if not isinstance(porters, list) or not porters:
            self.fault("port.json: porter must be a list naming the porters")
        else:
            for who in porters:
                if not isinstance(who, str) or not who.strip():
                    self.fault(f"port.json: porter entry {who!r} is empty")
                elif re.search(r",|&|\band\b|/", who) or re.search(r"\b(developers|team|authors|contributors)\b", who, re.I):
                    self.fault(f"port.json: porter entry {who!r} is not a person's name or handle (one entry each)")
        # pmcheck/rules.py port.json.genres.
        genres = attr.get("genres")
        if not isinstance(genres, list) or not genres:
            self.fault("port.json: genres is empty")
        else:
            for g in genres:
                if g not in GENRES:
                    self.fault(f"port.json: unknown genre {g!r}")
        # pmcheck/rules.py port.json.arch; pmcheck/data.py ARCHES.
        arch = attr.get("arch")
        if not isinstance(arch, list):
            self.fault("port.json: attr.arch must be a list")
        else:
            for a in arch:
                if a not in ARCHES:
                    self.fault(f"port.json: invalid arch {a!r} (one of {', '.join(sorted(ARCHES))})")
        # pmcheck/rules.py port.json.min_glibc (checked against the files in
        # check_binaries); PortMaster-GUI's port_info_load keeps only a version
        # made of numbers and dots, compared with the firmware's C library.
        mg = attr.get("min_glibc")
        if mg is not None and not isinstance(mg, str):
            self.fault(f"port.json: min_glibc must be a text such as \"2.30\", not {mg!r}")
        elif mg and not re.fullmatch(r"\d+(\.\d+)*", mg.strip()):
            self.fault(f"port.json: min_glibc {mg!r} is not a version such as 2.30")
        elif mg and version_tuple(mg) > self.max_glibc:
            self.fault(f"port.json: min_glibc {mg} is above {elf_glibc.show(self.max_glibc)}, the oldest firmwares' "
                       "C library")
        return pj

    # pmcheck/rules.py gameinfo.
    def check_gameinfo(self, data, game, meta):
        try:
            root = ET.fromstring(data)
        except ET.ParseError as e:
            self.fault(f"gameinfo.xml is not well-formed: {e}")
            return
        g = root.find("game") if root.tag == "gameList" else None
        if g is None:
            self.fault("gameinfo.xml: expected <gameList><game>...</game></gameList>")
            return
        get = lambda t: (g.findtext(t) or "").strip()  # noqa: E731
        # gameinfo.path.
        if get("path") not in {f"./{s}" for s in self.scripts}:
            self.fault(f"gameinfo.xml: <path> {get('path')!r} does not name the launcher ./{self.scripts}")
        # gameinfo.field warns of these; a reviewer asks for them.
        for t in ("name", "desc", "developer", "genre"):
            if not get(t):
                self.fault(f"gameinfo.xml: <{t}> is missing or empty")
        # gameinfo.releasedate: YYYYMMDDT000000 (the wish: present too).
        if not re.fullmatch(r"\d{8}T\d{6}", get("releasedate")):
            self.fault(f"gameinfo.xml: <releasedate> {get('releasedate')!r} must be YYYYMMDDT000000")
        # gameinfo.image: ./GAME/screenshot.png, which must be there.
        want = f"./{game}/screenshot.png"
        if not get("image"):
            self.fault(f"gameinfo.xml: <image> is missing (<image>{want}</image>)")
        elif get("image") != want:
            self.fault(f"gameinfo.xml: <image> {get('image')!r} must be {want!r}")
        elif meta.get("screenshot.png") is None:
            self.fault("gameinfo.xml: <image> names a screenshot the package does not have")

    # pmcheck/rules.py images: exactly 640 x 480 (an error), at most 100 KB
    # (a warning there, asked for by reviewers).
    def check_screenshot(self, data):
        if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
            self.fault("screenshot.png is not a PNG file")
            return
        w, h = struct.unpack(">II", data[16:24])
        if (w, h) != (640, 480):
            self.fault(f"screenshot.png is {w}x{h}, must be 640x480")
        if len(data) > IMAGE_MAX_BYTES:
            self.fault(f"screenshot.png is {len(data) // 1024} KB (limit 100 KB)")
        self.summary.append(f"screenshot {w} x {h}, {len(data) // 1024} KB")

    # pmcheck/rules.py readme: ## Notes and ## Controls; ## Compile for a port
    # that builds its own program, with the address of the source.
    def check_readme(self, text):
        heads = {}
        current = None
        for line in text.splitlines():
            m = re.match(r"^#{1,3}\s*(.+?)\s*#*$", line)
            if m:
                current = m.group(1).strip().lower()
                heads[current] = ""
            elif current is not None:
                heads[current] += line + "\n"
        for h in ("notes", "controls", "compile"):
            if not any(x.startswith(h) for x in heads):
                self.fault(f"README has no '## {h.title()}' section")
        compile_text = "".join(v for k, v in heads.items() if k.startswith("compile"))
        if compile_text and not re.search(r"https?://\S+", compile_text):
            self.fault("README: the Compile section does not give the source's address")

    # pmcheck/rules.py launch_script.
    def check_launcher(self, text, name, game):
        lines = text.splitlines()
        if not lines or lines[0] != "#!/bin/bash":
            self.fault(f"{name}: the first line must be #!/bin/bash (sh.shebang)")
        # sh.boilerplate: the PortMaster header first.
        first = next((ln.strip() for ln in lines[1:] if ln.strip() and not ln.strip().startswith("# PORTMASTER:")), "")
        if not first.startswith("XDG_DATA_HOME="):
            self.fault(f"{name}: nothing may come before the PortMaster header (XDG_DATA_HOME=... and the "
                       "controlfolder block)")
        code = [(n, ln) for n, ln in enumerate(lines, 1) if not ln.strip().startswith("#")]
        body = "\n".join(ln for _, ln in code)
        for need, what in [
            (r'controlfolder="/opt/system/Tools/PortMaster"', "have the standard controlfolder block (sh.controlfolder)"),
            # Quoted, as the template has it: a control folder with a space
            # in its path must still be found.
            (r'^source "\$controlfolder/control\.txt"$', 'source "$controlfolder/control.txt" (sh.control)'),
            (r'^\[ -f "\$\{controlfolder\}/mod_\$\{CFW_NAME\}\.txt" \] && source "\$\{controlfolder\}/mod_\$\{CFW_NAME\}\.txt"$',
             "source the firmware's mod_${CFW_NAME}.txt, quoted (sh.mod)"),
            (r"^\s*get_controls\b", "call get_controls (sh.get_controls)"),
            (r'^GAMEDIR="/\$directory/ports/' + re.escape(game) + '"$', f'set GAMEDIR="/$directory/ports/{game}"'),
            # sh.no-gptokeyb: the hotkey exit every port gets.
            (r'^\$GPTOKEYB2? "[^"]+"( -c "[^"]+")? &$', 'start gptokeyb for the game ($GPTOKEYB "NAME" &)'),
            # This package's own: its libraries and the firmware's pad mapping.
            (r'^export LD_LIBRARY_PATH="\$GAMEDIR/libs\.\$\{DEVICE_ARCH\}:\$LD_LIBRARY_PATH"$',
             "take its libraries from libs.${DEVICE_ARCH}"),
            (r'^export SDL_GAMECONTROLLERCONFIG="\$sdl_controllerconfig"$', "give SDL the firmware's pad mapping"),
        ]:
            if not re.search(need, body, re.M):
                self.fault(f"{name}: does not {what}")
        # sh.pm_finish: last.
        if not re.search(r"^pm_finish\s*\Z", text.rstrip() + "\n", re.M) or not text.rstrip().endswith("pm_finish"):
            self.fault(f"{name}: does not end with pm_finish (sh.pm_finish)")
        for n, line in code:
            # sh.home: never HOME or XDG_CONFIG_HOME (PulseAudio and the
            # firmware keep their state there).
            if re.search(r"(^|\s|export\s+)HOME=|(^|\s|export\s+)XDG_CONFIG_HOME=", line):
                self.fault(f"{name}:{n}: redirects HOME or XDG_CONFIG_HOME (use bind_directories)")
            # sh.sdl-driver.
            if re.search(r"\bSDL_(VIDEO|AUDIO)DRIVER=", line):
                self.fault(f"{name}:{n}: forces SDL_VIDEODRIVER or SDL_AUDIODRIVER (the firmware chooses)")
            # sh.ld_preload.
            if re.search(r"^\s*export\s+LD_PRELOAD=", line):
                self.fault(f"{name}:{n}: exports LD_PRELOAD (it leaks into gptokeyb)")
            # sh.env-knobs (pmcheck/data.py PM_ENV): nothing taken from the
            # environment but what PortMaster and the system set, so nothing
            # there can run a command through the launcher.
        assigned = set(re.findall(r"(?:^|[\s;])(?:export\s+)?([A-Za-z_][A-Za-z0-9_]*)=", body, re.M))
        for n, line in code:
            for var in re.findall(r"\$\{?([A-Z_][A-Z0-9_]*)", line):
                if var not in PM_ENV and not var.startswith(PM_ENV_PREFIX) and var not in assigned:
                    self.fault(f"{name}:{n}: reads ${var} from the environment, which PortMaster does not set")

    def check_binaries(self, files, game, arches, pj):
        prefix = f"{game}/"
        present = {n[len(prefix) + len(game) + 1:] for n, data in files.items()
                   if n.startswith(f"{prefix}{game}.") and n.count("/") == 1 and data[:4] == b"\x7fELF"}
        if not arches:
            self.fault("port.json names no architecture")
        if set(arches) != present:
            self.fault(f"port.json names the architectures {sorted(arches)}, the game folder has {game}.ARCH for "
                       f"{sorted(present)}")
        highest = None
        found_arches = set()
        for n, data in sorted(files.items()):
            if data[:4] != b"\x7fELF":
                continue
            rel = n[len(prefix):] if n.startswith(prefix) else n
            arch = None
            lib = None
            if rel.startswith(game + ".") and "/" not in rel:
                arch = rel[len(game) + 1:]
            elif rel.startswith("libs.") and rel.count("/") == 1:
                arch, lib = rel[5:].split("/")
                for rx, why in BANNED_LIBS:
                    if rx.match(lib):
                        # pmcheck/rules.py libs.banned.
                        self.fault(f"{n} must not be bundled: {why}")
            try:
                elf = elf_glibc.Elf(n, data)
            except ValueError as e:
                self.fault(str(e))
                continue
            if arch in MACHINE:
                machine, flag = MACHINE[arch]
                if elf.machine != machine or (flag and not elf.flags & flag):
                    self.fault(f"{n} is not built for {arch}")
                else:
                    found_arches.add(arch)
            else:
                self.fault(f"{n}: an ELF file outside {game}.ARCH and libs.ARCH/")
            need = elf_glibc.highest(elf)
            if need and need > self.max_glibc:
                self.fault(f"{n} needs {elf_glibc.show(need)}, newer than {elf_glibc.show(self.max_glibc)}")
            if need and (highest is None or need > highest):
                highest = need
            # A library must load whatever the program links: dlopen and its
            # kin asked for by name alone are found before the C library 2.34
            # only in libdl.so.2, so the library must need it itself.
            if lib is not None:
                dl = sorted(set(elf.unversioned_needs()) & DL_FAMILY)
                if dl and "libdl.so.2" not in elf.needed():
                    self.fault(f"{n} asks for {', '.join(dl)} without needing libdl.so.2: it loads only in a "
                               "program that links libdl")
        # pmcheck/rules.py port.json.arch: binaries for an architecture not listed.
        for a in sorted(found_arches - set(arches)):
            self.fault(f"the package has {a} programs, but port.json's arch does not list {a}")
        for a in arches:
            if not any(n.startswith(f"{prefix}libs.{a}/") for n in files):
                self.fault(f"no libs.{a}/ in {prefix}")
        # pmcheck/rules.py port.json.min_glibc: at least what the files need.
        attr = pj.get("attr") if isinstance(pj.get("attr"), dict) else {}
        mg = attr.get("min_glibc")
        if highest and isinstance(mg, str) and re.fullmatch(r"\d+(\.\d+)*", mg.strip() or "x"):
            if version_tuple(mg) < highest:
                self.fault(f"port.json: min_glibc is {mg} but a file needs {elf_glibc.show(highest)}")
        elif highest and not mg:
            self.fault(f"port.json: min_glibc is empty but a file needs {elf_glibc.show(highest)}")
        self.summary.append(f"architectures {', '.join(sorted(present))}; highest C library needed "
                            f"{elf_glibc.show(highest)}")

    def check_licences(self, files, game):
        lic_dir = f"{game}/licenses/"
        licences = [n[len(lic_dir):] for n in files if n.startswith(lic_dir)]
        for lic in licences:
            if "/" in lic or not re.match(r"^LICENSE\.[a-z0-9_]+\.txt$", lic):
                self.fault(f"licenses/{lic}: one flat LICENSE.PART.txt per part")
        parts = {lic[len("LICENSE."):-len(".txt")] for lic in licences}
        # pmcheck/rules.py licences.game: the game's own licence.
        if licences and game not in parts:
            self.fault(f"no licence of the game itself (licenses/LICENSE.{game}.txt)")
        for n in files:
            rel = n[len(game) + 1:]
            if not (n.startswith(f"{game}/libs.") and rel.count("/") == 1):
                continue
            lib = rel.split("/")[1]
            part = next((p for prefix, p in LICENCE_OF if lib.startswith(prefix)), None)
            # pmcheck/rules.py licences.component.
            if part is None:
                self.fault(f"{n}: a library the checker knows no licence of")
            elif part not in parts:
                self.fault(f"{n}: no licenses/LICENSE.{part}.txt")


def main(argv):
    max_glibc = (2, 30)
    if len(argv) >= 2 and argv[0] == "--max-glibc":
        max_glibc = elf_glibc.parse_max(argv[1])
        argv = argv[2:]
    pr = len(argv) == 2 and argv[0] == "--pr"
    if not pr and len(argv) != 1:
        print("usage: check_port.py [--max-glibc 2.30] ZIP | [--max-glibc 2.30] --pr FOLDER", file=sys.stderr)
        return 2
    what = argv[-1]
    c = Checker(what, max_glibc)
    if pr:
        c.check_pr(what)
    else:
        c.check_zip(what)
    for f in c.faults:
        print(f"check_port.py: {what}: {f}", file=sys.stderr)
    if c.faults:
        return 1
    print(f"check_port.py: {what} keeps PortMaster's rules ({'; '.join(c.summary)})")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
