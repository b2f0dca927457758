#!/usr/bin/env python3
"""The board's HTTP side under attack: a real korvozap-board on loopback,
with SQLite or a PostgreSQL server of the test's own, and attackers on other
loopback addresses (127.0.0.x) beside a normal client, every attack bounded
in connections and seconds.

  test_hostile_http.py SUITE --board B

SUITE: hostile-http-sqlite, hostile-http-postgresql.

What is asserted: a normal client gets its answers while hundreds of slow
clients (ours and slowhttptest's slow headers and slow bodies) hold
connections; headers trickled in are cut at the request's deadline; the
connections per address are bounded; uploads held short of complete are
refused beyond the memory for bodies and the board's memory stays under a
generous bound; ambiguous requests get 400, a body without its length 411;
/play redirects to /play/; names differ by more than case; the SQLite file
is its owner's alone; a PostgreSQL server that stops answering gets 503 in
bounded time, and the board recovers; a read is answered while a write waits
for the database. The latencies printed are figures for
docs/board.md, not asserted."""

import argparse
import http.client
import os
import re
import select
import shutil
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import threading
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from board_helpers import Board, Postgres  # noqa: E402

ARGS = None
SCRATCH = None
FAILURES = []

# The limits the board is started with here (its defaults but the request
# timeout, shortened so that deadlines fall within the test).
REQUEST_TIMEOUT = 4
PER_ADDRESS = 16
BODY_MIB = 64
BODY_PER_ADDRESS_MIB = 8
NORMAL = "127.0.0.200"  # the normal client's address


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def start_board(database, extra=()):
    return Board(ARGS.board, database,
                 ["--request-timeout", str(REQUEST_TIMEOUT), "--max-per-address", str(PER_ADDRESS),
                  "--rate-limit", "1000"] + list(extra), workers=0)


def get(board, path, source=NORMAL, timeout=10, headers=None):
    c = http.client.HTTPConnection("127.0.0.1", board.port, timeout=timeout, source_address=(source, 0))
    try:
        c.request("GET", path, headers=headers or {})
        r = c.getresponse()
        return r.status, r.getheaders(), r.read()
    finally:
        c.close()


def raw(board, data, source="127.0.0.201", timeout=10):
    """Sends data as is; the status of the answer (0 when none)."""
    s = socket.create_connection(("127.0.0.1", board.port), timeout=timeout, source_address=(source, 0))
    try:
        s.sendall(data)
        got = b""
        while b"\r\n" not in got:
            part = s.recv(4096)
            if not part:
                break
            got += part
        m = re.match(rb"HTTP/1\.[01] (\d+)", got)
        return int(m.group(1)) if m else 0
    finally:
        s.close()


