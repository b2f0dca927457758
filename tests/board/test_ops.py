#!/usr/bin/env python3
"""The board as an operator runs it: /healthz and /metrics (read by a strict
parser of Prometheus' text format), the log line of every request, and the
operator's commands (korvozap-board admin). A real board process on a free
loopback port with a real database, as in test_board.py.

  test_ops.py SUITE --board B --game G

SUITE: metrics-sqlite, health-postgresql, admin-sqlite, admin-postgresql, tls."""

import argparse
import json
import math
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from board_helpers import Board, Postgres, record  # noqa: E402

ARGS = None
SCRATCH = None


def check(condition, message):
    if not condition:
        raise AssertionError(message)


# ---- Prometheus' text format (exposition format 0.0.4), strictly ----------------

NAME = r"[a-zA-Z_:][a-zA-Z0-9_:]*"
LABEL = r"[a-zA-Z_][a-zA-Z0-9_]*"
TYPES = {"counter", "gauge", "histogram", "summary", "untyped"}


def parse_value(text):
    if text in ("+Inf", "Inf"):
        return math.inf
    if text == "-Inf":
        return -math.inf
    if text == "NaN":
        return math.nan
    if not re.fullmatch(r"[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?", text):
        raise ValueError("not a number: %r" % text)
    return float(text)


def parse_labels(text, where):
    """'a="x",b="y\\"z"' -> {"a": "x", "b": 'y"z'}; every fault raises."""
    labels = {}
    i = 0
    while i < len(text):
        m = re.match(LABEL, text[i:])
        if not m:
            raise ValueError("%s: bad label name at %r" % (where, text[i:]))
        name = m.group(0)
        i += len(name)
        if text[i:i + 2] != '="':
            raise ValueError("%s: label %s without =\"" % (where, name))
        i += 2
        value = ""
        while True:
            if i >= len(text):
                raise ValueError("%s: label %s's value never ends" % (where, name))
            c = text[i]
            if c == "\\":
                nxt = text[i + 1:i + 2]
                if nxt not in ("\\", '"', "n"):
                    raise ValueError("%s: bad escape \\%s" % (where, nxt))
                value += "\n" if nxt == "n" else nxt
                i += 2
            elif c == '"':
                i += 1
                break
            elif c == "\n":
                raise ValueError("%s: a new line in a label" % where)
            else:
                value += c
                i += 1
        if name in labels:
            raise ValueError("%s: label %s twice" % (where, name))
        labels[name] = value
        if i < len(text):
            if text[i] != ",":
                raise ValueError("%s: expected , after label %s" % (where, name))
            i += 1
    return labels


def family_of(name, types):
    """The family a sample belongs to (a histogram's _bucket, _sum, _count)."""
    for suffix in ("_bucket", "_sum", "_count"):
        base = name[:-len(suffix)]
        if name.endswith(suffix) and types.get(base) in ("histogram", "summary"):
            return base
    return name


def parse_exposition(text):
    """{family: {"type": T, "help": H, "samples": [(name, labels, value)]}};
    raises ValueError on anything the format does not allow, and checks each
    histogram (cumulative buckets, +Inf equal to _count, a _sum)."""
    if not text.endswith("\n"):
        raise ValueError("the text does not end with a new line")
    families = {}
    types = {}
    seen = set()
    for n, line in enumerate(text.split("\n")[:-1], 1):
        where = "line %d" % n
        if line == "":
            continue
        if line.startswith("#"):
            m = re.fullmatch(r"# (HELP|TYPE) (%s) (.*)" % NAME, line)
            if not m:
                if re.match(r"# (HELP|TYPE)", line):
                    raise ValueError("%s: malformed %r" % (where, line))
                continue  # a comment
            kind, name, rest = m.groups()
            f = families.setdefault(name, {"type": None, "help": None, "samples": []})
            if kind == "TYPE":
                if rest not in TYPES:
                    raise ValueError("%s: unknown type %r" % (where, rest))
                if f["type"] is not None or f["samples"]:
                    raise ValueError("%s: TYPE of %s after its samples or twice" % (where, name))
                f["type"] = rest
                types[name] = rest
            else:
                if f["help"] is not None:
                    raise ValueError("%s: HELP of %s twice" % (where, name))
                f["help"] = rest
            continue
        m = re.fullmatch(r"(%s)(?:\{(.*)\})? (\S+)(?: (-?\d+))?" % NAME, line)
        if not m:
            raise ValueError("%s: not a sample: %r" % (where, line))
        name, labels_text, value_text, _ = m.groups()
        labels = parse_labels(labels_text or "", where)
        value = parse_value(value_text)
        key = (name, tuple(sorted(labels.items())))
        if key in seen:
            raise ValueError("%s: the series %s%s twice" % (where, name, labels))
        seen.add(key)
        family = family_of(name, types)
        f = families.setdefault(family, {"type": None, "help": None, "samples": []})
        if f["type"] is None:
            raise ValueError("%s: %s has no TYPE before its samples" % (where, family))
        if f["type"] == "counter" and (value < 0 or math.isnan(value)):
            raise ValueError("%s: counter %s is %r" % (where, name, value))
        f["samples"].append((name, labels, value))
    for family, f in families.items():
        if f["type"] == "histogram":
            check_histogram(family, f["samples"])
    return families


