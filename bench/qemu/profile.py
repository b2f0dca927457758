"""Where a pass's instructions go: the counting plugin's blocks of two runs
(to FROM and to TO passes), their difference per pass, by function.

  profile.py COUNT_FROM COUNT_TO PASSES NM
"""
import bisect
import collections
import os
import subprocess
import sys


def read(path):
    maps, blocks = [], collections.Counter()
    for line in open(path):
        f = line.split()
        if f[0] == "map":
            maps.append((int(f[1]), int(f[2]), int(f[3]), f[4]))
        elif f[0] == "block":
            blocks[int(f[1])] += int(f[2]) * int(f[3])
    return sorted(maps), blocks


symbols_cache = {}


def symbols(nm, path):
    if path not in symbols_cache:
        table = []
        for flags in (["-D"], []):
            out = subprocess.run([nm, "--defined-only", "-C"] + flags + [path], capture_output=True, text=True).stdout
            for line in out.splitlines():
                f = line.split(" ", 2)
                if len(f) == 3 and f[1] in "TtWw":
                    table.append((int(f[0], 16), f[2]))
        table.sort()
        symbols_cache[path] = ([a for a, _ in table], [n for _, n in table])
    return symbols_cache[path]


def name_of(nm, maps, starts, addr):
    i = bisect.bisect_right(starts, addr) - 1
    if i < 0 or addr >= maps[i][1]:
        return "?", "?"
    start, _, offset, path = maps[i]
    where = addr - start + offset
    addrs, names = symbols(nm, path)
    j = bisect.bisect_right(addrs, where) - 1
    return os.path.basename(path), names[j] if j >= 0 else "?"


def main():
    first, last, passes, nm = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
    maps_a, a = read(first)
    maps_b, b = read(last)
    starts = [m[0] for m in maps_b]
    by_fn, by_lib = collections.Counter(), collections.Counter()
    for addr in set(a) | set(b):
        n = b[addr] - a[addr]
        if not n:
            continue
        lib, fn = name_of(nm, maps_b, starts, addr)
        by_fn[(lib, fn)] += n
        by_lib[lib] += n
    total = sum(by_lib.values())
    print("per pass, by file:")
    for lib, n in by_lib.most_common(8):
        print(f"  {n / passes:12,.0f}  {100 * n / total:5.1f} %  {lib}")
    print("per pass, by function:")
    for (lib, fn), n in by_fn.most_common(25):
        print(f"  {n / passes:12,.0f}  {100 * n / total:5.1f} %  {fn}  ({lib})")


main()
