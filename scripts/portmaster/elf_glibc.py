#!/usr/bin/env python3
"""The C library versions an ELF file needs, and one loosening of them.

  elf_glibc.py needs FILE...        prints "FILE HIGHEST" for each file: the
                                    highest GLIBC_x.y it needs ("none" if none)
  elf_glibc.py check MAX FILE...    the same; fails naming every file that
                                    needs a version above MAX (e.g. 2.30)
  elf_glibc.py loosen MAX FILE      rewrites FILE so that it loads on a C
                                    library no newer than MAX, if only dlopen
                                    and its kin need more

C libraries from 2.34 on define dlopen, dlsym, dlclose and dlerror in
libc.so.6 with the version GLIBC_2.34; before, libdl.so.2 defined them. A
library built against 2.34 or later whose only newer needs are these is made
to ask for them by name alone (the form every library without versions uses),
and the need for the newer version is taken out: the dynamic linker then
binds them to the definition already loaded, libdl's on an older system (the
program links libdl) and libc's on a newer one.
"""
import struct
import sys

SHT_DYNSYM = 11
SHT_DYNAMIC = 6
DT_NEEDED = 1
SHT_GNU_VERNEED = 0x6FFFFFFE
SHT_GNU_VERSYM = 0x6FFFFFFF
DL_FAMILY = {"dlopen", "dlsym", "dlclose", "dlerror", "dladdr", "dlinfo", "dlmopen", "dlvsym"}