def check_histogram(family, samples):
    groups = {}
    for name, labels, value in samples:
        rest = tuple(sorted((k, v) for k, v in labels.items() if k != "le"))
        g = groups.setdefault(rest, {"buckets": [], "sum": None, "count": None})
        if name == family + "_bucket":
            if "le" not in labels:
                raise ValueError("%s: a bucket without le" % family)
            g["buckets"].append((parse_value(labels["le"]), value))
        elif name == family + "_sum":
            g["sum"] = value
        elif name == family + "_count":
            g["count"] = value
        else:
            raise ValueError("%s: stray sample %s" % (family, name))
    for rest, g in groups.items():
        bounds = [b for b, _ in g["buckets"]]
        if bounds != sorted(bounds) or len(set(bounds)) != len(bounds):
            raise ValueError("%s%s: buckets not in increasing order" % (family, rest))
        if not bounds or bounds[-1] != math.inf:
            raise ValueError("%s%s: no +Inf bucket" % (family, rest))
        counts = [c for _, c in g["buckets"]]
        if counts != sorted(counts):
            raise ValueError("%s%s: buckets not cumulative" % (family, rest))
        if g["count"] is None or g["sum"] is None:
            raise ValueError("%s%s: no _count or _sum" % (family, rest))
        if g["count"] != counts[-1]:
            raise ValueError("%s%s: _count %s is not the +Inf bucket %s" % (family, rest, g["count"], counts[-1]))


def parser_self_test():
    """The parser refuses what the format does not allow (else it would
    prove nothing about the board's text)."""
    good = ("# HELP a_total A.\n# TYPE a_total counter\na_total{x=\"1\",y=\"q\\\"\"} 3\n"
            "# TYPE h histogram\nh_bucket{le=\"0.5\"} 1\nh_bucket{le=\"+Inf\"} 2\nh_sum 0.7\nh_count 2\n")
    f = parse_exposition(good)
    check(f["a_total"]["samples"][0][1] == {"x": "1", "y": 'q"'}, "labels misread: %r" % f)
    bad = [
        "a 1",  # no new line at the end
        "a 1\n",  # no TYPE
        "# TYPE a counter\na -1\n",
        "# TYPE a counter\na{x=\"1\"} 1\na{x=\"1\"} 2\n",
        "# TYPE a gauge\na{x=1} 1\n",
        "# TYPE a gauge\na one\n",
        "# TYPE a gauge\n# TYPE a gauge\na 1\n",
        "# TYPE a sideways\na 1\n",
        "# TYPE h histogram\nh_bucket{le=\"1\"} 2\nh_bucket{le=\"+Inf\"} 1\nh_sum 1\nh_count 1\n",
        "# TYPE h histogram\nh_bucket{le=\"1\"} 1\nh_sum 1\nh_count 1\n",
        "# TYPE h histogram\nh_bucket{le=\"+Inf\"} 2\nh_sum 1\nh_count 3\n",
    ]
    for text in bad:
        try:
            parse_exposition(text)
        except ValueError:
            continue
        raise AssertionError("the parser took %r" % text)


def metrics(board):
    status, data = board.request("GET", "/metrics")
    check(status == 200, "/metrics: %d %r" % (status, data[:200]))
    return parse_exposition(data.decode("utf-8"))


def sample(families, name, **labels):
    """The value of one series; None when it is missing."""
    family = families.get(name) or families.get(re.sub(r"_(bucket|sum|count)$", "", name))
    for n, l, v in (family or {"samples": []})["samples"]:
        if n == name and l == labels:
            return v
    return None


def health(board):
    status, data = board.request("GET", "/healthz")
    return status, json.loads(data)


def short_recording():
    text, _ = record(ARGS.game, "30 -\n1 START\n200 X\n1 SELECT\n60 -\n", SCRATCH, "short")
    return text


def check_verification_counted(board, run):
    """The one verification of a fresh board, of run, in /metrics as its
    verdict is stored: counted once, with the CPU time its child used (more
    than nothing: it started a process and played the run), under its
    verdict alone. Returns the verdict and the CPU seconds."""
    verdict = board.wait_for_run(run)["status"]
    check(verdict in ("verified", "refused"), "the run's status: %r" % verdict)
    scraped = []

    def counted():
        scraped.append(metrics(board))
        return sample(scraped[-1], "korvozap_board_verifications_total", verdict=verdict) == 1

    wait_for(counted, "the verification counted in /metrics")
    m = scraped[-1]
    cpu = sample(m, "korvozap_board_verification_cpu_seconds_total", verdict=verdict)
    check(cpu is not None and 0 < cpu < 60, "the verification's CPU seconds: %r" % cpu)
    other = "refused" if verdict == "verified" else "verified"
    check(sample(m, "korvozap_board_verification_cpu_seconds_total", verdict=other) == 0 and
          sample(m, "korvozap_board_verifications_total", verdict="none") == 0,
          "CPU time counted under another verdict: %r" % m["korvozap_board_verification_cpu_seconds_total"])
    return verdict, cpu


