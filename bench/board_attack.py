#!/usr/bin/env python3
"""The board's figures under attack, with its default limits, for
docs/board.md (a benchmark, not a test: it asserts nothing; the hostile
suites in tests/board/test_hostile_http.py assert the outcomes).

  bench/board_attack.py BUILD_DIR [--seconds S]

1. Slow clients: 300 connections from 5 loopback addresses, each sending a
   header byte a second, for S seconds (60), while a normal client reads
   GET /api/board?limit=5 five times a second from its own address: its
   p50, p99 and failures.
2. Stalled uploads: 116 uploads of 4 MiB held a byte short of complete, from
   4 addresses and 4 players; then the same from 116 addresses (each its own
   address, so that only the board's budget for bodies in all holds them):
   the board's peak resident memory (VmHWM)."""

import argparse
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "board"))
import test_hostile_http as t  # noqa: E402
from board_helpers import Board  # noqa: E402


def slow_clients(board, seconds):
    normal = t.NormalClient(board)
    socks = t.open_sockets(board.port, ["127.0.0.%d" % i for i in range(10, 15)], 60,
                           b"GET / HTTP/1.1\r\nHost: board\r\n")
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        time.sleep(1)
        for _, s in socks:
            if t.still_open(s):
                try:
                    s.send(b"X")
                except OSError:
                    pass
    for _, s in socks:
        s.close()
    normal.stop.set()
    normal.thread.join()
    times = sorted(x for status, x in normal.results if status == 200)
    failed = [status for status, _ in normal.results if status != 200]
    p99 = times[min(len(times) - 1, int(len(times) * 0.99))]
    print("slow clients, %d s: %d reads, %d failed; p50 %.1f ms, p99 %.1f ms, slowest %.1f ms" %
          (seconds, len(normal.results), len(failed), times[len(times) // 2] * 1000, p99 * 1000, times[-1] * 1000))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--seconds", type=int, default=60)
    args = parser.parse_args()
    program = os.path.join(args.build, "korvozap-board")
    scratch = tempfile.mkdtemp(prefix="board-attack-")
    try:
        board = Board(program, "sqlite:" + os.path.join(scratch, "a.db"), ["--rate-limit", "1000"], workers=0)
        try:
            slow_clients(board, args.seconds)
        finally:
            board.close()
        for addresses in (4, 116):
            board = Board(program, "sqlite:" + os.path.join(scratch, "b%d.db" % addresses), ["--rate-limit", "1000"],
                          workers=0)
            try:
                t.stalled_uploads(board, addresses, 116, 10)
            finally:
                board.close()
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