class Elf:
    def __init__(self, path, data=None):
        self.path = path
        if data is None:
            with open(path, "rb") as f:
                data = f.read()
        self.data = bytearray(data)
        d = self.data
        if d[:4] != b"\x7fELF":
            raise ValueError(f"{path}: not an ELF file")
        if d[5] != 1:
            raise ValueError(f"{path}: not a little-endian ELF file")
        self.is64 = d[4] == 2
        self.machine, = struct.unpack_from("<H", d, 0x12)
        self.flags, = struct.unpack_from("<I", d, 0x30 if self.is64 else 0x24)
        if self.is64:
            shoff, = struct.unpack_from("<Q", d, 0x28)
            shentsize, shnum = struct.unpack_from("<HH", d, 0x3A)
        else:
            shoff, = struct.unpack_from("<I", d, 0x20)
            shentsize, shnum = struct.unpack_from("<HH", d, 0x2E)
        self.sections = []
        for i in range(shnum):
            o = shoff + i * shentsize
            if self.is64:
                name, typ, flags, addr, off, size, link, info, align, entsize = struct.unpack_from("<IIQQQQIIQQ", d, o)
            else:
                name, typ, flags, addr, off, size, link, info, align, entsize = struct.unpack_from("<IIIIIIIIII", d, o)
            self.sections.append(dict(type=typ, offset=off, size=size, link=link, entsize=entsize))

    def section(self, typ):
        for s in self.sections:
            if s["type"] == typ:
                return s
        return None

    def string(self, strtab, index):
        start = strtab["offset"] + index
        end = self.data.index(b"\0", start)
        return self.data[start:end].decode()

    def verneed(self):
        """[(file, [(aux_offset, name, other, hash, flags)], entry_offset)]"""
        sec = self.section(SHT_GNU_VERNEED)
        if not sec:
            return []
        strtab = self.sections[sec["link"]]
        out, o = [], sec["offset"]
        while True:
            version, cnt, file_, aux, next_ = struct.unpack_from("<HHIII", self.data, o)
            auxes, a = [], o + aux
            for _ in range(cnt):
                h, flags, other, name, anext = struct.unpack_from("<IHHII", self.data, a)
                auxes.append((a, self.string(strtab, name), other, h, flags))
                if not anext:
                    break
                a += anext
            out.append((self.string(strtab, file_), auxes, o))
            if not next_:
                return out
            o += next_

    def symbols(self):
        """[(index, name, undefined)] of the dynamic symbols."""
        sec = self.section(SHT_DYNSYM)
        if not sec:
            return []
        strtab = self.sections[sec["link"]]
        size = 24 if self.is64 else 16
        out = []
        for i in range(sec["size"] // size):
            o = sec["offset"] + i * size
            name, = struct.unpack_from("<I", self.data, o)
            shndx, = struct.unpack_from("<H", self.data, o + (6 if self.is64 else 14))
            out.append((i, self.string(strtab, name), shndx == 0))
        return out


    def needed(self):
        """The libraries named by DT_NEEDED, in order."""
        sec = self.section(SHT_DYNAMIC)
        if not sec:
            return []
        strtab = self.sections[sec["link"]]
        size, fmt = (16, "<qQ") if self.is64 else (8, "<iI")
        out = []
        for i in range(sec["size"] // size):
            tag, value = struct.unpack_from(fmt, self.data, sec["offset"] + i * size)
            if tag == 0:
                break
            if tag == DT_NEEDED:
                out.append(self.string(strtab, value))
        return out

    def unversioned_needs(self):
        """The undefined dynamic symbols asked for by name alone (no version)."""
        versym = self.section(SHT_GNU_VERSYM)
        out = []
        for i, name, undefined in self.symbols():
            if not undefined or not name:
                continue
            v = struct.unpack_from("<H", self.data, versym["offset"] + 2 * i)[0] & 0x7FFF if versym else 1
            if v <= 1:
                out.append(name)
        return out


def glibc_version(name):
    if not name.startswith("GLIBC_") or not name[6:].replace(".", "").isdigit():
        return None
    return tuple(int(p) for p in name[6:].split("."))


def parse_max(text):
    v = glibc_version("GLIBC_" + text)
    if v is None:
        raise SystemExit(f"elf_glibc.py: '{text}' is not a version such as 2.30")
    return v


def highest(elf):
    versions = [glibc_version(a[1]) for _, auxes, _ in elf.verneed() for a in auxes]
    versions = [v for v in versions if v]
    return max(versions) if versions else None


def show(v):
    return "GLIBC_" + ".".join(map(str, v)) if v else "none"


def loosen(limit, path):
    elf = Elf(path)
    versym = elf.section(SHT_GNU_VERSYM)
    symbols = elf.symbols()
    changed = False
    for file_, auxes, entry in elf.verneed():
        for a_off, name, other, _, _ in auxes:
            v = glibc_version(name)
            if not v or v <= limit:
                continue
            users = [(i, s) for i, s, undefined in symbols
                     if struct.unpack_from("<H", elf.data, versym["offset"] + 2 * i)[0] & 0x7FFF == other]
            odd = [s for _, s in users if s not in DL_FAMILY]
            if odd:
                raise SystemExit(f"elf_glibc.py: {path} needs {', '.join(odd)} from {name}, newer than {show(limit)}; "
                                 "only dlopen and its kin can be loosened")
            for i, _ in users:
                struct.pack_into("<H", elf.data, versym["offset"] + 2 * i, 1)
            unlink(elf, entry, a_off)
            changed = True
            print(f"{path}: {', '.join(s for _, s in users)} from {file_} no longer ask for {name}")
    if changed:
        with open(path, "wb") as f:
            f.write(elf.data)


def unlink(elf, entry, target):
    d = elf.data
    version, cnt, file_, aux, next_ = struct.unpack_from("<HHIII", d, entry)
    if cnt < 2:
        raise SystemExit(f"elf_glibc.py: {elf.path}: the only version needed from a library cannot be taken out")
    t_next, = struct.unpack_from("<I", d, target + 12)
    if entry + aux == target:
        struct.pack_into("<I", d, entry + 8, aux + t_next if t_next else 0)
    else:
        a = entry + aux
        while True:
            a_next, = struct.unpack_from("<I", d, a + 12)
            if a + a_next == target:
                struct.pack_into("<I", d, a + 12, a_next + t_next if t_next else 0)
                break
            a += a_next
    struct.pack_into("<H", d, entry + 2, cnt - 1)


def main(argv):
    if len(argv) >= 2 and argv[0] == "needs":
        for p in argv[1:]:
            print(p, show(highest(Elf(p))))
        return 0
    if len(argv) >= 3 and argv[0] == "check":
        limit = parse_max(argv[1])
        bad = 0
        for p in argv[2:]:
            h = highest(Elf(p))
            print(p, show(h))
            if h and h > limit:
                print(f"elf_glibc.py: {p} needs {show(h)}, newer than {show(limit)}", file=sys.stderr)
                bad += 1
        return 1 if bad else 0
    if len(argv) == 3 and argv[0] == "loosen":
        loosen(parse_max(argv[1]), argv[2])
        return 0
    print(__doc__.split("\n\n")[1], file=sys.stderr)
    return 2


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[1:]))
    except (OSError, ValueError) as e:
        print(f"elf_glibc.py: {e}", file=sys.stderr)
        sys.exit(1)