# ---- the suites ---------------------------------------------------------------

def metrics_suite():
    parser_self_test()
    db = "sqlite:" + os.path.join(SCRATCH, "metrics.db")
    board = Board(ARGS.board, db, ["--rate-limit", "3"], workers=1)
    try:
        status, h = health(board)
        check(status == 200 and h["database"] is True and h["queue"] == 0, "healthz of a fresh board: %d %r" % (
            status, h))
        check(h["workers"] == 1 and h["workers_alive"] == 1, "healthz's workers: %r" % h)

        # The verifications' CPU time: every verdict's series there from the
        # start, at 0.
        m = metrics(board)
        for family in ("korvozap_board_verifications_total", "korvozap_board_verification_cpu_seconds_total"):
            check(m.get(family, {}).get("type") == "counter", "%s is missing or not a counter" % family)
            for verdict in ("verified", "refused", "none"):
                check(sample(m, family, verdict=verdict) == 0, "%s{verdict=%s} on a fresh board: %r" % (
                    family, verdict, m[family]["samples"]))

        token = board.player("ops1")
        run = board.submit(token, short_recording())
        verdict, cpu = check_verification_counted(board, run)
        # Kept in the database: a second board on it, with no workers of its
        # own, shows the same totals.
        second = Board(ARGS.board, db, workers=0)
        try:
            m2 = metrics(second)
            check(sample(m2, "korvozap_board_verification_cpu_seconds_total", verdict=verdict) == cpu and
                  sample(m2, "korvozap_board_verifications_total", verdict=verdict) == 1,
                  "a second board on the database: %r" % m2.get("korvozap_board_verification_cpu_seconds_total"))
        finally:
            second.close()
        for _ in range(3):
            board.request("GET", "/api/board")
        board.request("GET", "/api/runs/999999")
        board.request("GET", "/api/runs/%d/recording" % run)
        board.request("DELETE", "/api/board")
        # The fourth write a minute from this address is refused for rate.
        statuses = []
        for i in range(2, 6):
            statuses.append(board.json("POST", "/api/players", {"name": "ops%d" % i})[0])
            if statuses[-1] == 429:
                break
        check(statuses == [201, 429], "not one write allowed then refused for rate: %r" % statuses)

        m = metrics(board)
        expect = [
            ("korvozap_board_requests_total", dict(method="GET", route="/api/board", status="200"), 3),
            ("korvozap_board_requests_total", dict(method="GET", route="/api/runs/{id}", status="404"), 1),
            ("korvozap_board_requests_total", dict(method="GET", route="/api/runs/{id}/recording", status="200"), 1),
            ("korvozap_board_requests_total", dict(method="DELETE", route="/api/board", status="405"), 1),
            ("korvozap_board_requests_total", dict(method="POST", route="/api/runs", status="202"), 1),
            ("korvozap_board_requests_total", dict(method="POST", route="/api/players", status="429"), 1),
            ("korvozap_board_requests_total", dict(method="GET", route="/healthz", status="200"), 1),
            ("korvozap_board_rate_limited_total", {}, 1),
            ("korvozap_board_runs_accepted_total", {}, 1),
            ("korvozap_board_request_duration_seconds_count", dict(route="/api/board"), 4),  # and the DELETE
            ("korvozap_board_database_up", {}, 1),
            ("korvozap_board_runs", dict(status="queued"), 0),
            ("korvozap_board_workers", {}, 1),
            ("korvozap_board_workers_alive", {}, 1),
        ]
        for name, labels, value in expect:
            got = sample(m, name, **labels)
            check(got == value, "%s%r is %r, not %r" % (name, labels, got, value))
        verdicts = sum(v for n, l, v in m["korvozap_board_runs"]["samples"] if l["status"] != "queued")
        check(verdicts == 1, "runs with a verdict: %r" % m["korvozap_board_runs"]["samples"])
        # The scrape itself is open while it is answered.
        check(sample(m, "korvozap_board_connections_open") >= 1, "no connection open during the scrape")
        for family in ("korvozap_board_requests_total", "korvozap_board_request_duration_seconds"):
            check(m[family]["help"], "%s has no HELP" % family)

        # One line in the log for every request, in a form a machine reads.
        line = re.compile(r"korvozap-board: request time=(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z) "
                          r"address=127\.0\.0\.1 method=(\S+) route=(\S+) path=\"([^\"]*)\" status=(\d+) ms=(\d+\.\d\d)$")
        found = [line.match(l) for l in board.text().splitlines() if "request time=" in l]
        check(all(found), "malformed request lines:\n%s" % board.text())
        seen = [(f.group(2), f.group(4), f.group(5)) for f in found]
        check(("GET", "/api/runs/999999", "404") in seen and ("DELETE", "/api/board", "405") in seen and
              ("POST", "/api/players", "429") in seen, "requests missing from the log: %r" % seen)
        check(len([s for s in seen if s[1] == "/api/board" and s[0] == "GET"]) == 3, "three board reads logged")

        # A worker gone: /healthz says so until another runs.
        (pid,) = board.worker_pids()
        os.kill(pid, signal.SIGKILL)
        failing, end = None, time.time() + 5
        while time.time() < end and failing is None:
            status, h = health(board)
            if status == 503:
                failing = h
            time.sleep(0.02)
        check(failing and failing["workers_alive"] == 0 and failing["database"], "no 503 with a worker dead: %r" %
              failing)
        end = time.time() + 10
        while time.time() < end and health(board)[0] != 200:
            time.sleep(0.1)
        check(health(board)[0] == 200, "healthz did not recover with the worker started again")
        check(board.stop() == 0, "the board did not stop cleanly:\n%s" % board.text())
    finally:
        board.close()