class NormalClient:
    """Reads the board every fifth of a second from its own address while an
    attack goes on; notes every answer's status and time."""

    def __init__(self, board):
        self.board = board
        self.results = []
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self.run)
        self.thread.start()

    def run(self):
        while not self.stop.is_set():
            start = time.monotonic()
            try:
                status, _, _ = get(self.board, "/api/board?limit=5", timeout=5)
            except OSError as e:
                status = repr(e)
            self.results.append((status, time.monotonic() - start))
            self.stop.wait(0.2)

    def finish(self, what):
        self.stop.set()
        self.thread.join()
        bad = [r for r in self.results if r[0] != 200]
        check(len(self.results) >= 5, "%s: the normal client made only %d requests" % (what, len(self.results)))
        check(not bad, "%s: the normal client failed %d of %d times: %s" % (what, len(bad), len(self.results), bad[:5]))
        times = sorted(t for _, t in self.results)
        p99 = times[min(len(times) - 1, int(len(times) * 0.99))]
        print("  %s: the normal client's %d reads: median %.1f ms, p99 %.1f ms, slowest %.1f ms" %
              (what, len(times), times[len(times) // 2] * 1000, p99 * 1000, times[-1] * 1000))


def open_sockets(port, sources, each, first=b""):
    """each connections from each source address, sending first; those the
    board has not closed at once."""
    socks = []
    for source in sources:
        for _ in range(each):
            s = socket.socket()
            s.setblocking(False)
            s.bind((source, 0))
            try:
                s.connect(("127.0.0.1", port))
            except BlockingIOError:
                pass
            socks.append((source, s))
    time.sleep(0.5)
    for _, s in socks:
        try:
            s.send(first)
        except OSError:
            pass
    return socks


def still_open(sock):
    """False when the board closed it (EOF, reset) or answered."""
    r, _, _ = select.select([sock], [], [], 0)
    return not r


# ---- the attacks ------------------------------------------------------------------


def test_slow_headers_cut(board):
    """A GET whose headers trickle in a byte at a time is cut at the request's
    deadline, never answered 200."""
    s = socket.create_connection(("127.0.0.1", board.port), timeout=2, source_address=("127.0.0.2", 0))
    s.sendall(b"GET /api/board HTTP/1.1\r\nHost: board\r\n")
    start = time.monotonic()
    closed_at = None
    got = b""
    header = b"X-Slow: " + b"a" * 200
    i = 0
    while time.monotonic() - start < REQUEST_TIMEOUT + 6:
        try:
            s.sendall(header[i % len(header):i % len(header) + 1])
            i += 1
            r, _, _ = select.select([s], [], [], 0.3)
            if r:
                part = s.recv(4096)
                got += part
                if not part:
                    closed_at = time.monotonic() - start
                    break
        except OSError:
            closed_at = time.monotonic() - start
            break
    s.close()
    check(closed_at is not None, "headers trickled in for %d s and the connection is still open" % (REQUEST_TIMEOUT + 6))
    check(b" 200 " not in got, "trickled headers got an answer: %r" % got[:80])
    check(closed_at < REQUEST_TIMEOUT + 2, "the trickle was cut after %.1f s, not at %d s" % (closed_at, REQUEST_TIMEOUT))
    print("  trickled headers: cut after %.1f s (deadline %d s)" % (closed_at, REQUEST_TIMEOUT))


def test_slow_clients(board):
    """300 connections from 5 addresses sending a header byte a second: at
    most PER_ADDRESS held from each, the rest closed, all cut at their
    deadline; the normal client gets every answer meanwhile."""
    normal = NormalClient(board)
    sources = ["127.0.0.%d" % i for i in range(10, 15)]
    socks = open_sockets(board.port, sources, 60, b"GET / HTTP/1.1\r\nHost: board\r\n")
    held_at_start = None
    start = time.monotonic()
    try:
        while time.monotonic() - start < REQUEST_TIMEOUT + 4:
            time.sleep(1)
            held = {}
            for source, s in socks:
                if still_open(s):
                    held[source] = held.get(source, 0) + 1
                    try:
                        s.send(b"X")
                    except OSError:
                        pass
            if held_at_start is None:
                held_at_start = dict(held)
        held_at_end = held
    finally:
        for _, s in socks:
            s.close()
        normal.finish("300 slow clients")
    check(held_at_start and all(n <= PER_ADDRESS for n in held_at_start.values()),
          "more than %d connections held from one address: %s" % (PER_ADDRESS, held_at_start))
    check(sum(held_at_start.values()) > 0, "no slow connection was taken at all")
    check(sum(held_at_end.values()) == 0, "slow connections outlived their deadline: %s" % held_at_end)
    print("  slow clients: %s held per address at first, none after %d s" % (held_at_start, REQUEST_TIMEOUT + 4))


def slowhttptest(board, mode):
    """slowhttptest's slow headers (-H) or slow bodies (-B): 200
    connections, for 12 s; its connections are closed by the board, and the
    normal client is answered meanwhile."""
    normal = NormalClient(board)
    prefix = os.path.join(SCRATCH, "slow" + mode)
    path = "/api/players" if mode == "B" else "/"
    try:
        r = subprocess.run(["slowhttptest", "-" + mode, "-c", "200", "-r", "100", "-i", "1", "-l", "12", "-x", "8",
                            "-p", "3", "-s", "4000", "-g", "-o", prefix, "-u",
                            "http://127.0.0.1:%d%s" % (board.port, path)],
                           capture_output=True, text=True, timeout=60, stdin=subprocess.DEVNULL)
    finally:
        normal.finish("slowhttptest -" + mode)
    with open(prefix + ".csv") as f:
        rows = [l.strip().split(",") for l in f if l.strip()]
    head, rows = [h.lower() for h in rows[0]], rows[1:]
    closed = max(int(row[head.index("closed")]) for row in rows)
    check(closed > 0, "slowhttptest -%s: the board closed none of its connections:\n%s" % (mode, r.stdout[-2000:]))
    print("  slowhttptest -%s: up to %d connections closed by the board" % (mode, closed))


def test_slowhttptest_headers(board):
    slowhttptest(board, "H")


def test_slowhttptest_bodies(board):
    slowhttptest(board, "B")


def peak_rss_mib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024
    return 0


def current_rss_mib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0


def stalled_uploads(board, addresses, count, hold):
    """count uploads of 4 MiB from as many addresses (127.0.x.y) and 4
    players, each sent as far as the board takes it but a byte, for hold
    seconds: (held, statuses of the refused, closed unanswered, the board's
    memory before, its peak), in MiB."""
    tokens = []
    for i in range(4):
        status, j = board.json("POST", "/api/players", {"name": "stall%d" % i})
        check(status in (201, 409), (status, j))
        if status == 201:
            tokens.append(j["token"])
    tokens = tokens or ["none"]
    before = current_rss_mib(board.process.pid)
    size = 4 << 20
    body = b"a" * (size - 1)
    socks = []
    for i in range(count):
        s = socket.socket()
        n = i % addresses
        s.bind(("127.0.%d.%d" % (1 + n // 200, 20 + n % 200), 0))
        s.settimeout(5)
        s.connect(("127.0.0.1", board.port))
        s.sendall(("POST /api/runs HTTP/1.1\r\nHost: board\r\nAuthorization: Bearer %s\r\n"
                   "Content-Length: %d\r\n\r\n" % (tokens[i % len(tokens)], size)).encode())
        s.setblocking(False)
        socks.append([s, 0, b""])
    # Each sends its body as far as the board takes it.
    end = time.monotonic() + hold
    while time.monotonic() < end:
        busy = False
        for entry in socks:
            s, sent, got = entry
            try:
                part = s.recv(4096)
                if part:
                    entry[2] = got + part
            except OSError:
                pass
            if sent < len(body):
                try:
                    n = s.send(body[sent:sent + (256 << 10)])
                    entry[1] = sent + n
                    busy = True
                except BlockingIOError:
                    pass
                except OSError:
                    entry[1] = len(body)
        if not busy:
            time.sleep(0.05)
    held = sum(1 for s, sent, got in socks if sent == len(body) and not got and still_open(s))
    refused = [int(re.match(rb"HTTP/1\.1 (\d+)", got).group(1)) for s, sent, got in socks if got.startswith(b"HTTP/")]
    # Those beyond the connections an address may hold are closed unanswered.
    cut = sum(1 for s, sent, got in socks if not got and not (sent == len(body) and still_open(s)))
    normal_status, _, _ = get(board, "/api/board?limit=5")
    peak = peak_rss_mib(board.process.pid)
    for s, _, _ in socks:
        s.close()
    check(normal_status == 200, "the board did not answer a normal read during the stalled uploads")
    print("  stalled uploads from %d addresses: %d held whole but a byte, %d refused (%s), %d closed unanswered; "
          "board %.0f MiB before, peak %.0f MiB" % (addresses, held, len(refused), sorted(set(refused)), cut, before,
                                                    peak))
    return held, refused, cut, before, peak


def test_stalled_uploads(board):
    """116 uploads of 4 MiB from 4 addresses and 4 players, each held a byte
    short of complete: the board takes what its memory for bodies allows
    (8 MiB an address), refuses the rest at once, and its memory stays under
    a generous bound (the stated one is in docs/board.md)."""
    held, refused, cut, before, peak = stalled_uploads(board, 4, 116, REQUEST_TIMEOUT - 1)
    check(held <= 4 * BODY_PER_ADDRESS_MIB // 4, "%d uploads of 4 MiB held from 4 addresses" % held)
    check(refused and set(refused) <= {429, 503},
          "uploads beyond the memory for bodies were not refused with 429/503: %s" % set(refused))
    # Bodies in flight (64 MiB at most, 32 here), the connections' own memory
    # and what the board holds anyway: far under 200 MiB beyond the start.
    check(peak < before + 200, "the board grew from %.0f to %.0f MiB under stalled uploads" % (before, peak))


def test_ambiguous_requests(board):
    """Requests that could be read two ways are refused; /play redirects."""
    cases = [
        ("two lengths", b"POST /api/players HTTP/1.1\r\nHost: b\r\nContent-Length: 2\r\nContent-Length: 20\r\n\r\n{}",
         400),
        ("a length beside chunks",
         b"POST /api/players HTTP/1.1\r\nHost: b\r\nContent-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
         400),
        ("HTTP/1.1 without Host", b"GET /api/board HTTP/1.1\r\n\r\n", 400),
        ("HTTP/1.1 with two Hosts", b"GET /api/board HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", 400),
        ("HTTP/1.0 without Host", b"GET /api/board HTTP/1.0\r\n\r\n", 200),
        ("a body without its length",
         b"POST /api/players HTTP/1.1\r\nHost: b\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n", 411),
    ]
    for what, data, want in cases:
        got = raw(board, data)
        check(got == want, "%s: %d, not %d" % (what, got, want))
    status, headers, _ = get(board, "/play?input=../api/runs/1/recording&sound=1")
    location = dict(headers).get("Location")
    check(status in (301, 308) and location == "/play/?input=../api/runs/1/recording&sound=1",
          "GET /play: %d, Location %r" % (status, location))
    status, _, body = get(board, "/play/")
    check(status == 200 and b"page" in body, "GET /play/: %d" % status)


def test_names_by_case(board):
    """ALICE is alice: a name taken in any case is taken."""
    status, j = board.json("POST", "/api/players", {"name": "alice"})
    check(status == 201, (status, j))
    for other in ["ALICE", "Alice", "aLiCe"]:
        status, j = board.json("POST", "/api/players", {"name": other})
        check(status == 409, "%s beside alice: %d %s" % (other, status, j))
    status, j = board.json("POST", "/api/players", {"name": "alice-2"})
    check(status == 201, (status, j))
    for bad in ["", "a" * 17, "al ice", "alice!"]:
        status, j = board.json("POST", "/api/players", {"name": bad})
        check(status == 400 and "1 to 16" in j["error"], "%r: %d %s" % (bad, status, j))


def test_database_mode(database):
    path = database[len("sqlite:"):]
    for f in [path, path + "-wal", path + "-shm"]:
        if os.path.exists(f):
            mode = stat.S_IMODE(os.stat(f).st_mode)
            check(mode == 0o600, "%s is made %o, not 600" % (f, mode))


def test_postgres_outage(database, pg):
    """The PostgreSQL server stops, and a listener that never answers takes
    its port: every request gets 503 within the connection timeout (5 s),
    none hangs; once the server is back, the board answers again. (A board
    with the default request timeout, 30 s: the requests waiting behind
    those that wait for the database are read in their time.)"""
    board = Board(ARGS.board, database, ["--rate-limit", "1000"], workers=0)
    try:
        postgres_outage(board, pg)
        status = board.stop()
        check(status == 0, "the board stopped with status %s:\n%s" % (status, board.text()[-3000:]))
    finally:
        board.close()


def postgres_outage(board, pg):
    status, _, _ = get(board, "/api/board")
    check(status == 200, "before the outage: %d" % status)
    pg._run([os.path.join(pg.bin, "pg_ctl"), "-D", pg.data, "-m", "immediate", "-w", "stop"])
    silent = socket.socket()
    silent.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    silent.bind(("127.0.0.1", pg.port))
    silent.listen(64)
    results = []

    # A read the board answers from the database (its first page is kept in
    # memory and may still be served while the database is away).
    def read():
        start = time.monotonic()
        try:
            status, _, _ = get(board, "/api/board?limit=5", timeout=40)
        except OSError as e:
            status = repr(e)
        results.append((status, time.monotonic() - start))

    try:
        threads = [threading.Thread(target=read) for _ in range(8)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(60)
    finally:
        silent.close()
        pg._run([os.path.join(pg.bin, "pg_ctl"), "-D", pg.data, "-l", os.path.join(pg.dir, "log"), "-w", "-t", "60",
                 "-o", "-h 127.0.0.1 -p %d -k %s -c max_connections=200" % (pg.port, pg.dir), "start"])
    slowest = max(t for _, t in results)
    print("  PostgreSQL silent: %s, the slowest in %.1f s" % (sorted(set(str(s) for s, _ in results)), slowest))
    check(all(s == 503 for s, _ in results), "during the outage: %s" % results)
    # A connection of the pool tries the silent server once (5 s) and then
    # fails at once for 5 s: each thread answers within about 10 s.
    check(slowest < 16, "a read waited %.1f s for the silent database" % slowest)
    end = time.monotonic() + 30
    status = None
    while time.monotonic() < end:
        status, _, _ = get(board, "/api/board?limit=5")
        if status == 200:
            break
        time.sleep(0.5)
    check(status == 200, "after the outage: %s" % status)


def test_reads_during_a_held_write(database):
    """Another process holds the SQLite file's write lock, so a new player
    waits for it; a board with one thread answering HTTP still answers a
    read meanwhile (the write waits on a writer thread, its connection
    suspended), and the write is made once the lock is let go."""
    import sqlite3
    board = Board(ARGS.board, database, ["--threads", "1", "--rate-limit", "1000"], workers=0)
    holder = sqlite3.connect(database[len("sqlite:"):], isolation_level=None, timeout=30)
    try:
        get(board, "/api/board")
        holder.execute("BEGIN IMMEDIATE")
        result = []

        def add():
            c = http.client.HTTPConnection("127.0.0.1", board.port, timeout=30)
            c.request("POST", "/api/players", body=b'{"name": "Held"}', headers={"Content-Type": "application/json"})
            result.append(c.getresponse().status)
            c.close()

        writer = threading.Thread(target=add)
        writer.start()
        time.sleep(1)
        check(writer.is_alive(), "the new player was made while the database's write lock was held: %s" % result)
        status, _, _ = get(board, "/api/board", timeout=8)
        check(status == 200, "a read while a write waits: %d" % status)
        check(writer.is_alive(), "the read was answered only after the write")
        holder.execute("ROLLBACK")
        writer.join(30)
        check(result == [201], "the held write, once the lock was let go: %s" % result)
        check(board.stop() == 0, "the board did not stop cleanly:\n" + board.text()[-2000:])
    finally:
        holder.close()
        board.close()


# ---- the suites ------------------------------------------------------------------

HTTP_TESTS = [test_ambiguous_requests, test_names_by_case, test_slow_headers_cut, test_slow_clients,
              test_slowhttptest_headers, test_slowhttptest_bodies, test_stalled_uploads]


def run(name, fn, *args):
    print("%s ..." % name, flush=True)
    start = time.monotonic()
    try:
        fn(*args)
        print("%s: ok (%.1f s)" % (name, time.monotonic() - start), flush=True)
    except Exception:
        traceback.print_exc()
        FAILURES.append(name)


def settle(board, seconds=15):
    """Waits until the board has closed the connections of the test before
    (its /metrics gauge down to the one asking), so that the next test's
    connections are not counted beside them."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        _, _, text = get(board, "/metrics")
        m = re.search(rb"^korvozap_board_connections_open (\d+)", text, re.M)
        if m and int(m.group(1)) <= 1:
            return
        time.sleep(0.2)


def suite(database, pg=None):
    page = os.path.join(SCRATCH, "page")
    os.makedirs(page, exist_ok=True)
    with open(os.path.join(page, "index.html"), "w") as f:
        f.write("<!doctype html><title>page</title>\n")
    board = start_board(database, ["--page", page])
    try:
        for fn in HTTP_TESTS:
            settle(board)
            run(fn.__name__, fn, board)
        if database.startswith("sqlite:"):
            run("test_database_mode", test_database_mode, database)
            run("test_reads_during_a_held_write", test_reads_during_a_held_write,
                "sqlite:" + os.path.join(SCRATCH, "held", "board.db"))
        check(board.process.poll() is None, "the board ended:\n" + board.text())
        # After it all, it still stops cleanly on SIGTERM.
        status = board.stop()
        check(status == 0, "the board stopped with status %s:\n%s" % (status, board.text()[-3000:]))
    finally:
        board.close()
    if pg:
        run("test_postgres_outage", test_postgres_outage, database, pg)


def main():
    global ARGS, SCRATCH
    parser = argparse.ArgumentParser()
    parser.add_argument("suite", choices=["hostile-http-sqlite", "hostile-http-postgresql"])
    parser.add_argument("--board", required=True)
    ARGS = parser.parse_args()
    SCRATCH = tempfile.mkdtemp(prefix="board-hostile-")
    os.chmod(SCRATCH, 0o755)
    try:
        if ARGS.suite == "hostile-http-sqlite":
            suite("sqlite:" + os.path.join(SCRATCH, "db", "board.db"))
        else:
            pg = Postgres()
            try:
                suite(pg.fresh("hostile"), pg)
            finally:
                pg.close()
    finally:
        shutil.rmtree(SCRATCH, ignore_errors=True)
    if FAILURES:
        print("FAILED: " + ", ".join(FAILURES))
        return 1
    print("all passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
