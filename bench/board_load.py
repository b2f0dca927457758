#!/usr/bin/env python3
"""A bounded load run of korvozap-board on this machine, over loopback, for
docs/board.md's figures (a benchmark, not a test: it asserts nothing).

  bench/board_load.py BUILD_DIR [--players N] [--readers N] [--workers N]

1. Verification alone: the verifying child on the bot's recordings (the
   computer player clearing 1 to 4 worlds), CPU time per pass, as a multiple
   of real time per core.
2. Submissions: N players each submit a distinct recording to a board
   without workers, from 8 client threads; accepted per second.
3. The same board restarted with workers: runs verified per second while
   `readers` threads read GET /api/board (limit 100) as fast as they can;
   p50 and p99 of those reads.
4. Memory: the board's and a worker's peak resident size, and a
   verification's.

  bench/board_load.py BUILD_DIR --mixed sqlite|postgresql [--seconds S]

Reads while the board writes: 100 readers at 5 reads a second each read
GET /api/board (limit 100) while 8 clients submit runs as fast as they can
and 2 workers verify, for S seconds (default 20): reads/s and their p50 and
p99, runs accepted and verified; then 100 readers as fast as they can for S
seconds, without writes, and the same with wrk (2 threads, 100 connections)
when it is installed: the reads a second the board serves (the Python readers
themselves take much of the 2 cores; wrk little). The machine's load average is
printed with the figures."""

import argparse
import http.client
import json
import os
import re
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "board"))
from board_helpers import Board, record  # noqa: E402