def health_postgres_suite():
    pg = Postgres()
    board = None
    try:
        board = Board(ARGS.board, pg.fresh("health"), workers=1)
        check(health(board)[0] == 200, "healthz with the database up")
        check_verification_counted(board, board.submit(board.player("ops1"), short_recording()))
        pg._run([os.path.join(pg.bin, "pg_ctl"), "-D", pg.data, "-m", "immediate", "-w", "stop"])
        status, h = health(board)
        check(status == 503 and h["database"] is False and "queue" not in h, "healthz with the database down: %d %r" %
              (status, h))
        m = metrics(board)
        check(sample(m, "korvozap_board_database_up") == 0, "database_up with the database down")
        log = os.path.join(pg.dir, "log")
        pg._run([os.path.join(pg.bin, "pg_ctl"), "-D", pg.data, "-l", log, "-w", "-t", "60", "-o",
                 "-h 127.0.0.1 -p %d -k %s" % (pg.port, pg.dir), "start"])
        end = time.time() + 20
        while time.time() < end and health(board)[0] != 200:
            time.sleep(0.2)
        check(health(board)[0] == 200, "healthz did not recover with the database back")
    finally:
        if board:
            board.close()
        pg.close()


def get(board, path, headers=None):
    """status, headers (lower-case names) and body of a GET."""
    import http.client
    c = http.client.HTTPConnection("127.0.0.1", board.port, timeout=30)
    c.request("GET", path, headers=headers or {})
    r = c.getresponse()
    data = r.read()
    c.close()
    return r.status, {k.lower(): v for k, v in r.getheaders()}, data


def wait_for(condition, what, timeout=10):
    end = time.time() + timeout
    while time.time() < end:
        if condition():
            return
        time.sleep(0.05)
    raise AssertionError("not within %ss: %s" % (timeout, what))


def cache_checks(board, others, change):
    """The board's answers from memory: an ETag, 304 for the same version,
    and a change made elsewhere (change()) seen by this board and by
    others within the bound (0.1 s; a second allowed for a busy machine)."""
    status, h, body = get(board, "/api/board")
    check(status == 200 and h.get("etag", "").startswith('"') and "max-age" in h.get("cache-control", ""),
          "board's headers: %d %r" % (status, h))
    etag = h["etag"]
    status, h2, page = get(board, "/")
    check(status == 200 and h2.get("etag") == etag and b"<table>" in page, "the page's tag: %r" % h2)
    for path in ("/api/board", "/api/board?limit=100&offset=0", "/"):
        status, h3, empty = get(board, path, {"If-None-Match": etag})
        check(status == 304 and empty == b"" and h3.get("etag") == etag, "%s with its tag: %d %r" % (path, status, h3))
    check(get(board, "/api/board", {"If-None-Match": '"board-other"'})[0] == 200, "another tag gets the board")
    # Other limits are read from the database, uncached, and agree.
    status, h4, two = get(board, "/api/board?limit=2")
    check(status == 200 and "etag" not in h4 and json.loads(two)["entries"] == json.loads(body)["entries"][:2],
          "limit=2: %r" % two[:200])
    change()
    for b in [board] + list(others):
        wait_for(lambda: get(b, "/api/board")[1].get("etag") != etag and get(b, "/api/board")[2] != body,
                 "board on port %d sees the change" % b.port, timeout=2)
    check(get(board, "/api/board", {"If-None-Match": etag})[0] == 200, "an old tag after the change")


def admin(database, *args, status=0):
    """korvozap-board admin ARGS on database: its standard output; the exit
    status must be the one given."""
    r = subprocess.run([ARGS.board, "admin", "--database", database] + list(args), capture_output=True, text=True,
                       timeout=120)
    check(r.returncode == status, "admin %s: status %d, not %d\n%s%s" % (" ".join(args), r.returncode, status,
                                                                        r.stdout, r.stderr))
    if status != 0:
        check(r.stderr.startswith("korvozap-board: admin: "), "admin %s: no clear message: %r" % (args, r.stderr))
        return r.stderr
    # A board looks at the database's board version at most every 0.1 s: its
    # answers from memory may be that much behind a change.
    time.sleep(0.25)
    return r.stdout


def table(text):
    lines = text.strip().split("\n")
    head = lines[0].split("\t")
    return [dict(zip(head, l.split("\t"))) for l in lines[1:]]


def on_board(board):
    status, j = board.json("GET", "/api/board")
    check(status == 200, "board: %d" % status)
    return {e["player"]: e for e in j["entries"]}


def admin_suite(database, pg=None):
    board = Board(ARGS.board, database, workers=1)
    try:
        a, b = board.player("alice"), board.player("bob")
        run_a = board.submit(a, short_recording())
        text, _ = record(ARGS.game, "30 -\n1 START\n500 RIGHT+X\n1 SELECT\n60 -\n", SCRATCH, "other")
        run_b = board.submit(b, text)
        for run in (run_a, run_b):
            check(board.wait_for_run(run)["status"] == "verified", "run %d not verified" % run)
        players = {p["name"]: p for p in table(admin(database, "players"))}
        check(set(players) == {"alice", "bob"} and players["alice"]["runs"] == "1", "players: %r" % players)
        check(players["alice"]["best"] == str(on_board(board)["alice"]["score"]), "alice's best: %r" % players)
        runs = table(admin(database, "runs", "--player", "bob"))
        check([r["id"] for r in runs] == [str(run_b)] and runs[0]["status"] == "verified", "bob's runs: %r" % runs)
        shown = admin(database, "show-run", str(run_a))
        check("status\tverified" in shown and re.search(r"recorded by\tkorvozap .* build \S+", shown) and
              "game 1\tscore" in shown, "show-run: %s" % shown)
        build = re.search(r"build (\S+)", shown).group(1)

        # Answers from memory, and a change made by another process (the
        # operator's command) seen within the bound, also by a second board on
        # the same database.
        others = [Board(ARGS.board, database, workers=0)] if pg else []
        try:
            cache_checks(board, others, lambda: admin(database, "hide", str(run_b)))
        finally:
            for o in others:
                o.close()
        admin(database, "unhide", str(run_b))

        # Hidden: off the board, kept, and its page says so; then back.
        admin(database, "hide", str(run_a))
        check("alice" not in on_board(board) and "bob" in on_board(board), "a hidden run on the board")
        status, j = board.json("GET", "/api/runs/%d" % run_a)
        check(status == 200 and j["hidden"] is True and j["status"] == "verified", "hidden run's page: %r" % j)
        admin(database, "unhide", str(run_a))
        check("alice" in on_board(board), "an unhidden run not back on the board")
        check(board.json("GET", "/api/runs/%d" % run_a)[1]["hidden"] is False, "unhidden run still hidden")

        # Renamed: the board shows the new name; a name taken or not a name is refused.
        admin(database, "rename-player", "alice", "alicia")
        check("alicia" in on_board(board) and "alice" not in on_board(board), "rename not on the board")
        check("taken" in admin(database, "rename-player", "alicia", "bob", status=1), "rename onto bob")
        admin(database, "rename-player", "alicia", "a b", status=2)

        # A new token: the old one no longer works, the new one does.
        token = admin(database, "new-token", "bob").strip()
        check(re.fullmatch(r"[0-9a-f]{32}", token), "new token: %r" % token)
        text2, _ = record(ARGS.game, "30 -\n1 START\n300 LEFT+X\n1 SELECT\n60 -\n", SCRATCH, "third")
        status, _ = board.json("POST", "/api/runs", text2, b)
        check(status == 401, "the revoked token still works: %d" % status)
        run_b2 = board.submit(token, text2)
        board.wait_for_run(run_b2)

        # Verified again: the same verdicts; a verdict changed behind the
        # board's back (as a new build would) is reported and made right.
        out = admin(database, "reverify", "--player", "alicia", "--wait", "120")
        check("1 runs queued" in out and "1 verified again, 0 verdicts changed" in out, "reverify: %s" % out)
        before = on_board(board)["bob"]["score"]
        own = max(g["score"] for g in board.json("GET", "/api/runs/%d" % run_b)[1]["games"])
        tamper(database, pg, run_b)
        out = admin(database, "reverify", "--all", "--wait", "120")
        check("3 verified again, 1 verdicts changed" in out and
              "run %d: refused -> verified, score %d" % (run_b, own) in out, "reverify --all: %s" % out)
        check(on_board(board)["bob"]["score"] == before, "bob's best after reverifying")
        check("0 runs queued" in admin(database, "reverify", "--build", "nosuchbuild"), "a build that made no run")
        check("3 runs queued" in admin(database, "reverify", "--build", build, "--wait", "0"), "reverify --build")
        for run in (run_a, run_b, run_b2):
            board.wait_for_run(run)

        # A hidden run's player keeps their best from their other runs.
        best_of = {}
        for run in (run_b, run_b2):
            j = board.wait_for_run(run)
            check(j["status"] == "verified" and j["games"], "bob's run %d: %r" % (run, j))
            best_of[run] = max(g["score"] for g in j["games"])
        top = max(best_of, key=lambda r: (best_of[r], -r))
        rest = run_b2 if top == run_b else run_b
        check(on_board(board)["bob"]["score"] == best_of[top], "bob's best before hiding: %r" % on_board(board))
        admin(database, "hide", str(top))
        check(on_board(board).get("bob", {}).get("score") == best_of[rest] and
              on_board(board)["bob"]["run"] == rest, "bob's best with run %d hidden: %r" % (top, on_board(board)))
        admin(database, "unhide", str(top))
        check(on_board(board)["bob"]["run"] == top, "bob's best run back: %r" % on_board(board))

        if pg is None:
            # A backup made while the board runs, and restored while it runs.
            copy = os.path.join(SCRATCH, "copy.db")
            admin(database, "backup", copy)
            board.player("carol")
            check("carol" in admin(database, "players"), "carol not made")
            admin(database, "restore", copy)
            names = {p["name"] for p in table(admin(database, "players"))}
            check(names == {"alicia", "bob"}, "players after the restore: %r" % names)
            check(set(on_board(board)) == {"alicia", "bob"}, "the board after the restore: %r" % on_board(board))
            check(health(board)[0] == 200, "healthz after the restore")
            board.player("dave")  # the board still writes
            with open(os.path.join(SCRATCH, "junk.db"), "w") as f:
                f.write("not a database\n")
            admin(database, "restore", os.path.join(SCRATCH, "junk.db"), status=1)
        else:
            check("pg_dump" in admin(database, "backup", os.path.join(SCRATCH, "x"), status=2), "backup on PostgreSQL")

        # Forgotten: the player and all their runs.
        check("removed with 2 runs" in admin(database, "remove-player", "bob"), "remove-player")
        check("bob" not in on_board(board), "a removed player on the board")
        check(board.json("GET", "/api/runs/%d" % run_b)[0] == 404, "a removed player's run still served")

        # Bad input: a clear message and status 2 (the command line) or 1 (nothing so named).
        for args, status in [(["nosuch"], 2), (["hide", "abc"], 2), (["hide"], 2), (["hide", "99999"], 1),
                             (["unhide", "99999"], 1), (["show-run", "-1"], 2),
                             (["remove-player", "nobody"], 1), (["new-token", "nobody"], 1),
                             (["show-player", "nobody"], 1), (["rename-player", "nobody", "zed"], 1),
                             (["reverify"], 2), (["reverify", "--player", "nobody"], 1), (["runs", "--bogus"], 2),
                             (["reverify", "--all", "--wait", "soon"], 2), (["reverify", "--build"], 2),
                             (["runs", "--player", "nobody"], 1), (["backup"], 2),
                             (["players", "extra"], 2), (["show-run", "424242"], 1)]:
            admin(database, *args, status=status)
        if pg is None:
            for args in (["restore", os.path.join(SCRATCH, "nosuch.db")],
                         ["backup", os.path.join(SCRATCH, "no", "such", "folder.db")]):
                admin(database, *args, status=1)
            # A mistyped database is refused, not made empty.
            typo = os.path.join(SCRATCH, "typo", "board.db")
            check("no database" in admin("sqlite:" + typo, "players", status=1), "a database that is not there")
            check(not os.path.exists(os.path.dirname(typo)), "admin made a database that was not there")
        # The URL missing.
        r = subprocess.run([ARGS.board, "admin", "--database"], capture_output=True, text=True, timeout=60)
        check(r.returncode == 2 and r.stderr.startswith("korvozap-board: admin: "), "admin --database: %d %r" % (
            r.returncode, r.stderr))
        check(board.stop() == 0, "the board did not stop cleanly")
    finally:
        board.close()