def peak_kib(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            return int(re.search(r"VmHWM:\s+(\d+)", f.read()).group(1))
    except (OSError, AttributeError):
        return 0


def main():
    p = argparse.ArgumentParser()
    p.add_argument("build")
    p.add_argument("--players", type=int, default=300)
    p.add_argument("--readers", type=int, default=100)
    p.add_argument("--workers", type=int, default=os.cpu_count())
    p.add_argument("--pace", type=float, default=0,
                   help="reads a second of each reader (0: as fast as it can)")
    p.add_argument("--mixed", choices=["sqlite", "postgresql"],
                   help="reads during writes and verification, and the most reads a second")
    p.add_argument("--seconds", type=float, default=20)
    a = p.parse_args()
    board_program = os.path.join(a.build, "korvozap-board")
    autoplay = os.path.join(a.build, "tests", "player", "autoplay")
    scratch = tempfile.mkdtemp(prefix="board-bench-")
    try:
        # The bot's recordings: 1 to 4 worlds cleared.
        recordings = []
        for worlds in (1, 2, 3, 4):
            path = os.path.join(scratch, "bot%d.rec" % worlds)
            subprocess.run([autoplay, "--record", path, "--worlds", str(worlds)], stdout=subprocess.DEVNULL,
                           check=True)
            with open(path) as f:
                text = f.read()
            passes = sum(int(l.split()[0]) for l in text.splitlines() if l and not l.startswith("#"))
            recordings.append((text, passes))
        if a.mixed:
            mixed(a, board_program, recordings, scratch)
            return

        # 1. The verifying child alone.
        cpu = 0.0
        passes = 0
        peak_child = 0
        for text, n in recordings * 3:
            before = resource.getrusage(resource.RUSAGE_CHILDREN)
            subprocess.run([board_program, "--verify-child"], input=text.encode(), stdout=subprocess.DEVNULL,
                           check=True)
            after = resource.getrusage(resource.RUSAGE_CHILDREN)
            cpu += (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
            peak_child = max(peak_child, after.ru_maxrss)
            passes += n
        per_pass = cpu / passes
        print("verification: %d passes in %.2f s CPU: %.1f us a pass, %.0f passes/s per core, %.0fx real time"
              % (passes, cpu, per_pass * 1e6, 1 / per_pass, 1 / per_pass / 60))
        print("verification child: peak resident %.1f MiB" % (peak_child / 1024))

        # 2. Submissions to a board without workers.
        database = "sqlite:" + os.path.join(scratch, "bench.db")
        board = Board(board_program, database, ["--rate-limit", "0", "--max-per-address", "1000",
                                                "--max-connections", "1000", "--threads", "4"], workers=0)
        tokens = [board.player("p%d" % i) for i in range(a.players)]
        jobs = [(tokens[i], "# bench %d\n" % i + recordings[i % len(recordings)][0]) for i in range(a.players)]
        lock = threading.Lock()
        ids = []

        def submit():
            while True:
                with lock:
                    if not jobs:
                        return
                    token, text = jobs.pop()
                ids.append(board.submit(token, text))

        started = time.time()
        threads = [threading.Thread(target=submit) for _ in range(8)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        took = time.time() - started
        print("submissions: %d in %.2f s: %.0f accepted/s (each committed before its 202)"
              % (a.players, took, a.players / took))
        board.close()

        # 3. Verification with readers.
        board = Board(board_program, database, ["--rate-limit", "0", "--max-per-address", "1000",
                                                "--max-connections", "1000", "--threads", "4"],
                      workers=a.workers)
        latencies = []
        stop = threading.Event()

        readers = [threading.Thread(target=read_loop, args=(board.port, a.pace, stop, latencies, lock))
                   for _ in range(a.readers)]
        started = time.time()
        for t in readers:
            t.start()
        total_passes = sum(recordings[i % len(recordings)][1] for i in range(a.players))
        board.wait_for_log(r"run %d verified" % max(ids), timeout=600)
        for i in ids:
            board.wait_for_run(i, timeout=600)
        took = time.time() - started
        peak_workers = max([peak_kib(pid) for pid in board.worker_pids()] or [0])
        stop.set()
        for t in readers:
            t.join()
        peak_board = peak_kib(board.process.pid)
        latencies.sort()
        q = statistics.quantiles(latencies, n=100)
        print("verified with %d workers and %d readers%s: %d runs (%d passes) in %.1f s: %.1f runs/s, %.0fx real time"
              % (a.workers, a.readers, " (%g reads/s each)" % a.pace if a.pace else "", len(ids), total_passes, took,
                 len(ids) / took, total_passes / 60 / took))
        print("GET /api/board?limit=100 during verification: %d reads, %.0f/s, p50 %.2f ms, p99 %.2f ms"
              % (len(latencies), len(latencies) / took, q[49] * 1000, q[98] * 1000))
        print("memory: board %.1f MiB, worker %.1f MiB (peak resident)" % (peak_board / 1024, peak_workers / 1024))
        board.close()
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def read_loop(port, pace, stop, out, lock):
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    mine = []
    while not stop.is_set():
        t0 = time.perf_counter()
        c.request("GET", "/api/board?limit=100")
        r = c.getresponse()
        r.read()
        mine.append(time.perf_counter() - t0)
        if r.status != 200:
            raise SystemExit("GET /api/board: %d" % r.status)
        if pace > 0:
            time.sleep(max(0.0, 1 / pace - (time.perf_counter() - t0)))
    c.close()
    with lock:
        out.extend(mine)


def read_processes(port, pace, seconds, readers=100, processes=5):
    """`readers` readers spread over `processes` processes of their own (so
    that the submitting clients and one interpreter's lock do not hold them
    up), for `seconds`; every read's seconds, and the seconds taken."""
    import multiprocessing
    queue = multiprocessing.Queue()

    def one(count):
        sys.setswitchinterval(0.0005)
        stop = threading.Event()
        lock = threading.Lock()
        out = []
        threads = [threading.Thread(target=read_loop, args=(port, pace, stop, out, lock)) for _ in range(count)]
        for t in threads:
            t.start()
        time.sleep(seconds)
        stop.set()
        for t in threads:
            t.join()
        queue.put(out)

    started = time.time()
    procs = [multiprocessing.Process(target=one, args=(readers // processes,)) for _ in range(processes)]
    for p in procs:
        p.start()
    latencies = []
    for _ in procs:
        latencies.extend(queue.get())
    for p in procs:
        p.join()
    return latencies, time.time() - started


def board_p99(port):
    """The bound of the board's own duration histogram (GET /metrics, route
    /api/board) under which 99% of its answers fell: the time inside the
    board, without the machine's wait for the readers."""
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    c.request("GET", "/metrics")
    text = c.getresponse().read().decode()
    c.close()
    buckets = [(m.group(1), float(m.group(2))) for m in re.finditer(
        r'korvozap_board_request_duration_seconds_bucket\{route="/api/board",le="([^"]+)"\} (\S+)', text)]
    total = buckets[-1][1]
    for le, n in buckets:
        if n >= 0.99 * total:
            return "%s s" % le
    return "?"


def mixed(a, board_program, recordings, scratch):
    game = os.path.join(os.path.dirname(board_program), "korvozap")
    own_games = []
    for i in range(8):
        script = "%d -\n1 START\n250 -\n%d X\n1 SELECT\n30 -\n" % (20 + i, 200 + 100 * i)
        own_games.append(record(game, script, scratch, "own%d" % i)[0])
    pg = None
    if a.mixed == "postgresql":
        from board_helpers import Postgres
        pg = Postgres()
        database = pg.fresh("bench")
    else:
        database = "sqlite:" + os.path.join(scratch, "mixed.db")
    options = ["--rate-limit", "0", "--max-per-address", "1000", "--max-connections", "1000", "--threads", "4",
               "--queue-quota", "100000"]
    board = Board(board_program, database, options, workers=2)
    try:
        lock = threading.Lock()
        tokens = [board.player("m%d" % i) for i in range(8)]
        # Eight games of their own verified first, so that the board has
        # entries to show (the same game sent by two players is a copy).
        for i in range(8):
            board.submit(tokens[i], own_games[i])
        board.wait_for_log(r"run 8 (verified|refused)", timeout=300)
        stop = threading.Event()
        accepted = [0]

        def submit(k):
            n = 0
            while not stop.is_set():
                # Each client sends its own game again and again: each is
                # played whole by a worker, then refused as already submitted.
                text = "# mixed %d %d\n" % (k, n) + own_games[k]
                n += 1
                board.submit(tokens[k], text)
                with lock:
                    accepted[0] += 1

        threads = [threading.Thread(target=submit, args=(k,)) for k in range(8)]
        load = os.getloadavg()
        for t in threads:
            t.start()
        latencies, took = read_processes(board.port, 5, a.seconds)
        stop.set()
        for t in threads:
            t.join()
        verified = len(re.findall(r"run \d+ (?:verified|refused)", board.text())) - 8
        latencies.sort()
        q = statistics.quantiles(latencies, n=100)
        print("%s, 100 readers at 5 reads/s, 8 clients submitting, 2 workers (load average before %.2f %.2f %.2f, "
              "after %.2f %.2f %.2f):" % ((a.mixed,) + load + os.getloadavg()))
        print("  GET /api/board?limit=100: %d reads, %.0f/s, p50 %.2f ms, p99 %.2f ms, max %.1f ms"
              % (len(latencies), len(latencies) / took, q[49] * 1000, q[98] * 1000, latencies[-1] * 1000))
        print("  runs accepted %d (%.0f/s), given their verdicts %d, in %.1f s" % (accepted[0], accepted[0] / took, verified, took))
        inside = board_p99(board.port)
        print("  the same reads inside the board (its /metrics histogram): 99%% answered within %s" % inside)

        # The most reads a second: 100 readers as fast as they can, no writes
        # (the workers are idle once the queue is empty; they may still be
        # verifying the runs submitted above).
        load = os.getloadavg()
        latencies, took = read_processes(board.port, 0, a.seconds)
        latencies.sort()
        q = statistics.quantiles(latencies, n=100)
        print("%s, 100 readers as fast as they can (load average before %.2f %.2f %.2f, after %.2f %.2f %.2f):"
              % ((a.mixed,) + load + os.getloadavg()))
        print("  GET /api/board?limit=100: %d reads, %.0f/s, p50 %.2f ms, p99 %.2f ms"
              % (len(latencies), len(latencies) / took, q[49] * 1000, q[98] * 1000))
        # The same with wrk (C, epoll), whose own cost is small beside the
        # Python readers': what the board serves when the readers keep up.
        if shutil.which("wrk"):
            load = os.getloadavg()
            out = subprocess.run(["wrk", "-t2", "-c100", "-d%ds" % int(a.seconds), "--latency",
                                  "http://127.0.0.1:%d/api/board?limit=100" % board.port],
                                 capture_output=True, text=True, timeout=a.seconds + 60).stdout
            rate = re.search(r"Requests/sec:\s+([\d.]+)", out)
            p50 = re.search(r"^\s+50%\s+(\S+)", out, re.M)
            p99 = re.search(r"^\s+99%\s+(\S+)", out, re.M)
            errors = re.search(r"Non-2xx or 3xx responses: (\d+)|Socket errors: .*", out)
            print("%s, wrk: 2 threads, 100 connections as fast as they can (load average before %.2f %.2f %.2f):"
                  % ((a.mixed,) + load))
            print("  GET /api/board?limit=100: %s reads/s, p50 %s, p99 %s%s"
                  % (rate.group(1) if rate else "?", p50.group(1) if p50 else "?", p99.group(1) if p99 else "?",
                     "; " + errors.group(0) if errors else ""))
        else:
            print("(wrk is not installed: scripts/setup.sh test installs it)")
    finally:
        board.close()
        if pg:
            pg.close()


if __name__ == "__main__":
    main()