def tamper(database, pg, run):
    """A run's verdict changed behind the board's back: refused, no games."""
    sql = "UPDATE runs SET status = 'refused', reason = 'tampered' WHERE id = %d; DELETE FROM games WHERE run_id = %d" % (
        run, run)
    if pg is None:
        import sqlite3
        db = sqlite3.connect(database[len("sqlite:"):], timeout=10)
        db.executescript(sql)
        db.close()
    else:
        subprocess.run(["psql", database, "-q", "-c", sql], check=True)


def admin_sqlite_suite():
    admin_suite("sqlite:" + os.path.join(SCRATCH, "admin.db"))


def admin_postgres_suite():
    pg = Postgres()
    try:
        admin_suite(pg.fresh("admin"), pg)
    finally:
        pg.close()


def check_client_addresses(board, https):
    """The board behind nginx (--trusted-proxy 127.0.0.1) sees each client's
    own address, as nginx sets it in X-Real-IP, whatever the client sent
    there; a client that reaches the board directly cannot name another
    address; nginx's connections are not limited per address, others are."""
    import http.client
    import socket

    def address_of(path):
        # (Logged as the request ends, just after its answer.)
        line = board.wait_for_log(re.escape('path="%s"' % path), timeout=10)
        lines = [l for l in board.text().splitlines() if 'path="%s"' % path in l]
        check(lines == [line], "not one log line for %s: %r" % (path, lines))
        return re.search(r" address=(\S+) ", lines[0]).group(1)

    cases = [  # (source, X-Real-IP sent, the address the board must see)
        ("127.0.0.2", None, "127.0.0.2"),
        ("127.0.0.3", None, "127.0.0.3"),
        ("127.0.0.3", "203.0.113.9", "127.0.0.3"),  # forged: nginx replaces it
    ]
    for n, (source, forged, seen) in enumerate(cases):
        path = "/api/runs/%d" % (900000 + n)
        status, _ = https("GET", path, source=source, headers={"X-Real-IP": forged} if forged else None)
        check(status == 404, "%s through nginx: %d" % (path, status))
        check(address_of(path) == seen, "through nginx from %s (X-Real-IP %s): the board saw %s, not %s" % (
            source, forged, address_of(path), seen))
    # Straight to the board: only a trusted proxy names the client.
    direct = [  # (source, X-Real-IP headers, seen)
        ("127.0.0.4", ["203.0.113.9"], "127.0.0.4"),  # not a trusted proxy
        ("127.0.0.1", ["203.0.113.9"], "203.0.113.9"),  # the proxy's own address
        ("127.0.0.1", ["203.0.113.9", "198.51.100.1"], "127.0.0.1"),  # two: neither taken
        ("127.0.0.1", ["not-an-address"], "127.0.0.1"),
        ("127.0.0.1", ["2001:DB8:0::1"], "2001:db8::1"),  # written one way only
    ]
    for n, (source, reals, seen) in enumerate(direct):
        path = "/api/runs/%d" % (910000 + n)
        c = http.client.HTTPConnection("127.0.0.1", board.port, timeout=30, source_address=(source, 0))
        c.putrequest("GET", path)
        for r in reals:
            c.putheader("X-Real-IP", r)
        c.endheaders()
        status = c.getresponse().status
        c.close()
        check(status == 404 and address_of(path) == seen, "straight from %s with X-Real-IP %r: %d, the board saw "
              "%s, not %s" % (source, reals, status, address_of(path), seen))
    # /metrics through nginx to the machine itself only.
    check(https("GET", "/metrics", source="127.0.0.1")[0] == 200, "/metrics through nginx from the machine")
    check(https("GET", "/metrics", source="127.0.0.2")[0] == 403, "/metrics through nginx from elsewhere")
    # Connections at once (--max-per-address 2): four idle ones from the
    # proxy's address are all kept, two of four from another.
    held = {}
    socks = []
    try:
        for source in ("127.0.0.1", "127.0.0.5"):
            for _ in range(4):
                s = socket.create_connection(("127.0.0.1", board.port), timeout=5, source_address=(source, 0))
                socks.append((source, s))
        time.sleep(0.5)
        for source, s in socks:
            s.setblocking(False)
            try:
                closed = s.recv(1) == b""
            except BlockingIOError:
                closed = False
            except OSError:
                closed = True
            held[source] = held.get(source, 0) + (not closed)
    finally:
        for _, s in socks:
            s.close()
    check(held == {"127.0.0.1": 4, "127.0.0.5": 2}, "connections held per address: %r" % held)


def tls_suite():
    """nginx from Debian in front of the board with dist/board's
    configuration and a certificate made for the test by a private authority:
    the page, and the game's client (korvozap --submit) verifying the
    certificate against board_ca_file; without it the client refuses."""
    import ssl
    import http.client
    nginx = shutil.which("nginx") or "/usr/sbin/nginx"
    check(os.path.exists(nginx), "nginx is not installed (scripts/setup.sh test installs it)")
    tls = os.path.join(SCRATCH, "tls")
    os.makedirs(os.path.join(tls, "temp"))
    os.chmod(os.path.join(tls, "temp"), 0o777)

    def openssl(*args):
        subprocess.run(["openssl"] + list(args), check=True, cwd=tls, capture_output=True, timeout=60)

    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
            "-subj", "/CN=Korvo Zap test authority")
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", "board.key", "-out", "board.csr", "-subj",
            "/CN=127.0.0.1")
    with open(os.path.join(tls, "san"), "w") as f:
        f.write("subjectAltName=IP:127.0.0.1\n")
    openssl("x509", "-req", "-in", "board.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-out",
            "board.pem", "-days", "2", "-extfile", "san")

    # nginx on this machine is the board's trusted proxy; two connections
    # at once from any other address.
    board = Board(ARGS.board, "sqlite:" + os.path.join(SCRATCH, "tls.db"),
                  ["--trusted-proxy", "127.0.0.1", "--max-per-address", "2"], workers=1)
    proxy = None
    try:
        from board_helpers import free_port
        port = free_port()
        with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "dist", "board",
                               "nginx-korvozap-board.conf")) as f:
            site = f.read()
        replacements = [("listen 443 ssl http2;", "listen 127.0.0.1:%d ssl http2;" % port),
                        ("listen [::]:443 ssl http2;", ""),
                        ("/etc/ssl/certs/korvozap-board.pem", os.path.join(tls, "board.pem")),
                        ("/etc/ssl/private/korvozap-board.key", os.path.join(tls, "board.key")),
                        ("server 127.0.0.1:8080;", "server 127.0.0.1:%d;" % board.port)]
        for old, new in replacements:
            check(old in site, "the nginx configuration no longer holds %r" % old)
            site = site.replace(old, new)
        with open(os.path.join(tls, "site.conf"), "w") as f:
            f.write(site)
        temp = os.path.join(tls, "temp")
        with open(os.path.join(tls, "nginx.conf"), "w") as f:
            f.write("daemon off;\n%spid %s/nginx.pid;\nerror_log %s/error.log;\nevents {}\nhttp {\n"
                    "  access_log off;\n  client_body_temp_path %s/body;\n  proxy_temp_path %s/proxy;\n"
                    "  fastcgi_temp_path %s/fastcgi;\n  uwsgi_temp_path %s/uwsgi;\n  scgi_temp_path %s/scgi;\n"
                    "  include %s/site.conf;\n}\n" % ("user nobody nogroup;\n" if os.getuid() == 0 else "", tls, tls,
                                                     temp, temp, temp, temp, temp, tls))
        r = subprocess.run([nginx, "-t", "-c", os.path.join(tls, "nginx.conf"), "-p", tls, "-e",
                            os.path.join(tls, "error.log")], capture_output=True, text=True, timeout=30)
        check(r.returncode == 0, "nginx -t: %s" % r.stderr)
        proxy = subprocess.Popen([nginx, "-c", os.path.join(tls, "nginx.conf"), "-p", tls, "-e",
                                  os.path.join(tls, "error.log")], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        context = ssl.create_default_context(cafile=os.path.join(tls, "ca.pem"))

        def https(method, path, body=None, source="127.0.0.1", headers=None):
            c = http.client.HTTPSConnection("127.0.0.1", port, context=context, timeout=30,
                                            source_address=(source, 0))
            headers = dict(headers or {})
            if body:
                headers["Content-Type"] = "application/json"
            c.request(method, path, body=body, headers=headers)
            r = c.getresponse()
            data = r.read()
            c.close()
            return r.status, data

        def up():
            try:
                return https("GET", "/healthz")[0] == 200
            except OSError:
                return False

        wait_for(up, "nginx answering with TLS")
        status, page = https("GET", "/")
        check(status == 200 and b"<table>" in page, "the page through nginx: %d" % status)
        # Without the private authority, the certificate is refused.
        try:
            http.client.HTTPSConnection("127.0.0.1", port, context=ssl.create_default_context(), timeout=10).request(
                "GET", "/")
            raise AssertionError("a certificate of an unknown authority was taken")
        except ssl.SSLCertVerificationError:
            pass

        check_client_addresses(board, https)

        # The game's client through it.
        home = os.path.join(SCRATCH, "home")
        os.makedirs(os.path.join(home, "config", "korvozap"))
        env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_DATA_HOME=os.path.join(home, "data"))
        recording = os.path.join(SCRATCH, "tls.rec")
        with open(recording, "w") as f:
            f.write(short_recording())

        def submit(ca):
            with open(os.path.join(home, "config", "korvozap", "korvozap.cfg"), "w") as f:
                f.write("board_url = https://127.0.0.1:%d/\nboard_name = Tls_1\n%s" % (
                    port, "board_ca_file = %s\n" % os.path.join(tls, "ca.pem") if ca else ""))
            r = subprocess.run([ARGS.game, "--submit", recording], env=env, capture_output=True, text=True,
                               timeout=180)
            return r.returncode, r.stdout + r.stderr

        status, out = submit(False)
        check(status == 1 and "certificate" in out.lower(), "the client took an unknown authority: %d %s" % (
            status, out))
        status, out = submit(True)
        check(status == 0 and "Verified:" in out, "the client through TLS: %d %s" % (status, out))

        # The limits kept in nginx, in front of every board: the writes from
        # one address past the burst are refused there.
        statuses = [https("POST", "/api/players", json.dumps({"name": "flood%d" % i}))[0] for i in range(15)]
        check(429 in statuses and statuses[0] == 201, "nginx's limit on writes: %r" % statuses)
        made = len(re.findall(r"new player flood", board.text()))
        check(made == statuses.count(201), "%d players made by the board, %d taken by nginx" % (
            made, statuses.count(201)))
    finally:
        if proxy:
            proxy.terminate()
            proxy.wait(timeout=30)
        board.close()


SUITES = {
    "tls": tls_suite,
    "metrics-sqlite": metrics_suite,
    "health-postgresql": health_postgres_suite,
    "admin-sqlite": admin_sqlite_suite,
    "admin-postgresql": admin_postgres_suite,
}


def main():
    global ARGS, SCRATCH
    parser = argparse.ArgumentParser()
    parser.add_argument("suite", choices=sorted(SUITES))
    parser.add_argument("--board", required=True)
    parser.add_argument("--game", required=True)
    ARGS = parser.parse_args()
    SCRATCH = tempfile.mkdtemp(prefix="board-ops-")
    os.chmod(SCRATCH, 0o755)
    try:
        SUITES[ARGS.suite]()
    except Exception:
        traceback.print_exc()
        print("FAILED: %s" % ARGS.suite)
        return 1
    finally:
        shutil.rmtree(SCRATCH, ignore_errors=True)
    print("passed: %s" % ARGS.suite)
    return 0


if __name__ == "__main__":
    sys.exit(main())
