#!/usr/bin/env python3
"""Server tests of korvozap-board: a real board process on a free loopback
port, spoken to over HTTP, with a real database (SQLite, or a PostgreSQL
server of the test's own), verifying recordings made by the real game.

  test_board.py SUITE --board B --game G --autoplay A --corpus DIR

SUITE: api-sqlite, api-postgresql, hostile, client, world, durability-sqlite,
durability-postgresql, shared-postgresql, hostile-verifier-sqlite,
hostile-verifier-postgresql, boards-sqlite, boards-postgresql."""

import argparse
import hashlib
import json
import os
import re
import shutil
import signal
import socket
import sqlite3
import subprocess
import sys
import tempfile
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from board_helpers import Board, Postgres, free_port, last_trace, record, verifications  # noqa: E402

ARGS = None
SCRATCH = None
FAILURES = []


def check(condition, message):
    if not condition:
        raise AssertionError(message)


# ---- recordings ---------------------------------------------------------------

_cache = {}


def bot_game():
    """A computer player's game to game over and back to the title: the
    recording (with its checks) and the trace of the same run."""
    if "bot" in _cache:
        return _cache["bot"]
    auto = os.path.join(SCRATCH, "auto.rec")
    subprocess.run([ARGS.autoplay, "--record", auto, "--worlds", "1"], check=True, stdout=subprocess.DEVNULL,
                   timeout=300)
    with open(auto) as f:
        lines = [l for l in f.read().splitlines() if l and not l.startswith("#")]
    # Then it stands still and fires until its ships are gone, and the
    # game-over screen returns to the title.
    script = "\n".join(lines) + "\n30000 X\n"
    text, trace = record(ARGS.game, script, SCRATCH, "bot")
    passes = last_trace(trace)
    over = [i for i, p in enumerate(passes) if p["gamestate"] == 4]
    check(over, "the bot's game never reached game over")
    back = next(i for i in range(over[0], len(passes)) if passes[i]["gamestate"] == 0)
    # The recording ends a little after the title is back.
    text, trace = record(ARGS.game, script, SCRATCH, "bot", frames=back + 120)
    _cache["bot"] = (text, last_trace(trace))
    return _cache["bot"]


def several_games():
    """Three games in one run: left with SELECT, left again after some
    firing, and a third left at once; with the trace of the run."""
    if "several" in _cache:
        return _cache["several"]
    script = ("30 -\n1 START\n400 -\n1 SELECT\n60 -\n1 START\n900 X\n1 SELECT\n60 -\n1 START\n300 RIGHT+X\n"
              "1 SELECT\n120 -\n")
    text, trace = record(ARGS.game, script, SCRATCH, "several")
    _cache["several"] = (text, last_trace(trace))
    return _cache["several"]


def games_in_trace(passes):
    """Each game of a trace: (score, world) on its last pass in play, its
    passes counted from 1."""
    games = []
    playing = False
    for i, p in enumerate(passes):
        if p["gamestate"] != 0 and not playing:
            playing = True
            games.append({"first": i + 1})
        if p["gamestate"] == 0 and playing:
            playing = False
            games[-1].update(last=i + 1, score=p["score"], world=p["world"])
    return games


def short_run(tag):
    """A short recording of its own (a distinct digest per tag): one game
    left at once."""
    script = "%d -\n1 START\n200 -\n1 SELECT\n30 -\n" % (20 + tag)
    text, _ = record(ARGS.game, script, SCRATCH, "short%d" % tag)
    return text


# ---- the suites -----------------------------------------------------------------


def api_suite(database):
    board = Board(ARGS.board, database, ["--rate-limit", "0"], workers=2)
    try:
        # Players: names, taken names, bad bodies.
        token = board.player("Ace_1-x")
        check(re.fullmatch(r"[0-9a-f]{32}", token), "a token is 32 hex digits: %r" % token)
        status, j = board.json("POST", "/api/players", {"name": "Ace_1-x"})
        check(status == 409 and "taken" in j["error"], (status, j))
        bad_names = ["", "x" * 17, "a b", "<b>x</b>", "x'--", "Robert'); DROP TABLE players;--", "\u00e9l\u00e8ve",
                     "a/b", 7, None]
        for name in bad_names:
            status, j = board.json("POST", "/api/players", {"name": name})
            check(status == 400 and "error" in j, ("name", name, status, j))
        for body in ["", "{", "[]", '{"nom": "x"}', b"\xff\xfe{}", '"name"']:
            status, j = board.json("POST", "/api/players", body)
            check(status == 400 and "error" in j, ("body", body, status, j))
        check(board.json("POST", "/api/players", {"name": "x" * 16})[0] == 201, "16 characters are a name")

        # Runs: the token, the body.
        text, passes = bot_game()
        for t in [None, "0" * 32, token[:-1], token + "0", "Basic " + token]:
            status, j = board.json("POST", "/api/runs", text, t)
            check(status == 401 and "error" in j, ("token", t, status, j))
        status, j = board.json("POST", "/api/runs", "1 -\n2 BOGUS\n", token)
        check(status == 400 and "2:" in j["error"] and "BOGUS" in j["error"], (status, j))
        status, j = board.json("POST", "/api/runs", "", token)
        check(status == 400, (status, j))
        status, j = board.json("POST", "/api/runs", "1 -\n" + "<script>alert(1)</script>" * 3 + "\n", token)
        check(status == 400 and len(j["error"]) < 200, ("a bad line is quoted short", status, j))

        # The bot's game, verified to the score of its own trace.
        run = board.submit(token, text)
        status, j = board.json("POST", "/api/runs", text, token)
        check(status == 409, ("the same recording again", status, j))
        result = board.wait_for_run(run)
        check(result["status"] == "verified", result)
        check(result["player"] == "Ace_1-x" and result["id"] == run, result)
        expected = games_in_trace(passes)
        check(len(result["games"]) == 1, result)
        game = result["games"][0]
        check(game["score"] == expected[0]["score"] and game["score"] > 0, (game, expected))
        check(game["world"] == expected[0]["world"] and game["world"] >= 2, (game, expected))
        check(game["ended"] == "game over", game)
        check(game["first_pass"] == expected[0]["first"] and game["last_pass"] == expected[0]["last"], (game, expected))
        status, data = board.request("GET", "/api/runs/%d/recording" % run)
        check(status == 200 and data == text.encode(), "the recording comes back as it was sent")

        # A check changed in the middle: refused at its pass.
        lines = text.splitlines()
        at = [i for i, l in enumerate(lines) if l.startswith("# check ")]
        middle = at[len(at) // 2]
        pass_no = int(lines[middle].split()[2])
        digest = lines[middle].split()[3]
        lines[middle] = "# check %d %s" % (pass_no, ("0" if digest[0] != "0" else "1") + digest[1:])
        tampered = board.submit(token, "\n".join(lines) + "\n")
        result = board.wait_for_run(tampered)
        check(result["status"] == "refused" and "pass %d" % pass_no in result["reason"], result)
        check(result["games"] == [], result)

        # Several games in one run, each from the run itself.
        other = board.player("second")
        text2, passes2 = several_games()
        run2 = board.submit(other, text2)
        result = board.wait_for_run(run2)
        check(result["status"] == "verified", result)
        expected = games_in_trace(passes2)
        check(len(result["games"]) == len(expected) == 3, (result, expected))
        for got, want in zip(result["games"], expected):
            check(got["score"] == want["score"] and got["world"] == want["world"], (got, want))
            check(got["ended"] == "left", got)
            check(got["first_pass"] == want["first"] and got["last_pass"] == want["last"], (got, want))

        # Refusals: no game, longer than eight hours, a check past the end.
        for script, reason in [("600 -\n", "no game"), ("1728001 -\n", "8 hours"),
                               ("10 -\n# check 11 0\n", "outside")]:
            r = board.submit(token, script)
            result = board.wait_for_run(r)
            check(result["status"] == "refused" and reason in result["reason"], (script, result))

        # Bytes that are not UTF-8 in a comment: kept and given back as they came.
        odd = b"# \xff\xfe\xc3( not text\n" + short_run(1).encode()
        r = board.submit(token, odd)
        check(board.wait_for_run(r)["status"] == "verified", "a comment of any bytes is a comment")
        check(board.request("GET", "/api/runs/%d/recording" % r)[1] == odd, "the bytes come back")

        # The board: each player's best game, best first.
        third = board.player("third")
        board.wait_for_run(board.submit(third, short_run(2)))
        status, j = board.json("GET", "/api/board")
        check(status == 200, j)
        names = [e["player"] for e in j["entries"]]
        check(names[0] == "Ace_1-x" and set(names) == {"Ace_1-x", "second", "third"}, j)
        check([e["rank"] for e in j["entries"]] == [1, 2, 3], j)
        scores = [e["score"] for e in j["entries"]]
        check(scores == sorted(scores, reverse=True), j)
        top = j["entries"][0]
        check(top["run"] == run and top["score"] == game["score"] and top["first_pass"] == game["first_pass"], top)
        check(re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ", top["date"]), top)
        status, j = board.json("GET", "/api/board?limit=1&offset=1")
        check(status == 200 and [e["rank"] for e in j["entries"]] == [2], j)
        for query in ["limit=0", "limit=1001", "limit=x", "offset=-1", "limit=1%3BDROP%20TABLE%20best"]:
            status, j = board.json("GET", "/api/board?" + query)
            check(status == 400, (query, status, j))

        # Unknown runs and pages.
        for path in ["/api/runs/999999", "/api/runs/abc", "/api/runs/1/other", "/nothing", "/api/runs/1%27"]:
            status, j = board.json("GET", path)
            check(status == 404 and "error" in j, (path, status, j))
        status, _ = board.request("DELETE", "/api/board")
        check(status == 405, status)

        # The page: every entry with its watch link, nothing unescaped.
        status, page = board.request("GET", "/")
        page = page.decode()
        check(status == 200 and "Ace_1-x" in page, page[:500])
        check(re.findall(r"<script[^>]*>", page) == ['<script src="/site/site.js" defer>'], page[:1500])
        check('href="/play/?input=../api/runs/%d/recording&amp;sound=1&amp;start=%d"' % (run, game["first_pass"])
              in page, page)
    finally:
        board.stop()
        log = board.text()
        board.close()
    # Nothing was verified twice.
    check(len(re.findall(r"run %d verified" % run, log)) == 1, log)


def hostile_suite():
    database = "sqlite:" + os.path.join(SCRATCH, "hostile.db")
    # (No quota of waiting runs: the corpus's bodies are sent by one player.)
    board = Board(ARGS.board, database, ["--rate-limit", "0", "--queue-quota", "100000", "--request-timeout", "3",
                                     "--idle-timeout", "3", "--verify-cpu", "3"],
                  workers=1)
    try:
        token = board.player("fuzz")
        # The fuzz targets' corpus as bodies: a clear answer each, never a crash.
        answers = {}
        for kind in sorted(os.listdir(ARGS.corpus)):
            folder = os.path.join(ARGS.corpus, kind)
            for name in sorted(os.listdir(folder)):
                with open(os.path.join(folder, name), "rb") as f:
                    body = f.read()
                for path in ["/api/runs", "/api/players"]:
                    status, data = board.request("POST", path, body, token)
                    check(status in (201, 202, 400, 409, 413), (kind, name, path, status, data[:200]))
                    json.loads(data)
                    answers[status] = answers.get(status, 0) + 1
        check(answers.get(400, 0) > 100, answers)

        # Oversized, told by its length: refused before the body is sent.
        s = socket.create_connection(("127.0.0.1", board.port), timeout=10)
        s.sendall(b"POST /api/runs HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token.encode() +
                  b"\r\nContent-Length: 4194305\r\n\r\n")
        reply = s.recv(4096)
        check(reply.startswith(b"HTTP/1.1 413"), reply)
        s.close()
        # Exactly 4 MiB is taken (and refused as a recording).
        status, j = board.json("POST", "/api/runs", b"1 -\n" + b"#" * (4 * 1024 * 1024 - 5) + b"\n", token)
        check(status == 400 or status == 202, (status, j))
        # Without a length (chunked): refused before it is read (its memory
        # cannot be counted beforehand).
        s = socket.create_connection(("127.0.0.1", board.port), timeout=10)
        s.sendall(b"POST /api/runs HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token.encode() +
                  b"\r\nTransfer-Encoding: chunked\r\n\r\n")
        chunk = b"# " + b"x" * 65533 + b"\n"
        sent = 0
        reply = b""
        try:
            while sent < 8 * 1024 * 1024:
                s.sendall(b"%x\r\n" % len(chunk) + chunk + b"\r\n")
                sent += len(chunk)
        except (BrokenPipeError, ConnectionResetError):
            pass
        try:
            reply = s.recv(4096)
        except ConnectionResetError:
            reply = b""
        s.close()
        check(sent < 8 * 1024 * 1024 or reply.startswith(b"HTTP/1.1 411"), (sent, reply[:100]))
        check(reply == b"" or reply.startswith(b"HTTP/1.1 411"), reply[:100])

        # Slow: one byte a second is cut off at the request's time limit.
        s = socket.create_connection(("127.0.0.1", board.port), timeout=20)
        s.sendall(b"POST /api/runs HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token.encode() +
                  b"\r\nContent-Length: 100\r\n\r\n")
        started = time.time()
        reply = b""
        try:
            for _ in range(20):
                s.sendall(b"1")
                time.sleep(1)
                s.setblocking(False)
                try:
                    reply = s.recv(4096)
                except BlockingIOError:
                    reply = None
                s.setblocking(True)
                if reply is not None:
                    break
        except (BrokenPipeError, ConnectionResetError):
            reply = b""
        took = time.time() - started
        s.close()
        check(took < 8, "a slow body was cut off after %.1f s" % took)
        check(reply == b"" or reply.startswith(b"HTTP/1.1 408"), reply)

        # Truncated: the length promised, less sent, the connection closed.
        s = socket.create_connection(("127.0.0.1", board.port), timeout=10)
        s.sendall(b"POST /api/runs HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token.encode() +
                  b"\r\nContent-Length: 1000\r\n\r\n1 -\n2 START\n")
        s.close()
        # Garbage instead of HTTP: answered or closed, at the latest when
        # the connection has been idle for its time.
        s = socket.create_connection(("127.0.0.1", board.port), timeout=10)
        s.sendall(b"\x00\xff\xfe GARBAGE \r\n\r\n")
        reply = s.recv(4096)
        s.close()
        check(reply == b"" or reply.startswith(b"HTTP/1.1 400"), reply)
        # The board still answers, and nothing of the truncated body was taken.
        status, j = board.json("GET", "/api/board")
        check(status == 200, (status, j))
        check(board.process.poll() is None, "the board is still running")
    finally:
        board.close()

    # A board limited to 3 writes a minute answers the 4th with 429.
    board = Board(ARGS.board, "sqlite:" + os.path.join(SCRATCH, "rate.db"), ["--rate-limit", "3"], workers=0)
    try:
        statuses = [board.json("POST", "/api/players", {"name": "p%d" % i})[0] for i in range(5)]
        check(statuses == [201, 201, 201, 429, 429], statuses)
    finally:
        board.close()


def verifier_suite(database, pg=None):
    """The verifier against an attacker: copies of another player's game, a
    flood from one player, a verifying child that would steal or reach out,
    and limits hit by a busy machine."""
    alice_text, _ = bot_game()
    env = dict(os.environ, PGPASSWORD="not-for-the-child")
    board = Board(ARGS.board, database, ["--rate-limit", "0", "--retry-delay", "1"], workers=1, env=env)
    try:
        alice = board.player("alice")
        mallory = board.player("mallory")
        original = board.submit(alice, alice_text)
        result = board.wait_for_run(original)
        check(result["status"] == "verified" and result["games"][0]["score"] > 0, result)
        score = result["games"][0]["score"]

        # Copies of alice's game sent by mallory, each refused as hers.
        lines = alice_text.splitlines()
        header = [l for l in lines if l.startswith("#") and not l.startswith("# check ")]
        plain = [l for l in lines if not l.startswith("#")]
        copies = {
            "comments, the header changed, passes appended":
                "# recorded by mallory's own build\n# a fine game\n" +
                "\n".join(l for l in lines if l not in header) + "\n1 -\n600 X\n",
            "the checks left out": "\n".join(plain) + "\n",
            "a game of his own played after hers": alice_text + "1 START\n400 RIGHT+X\n1 SELECT\n60 -\n",
        }
        for what, text in copies.items():
            r = board.submit(mallory, text)
            result = board.wait_for_run(r)
            check(result["status"] == "refused" and ("a copy of run %d" % original) in result["reason"]
                  and "alice" in result["reason"], (what, result))
            check(result["games"] == [], (what, result))
        # Alice sending her own game again: already submitted, not a copy.
        r = board.submit(alice, "# sent again\n" + alice_text)
        result = board.wait_for_run(r)
        check(result["status"] == "refused" and "already submitted as run %d" % original in result["reason"], result)
        # A game of mallory's own is his: several games, none of them hers.
        text2, _ = several_games()
        r = board.submit(mallory, text2)
        check(board.wait_for_run(r)["status"] == "verified", "a game of his own")
        status, j = board.json("GET", "/api/board")
        top = {e["player"]: e for e in j["entries"]}
        check(top["alice"]["score"] == score and top["alice"]["run"] == original, j)
        check("mallory" not in top or top["mallory"]["score"] < score, j)
        # A run's recording is given only once it is verified.
        blocker = board.submit(mallory, "20 -\n1 START\n60000 -\n")
        status, _ = board.request("GET", "/api/runs/%d/recording" % blocker)
        check(status == 404, ("the recording of a run not yet verified", status))

        # The verifying child: its environment is empty (not the board's
        # database nor PGPASSWORD), as /proc shows while it plays.
        def playing(pid):
            """Started playing: its verdict's pipe copied to fd 3, /dev/null
            opened (as fd 4), put on fd 1 and closed. The child sets its files
            up itself, so a look in between sees them half done; a file it
            was wrongly given stays past that and fails the check below (a
            stray fd 4 keeps it from ever counting as playing)."""
            try:
                fds = os.listdir("/proc/%d/fd" % pid)
                return "3" in fds and "4" not in fds and os.readlink("/proc/%d/fd/1" % pid) == "/dev/null"
            except OSError:
                return False
        child = None
        end = time.time() + 60
        while child is None and time.time() < end:
            child = next((p for p in board.verifying_children() if playing(p)), None)
            time.sleep(0.02)
        check(child is not None, "a verifying child was seen")
        with open("/proc/%d/environ" % child, "rb") as f:
            environ = f.read()
        # (A sanitized build keeps its sanitizers' options, and only them.)
        check(all(e.split(b"=")[0] in (b"ASAN_OPTIONS", b"UBSAN_OPTIONS", b"LSAN_OPTIONS")
                  for e in environ.split(b"\0") if e), ("the child's environment", environ[:200]))
        check(b"KORVOZAP" not in environ and b"PGPASSWORD" not in environ, environ[:200])
        # Its files: the pipes of the recording and the verdict, /dev/null
        # for the game's own messages, and the board's standard error (here
        # the log file). Nothing else: no database.
        fds = {}
        for fd in os.listdir("/proc/%d/fd" % child):
            try:
                fds[int(fd)] = os.readlink("/proc/%d/fd/%s" % (child, fd))
            except OSError:
                pass
        check(sorted(fds) == [0, 1, 2, 3] and fds[2] == os.readlink("/proc/%d/fd/2" % board.process.pid), fds)
        check(fds[0].startswith("pipe:") and fds[3].startswith("pipe:") and fds[1] == "/dev/null", fds)
        check(board.wait_for_run(blocker, timeout=300)["status"] == "verified", "the blocker")
    finally:
        board.close()

    # What a hostile recording would try, from the very sandbox of a
    # verification: a connection to a loopback port that listens, a file
    # made, a process started, another signalled. All refused.
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    target = os.path.join(SCRATCH, "written-by-the-child")
    r = subprocess.run([ARGS.board, "--sandbox-check", str(listener.getsockname()[1]), target], capture_output=True,
                       text=True, timeout=60, env=env)
    check(r.returncode == 0 and "ALLOWED" not in r.stdout, (r.returncode, r.stdout, r.stderr))
    check("read a file: refused" in r.stdout or "read a file: allowed in a sanitized build" in r.stdout, r.stdout)
    check("environment: refused (0 bytes)" in r.stdout or "the sanitizers' options only" in r.stdout, r.stdout)
    for line in ["environment: refused", "socket: refused", "create a file: refused",
                 "start a process: refused", "signal another process: refused", "files open beyond 0, 1, 2: refused"]:
        check(line in r.stdout, (line, r.stdout))
    listener.setblocking(False)
    try:
        listener.accept()
        check(False, "the child connected")
    except BlockingIOError:
        pass
    listener.close()
    check(not os.path.exists(target), "the child made a file")

    # Limits hit by a busy machine (here a CPU limit of 1 s) are tried again,
    # never stored as a verdict; after the tries the run may be sent again.
    board = Board(ARGS.board, database, ["--rate-limit", "0", "--retry-delay", "1", "--verify-cpu", "1"], workers=1)
    try:
        carol = board.player("carol")
        heavy = "30 -\n1 START\n1500000 -\n"
        r = board.submit(carol, heavy)
        result = board.wait_for_run(r, timeout=300)
        check(result["status"] == "unverified" and "could not be verified" in result["reason"]
              and "send it again" in result["reason"], result)
        check(len(re.findall(r"run %d will be tried again" % r, board.text())) == 2, board.text())
        check("run %d refused" % r not in board.text(), board.text())
        # Another player may not take it; carol may send it again.
        check(board.json("POST", "/api/runs", heavy, mallory)[0] == 409, "another player's resend")
        status, j = board.json("POST", "/api/runs", heavy, carol)
        check(status == 202 and j["id"] == r, (status, j))
        # A check cut short while the recording was written: said so.
        text = short_run(3)
        lines = text.splitlines()
        last = max(i for i, l in enumerate(lines) if l.startswith("# check "))
        lines[last] = lines[last][:-7]
        cut = board.submit(carol, "\n".join(lines[:last + 1]) + "\n")
        result = board.wait_for_run(cut, timeout=300)
        check(result["status"] == "refused" and "cut short" in result["reason"], result)
    finally:
        board.close()

    # Fair verification: one player floods the queue up to the quota, another
    # player's short run gets its verdict before the flood is done.
    board = Board(ARGS.board, database, ["--rate-limit", "0"], workers=1)
    try:
        flood = board.player("flood")
        quiet = board.player("quiet")
        quiet_text = short_run(4)
        runs = [board.submit(flood, "%d -\n1 START\n150000 -\n" % (40 + i)) for i in range(4)]
        status, j = board.json("POST", "/api/runs", "44 -\n1 START\n150000 -\n", flood)
        check(status == 429 and "waiting for verification" in j["error"], (status, j))

        def waiting():
            return [r for r in runs if board.json("GET", "/api/runs/%d" % r)[1]["status"] == "queued"]
        started = time.time()
        short = board.submit(quiet, quiet_text)
        before = waiting()
        check(board.wait_for_run(short, timeout=300)["status"] == "verified", "the short run")
        waited = time.time() - started
        after = waiting()
        # At most the flood's run under way when it came was verified first.
        check(len(before) >= 2 and len(before) - len(after) <= 1, ("the flood", before, after, waited))
        print("a short run waited %.1f s behind a flood of 4 runs of 150,000 passes" % waited)
    finally:
        board.close()
    # The bytes quota: two recordings of 3.5 MiB wait, a third is refused
    # (no worker: they all wait).
    board = Board(ARGS.board, database, ["--rate-limit", "0"], workers=0)
    try:
        big = board.player("big")
        pad = "#" + "x" * 1000 + "\n"
        for i in range(3):
            body = "%d -\n1 START\n10 -\n" % (50 + i) + pad * 3500
            status, j = board.json("POST", "/api/runs", body, big)
            check(status == (202 if i < 2 else 429), (i, status, j))
    finally:
        board.close()

    # A copy verified before the run it copies (its player served less
    # recently): taken back when the original is verified.
    Board(ARGS.board, database, ["--rate-limit", "0"], workers=0).close()
    queue = Board(ARGS.board, database, ["--rate-limit", "0"], workers=0)
    dave = queue.player("dave")
    eve = queue.player("eve")
    # dave was served before (a run of his verified), eve never.
    first = queue.submit(dave, "25 -\n1 START\n300 X\n1 SELECT\n60 -\n")
    queue.close()
    board = Board(ARGS.board, database, ["--rate-limit", "0"], workers=1)
    board.wait_for_run(first)
    board.close()
    queue = Board(ARGS.board, database, ["--rate-limit", "0"], workers=0)
    dave_text, _ = record(ARGS.game, "27 -\n1 START\n900 RIGHT+X\n300 LEFT+X\n1 SELECT\n60 -\n", SCRATCH, "dave")
    theirs = queue.submit(dave, dave_text)
    copy = queue.submit(eve, "# mine\n" + dave_text)
    queue.close()
    board = Board(ARGS.board, database, ["--rate-limit", "0"], workers=1)
    try:
        board.wait_for_run(theirs)
        log = board.text()
        check(log.index("verifying run %d" % copy) < log.index("verifying run %d" % theirs), log)
        result = board.json("GET", "/api/runs/%d" % copy)[1]
        check(result["status"] == "refused" and "a copy of run %d" % theirs in result["reason"], result)
        check(board.json("GET", "/api/runs/%d" % theirs)[1]["status"] == "verified", "the original")
        names = [e["player"] for e in board.json("GET", "/api/board")[1]["entries"]]
        check("dave" in names and "eve" not in names, names)
    finally:
        board.close()


def durability_suite(database):
    # SIGKILL after 202s: a board without workers takes runs, dies; the next
    # one verifies them all.
    board = Board(ARGS.board, database, ["--rate-limit", "0", "--queue-quota", "10"], workers=0)
    token = board.player("keeper")
    runs = [board.submit(token, short_run(10 + i)) for i in range(5)]
    board.process.send_signal(signal.SIGKILL)
    board.process.wait()
    board.close()
    board = Board(ARGS.board, database, ["--rate-limit", "0"], workers=2)
    try:
        for r in runs:
            check(board.wait_for_run(r)["status"] == "verified", r)
            check(verifications(database, r) == 1, r)
    finally:
        board.close()

    # A worker killed in the middle of a long verification (an input script
    # of 110 minutes, a second or more to verify): its run is claimed again
    # after the lease and verified exactly once.
    text = "30 -\n1 START\n400000 -\n"
    board = Board(ARGS.board, database, ["--rate-limit", "0", "--lease", "2"], workers=1)
    try:
        slow = board.submit(token, text)
        line = board.wait_for_log(r"worker (\d+): verifying run %d" % slow)
        pid = int(re.search(r"worker (\d+):", line).group(1))
        os.kill(pid, signal.SIGKILL)
        result = board.wait_for_run(slow)
        check(result["status"] == "verified", result)
        log = board.text()
        check(len(re.findall(r"verifying run %d\b" % slow, log)) == 2, log)
        check(verifications(database, slow) == 1, log)
        check(len(re.findall(r"run %d verified" % slow, log)) == 1, log)
        # A stop signal ends it, workers too, within a second.
        started = time.time()
        status = board.stop(signal.SIGTERM)
        check(status == 0 and time.time() - started < 1.5, (status, time.time() - started))
        check(board.worker_pids() == [], "no worker left")
    finally:
        board.close()


def shared_suite(pg):
    database = pg.fresh("shared")
    one = Board(ARGS.board, database, ["--rate-limit", "0", "--queue-quota", "10"], workers=1)
    two = Board(ARGS.board, database, ["--rate-limit", "0", "--queue-quota", "10"], workers=1)
    verifier = Board(ARGS.board, database, ["--verify-only"], workers=1)
    try:
        token = one.player("twin")
        status, j = two.json("POST", "/api/players", {"name": "twin"})
        check(status == 409, "a name taken on one board is taken on the other")
        runs = []
        for i in range(8):
            board = one if i % 2 == 0 else two
            runs.append(board.submit(token, short_run(30 + i)))
        for r in runs:
            check(one.wait_for_run(r)["status"] == "verified", r)
            check(two.json("GET", "/api/runs/%d" % r)[1]["status"] == "verified", r)
            check(verifications(database, r) == 1, r)
        logs = one.text() + two.text() + verifier.text()
        for r in runs:
            check(len(re.findall(r"run %d verified" % r, logs)) == 1, (r, logs))
        check(one.json("GET", "/api/board")[1] == two.json("GET", "/api/board")[1], "one board")
    finally:
        for b in (one, two, verifier):
            b.close()


# A database of a board from before the two boards: runs without a board,
# `best` keyed by the player alone; one player, alice, with a verified run
# (1) whose best game scored 1234. {id}, {int} and {blob} are the
# database's words; SQLite's also has the board version and its triggers.
OLD_BOARD = """
CREATE TABLE players (id {id}, name TEXT NOT NULL UNIQUE, token_hash TEXT NOT NULL UNIQUE, created {int} NOT NULL);
CREATE TABLE runs (id {id}, player_id {int} NOT NULL REFERENCES players(id), digest TEXT NOT NULL UNIQUE,
  recording {blob} NOT NULL, submitted {int} NOT NULL, status TEXT NOT NULL DEFAULT 'queued',
  reason TEXT NOT NULL DEFAULT '', lease_owner TEXT, lease_until {int} NOT NULL DEFAULT 0,
  verifications INTEGER NOT NULL DEFAULT 0, verified {int});
CREATE TABLE games (run_id {int} NOT NULL REFERENCES runs(id), n INTEGER NOT NULL, score {int} NOT NULL,
  world INTEGER NOT NULL, ended TEXT NOT NULL, first_pass {int} NOT NULL, last_pass {int} NOT NULL,
  PRIMARY KEY (run_id, n));
CREATE TABLE best (player_id {int} PRIMARY KEY REFERENCES players(id), score {int} NOT NULL, world INTEGER NOT NULL,
  run_id {int} NOT NULL, first_pass {int} NOT NULL, last_pass {int} NOT NULL, date {int} NOT NULL);
CREATE INDEX best_order ON best(score DESC, run_id, first_pass);
INSERT INTO players(name, token_hash, created) VALUES ('alice', '{hash}', 1700000000);
INSERT INTO runs(player_id, digest, recording, submitted, status, verifications, verified)
  VALUES (1, 'old', '30 -', 1700000000, 'verified', 1, 1700000001);
INSERT INTO games VALUES (1, 0, 1234, 1, 'left', 31, 500);
INSERT INTO best VALUES (1, 1234, 1, 1, 31, 500, 1700000000);
"""
OLD_SQLITE_VERSION = """
CREATE TABLE board_version (id INTEGER PRIMARY KEY CHECK (id = 1), n INTEGER NOT NULL);
INSERT INTO board_version(id, n) VALUES (1, 0);
CREATE TRIGGER best_added AFTER INSERT ON best BEGIN UPDATE board_version SET n = n + 1; END;
CREATE TRIGGER best_changed AFTER UPDATE ON best BEGIN UPDATE board_version SET n = n + 1; END;
CREATE TRIGGER best_removed AFTER DELETE ON best BEGIN UPDATE board_version SET n = n + 1; END;
"""


def boards_suite(database, postgres):
    """Runs played through the game (the recorder's header and its checks all
    the way) on the played board, every other run on the tools board, each
    board ranked apart; an older database gains the column and keeps its
    bests on the played board."""
    token = "0123456789abcdef0123456789abcdef"
    words = dict(hash=hashlib.sha256(token.encode()).hexdigest())
    if postgres:
        words.update(id="BIGSERIAL PRIMARY KEY", int="BIGINT", blob="BYTEA")
        subprocess.run(["psql", database, "-q", "-v", "ON_ERROR_STOP=1", "-c", OLD_BOARD.format(**words)],
                       check=True, stdout=subprocess.DEVNULL)
    else:
        words.update(id="INTEGER PRIMARY KEY", int="INTEGER", blob="BLOB")
        db = sqlite3.connect(database[len("sqlite:"):])
        db.executescript(OLD_BOARD.format(**words) + OLD_SQLITE_VERSION)
        db.close()

    def entries(board, query=""):
        status, j = board.json("GET", "/api/board" + query)
        check(status == 200, (query, status, j))
        return j["entries"]

    def admin(*args):
        r = subprocess.run([ARGS.board, "admin", "--database", database] + list(args), capture_output=True,
                           text=True, timeout=120)
        check(r.returncode == 0, (args, r.returncode, r.stdout, r.stderr))
        time.sleep(0.25)  # the boards' answers from memory may be 0.1 s behind
        lines = r.stdout.strip().split("\n")
        return r.stdout, [dict(zip(lines[0].split("\t"), l.split("\t"))) for l in lines[1:]]

    board = Board(ARGS.board, database, ["--rate-limit", "0"], workers=2)
    try:
        # The older database: its run and best on the played board.
        check([(e["player"], e["score"], e["rank"], e["run"]) for e in entries(board)] == [("alice", 1234, 1, 1)],
              entries(board))
        check(entries(board, "?board=tools") == [], "the tools board of an older database")
        check(board.json("GET", "/api/runs/1")[1]["board"] == "played", board.json("GET", "/api/runs/1"))

        # The runs: each a play of its own (no copy of another).
        auto = os.path.join(SCRATCH, "boards-auto.rec")
        subprocess.run([ARGS.autoplay, "--record", auto, "--worlds", "1"], check=True, stdout=subprocess.DEVNULL,
                       timeout=300)
        with open(auto) as f:
            bot = f.read()
        dora, _ = record(ARGS.game, "28 -\n1 START\n700 RIGHT+X\n1 SELECT\n60 -\n", SCRATCH, "b-dora")
        strip, _ = record(ARGS.game, "29 -\n1 START\n800 LEFT+X\n1 SELECT\n60 -\n", SCRATCH, "b-strip")
        gap, _ = record(ARGS.game, "31 -\n1 START\n100 RIGHT\n700 X\n1 SELECT\n60 -\n", SCRATCH, "b-gap")
        moved, _ = record(ARGS.game, "33 -\n1 START\n100 LEFT\n600 X\n1 SELECT\n60 -\n", SCRATCH, "b-moved")
        check(dora.startswith("# Korvo Zap input recording: ") and "\n# recorded by korvozap " in dora, dora[:200])
        gap_lines = gap.splitlines()
        checks = [i for i, l in enumerate(gap_lines) if l.startswith("# check ")]
        check(len(checks) >= 10, "the recording's checks: %d" % len(checks))
        del gap_lines[checks[len(checks) // 2]]
        cases = [
            ("bot", None, bot, "played"),  # the computer player's recording
            ("dora", None, dora, "played"),  # the game's --record
            ("hand", None, "27 -\n1 START\n600 X\n1 SELECT\n60 -\n", "tools"),  # written by hand
            ("strip", None, "".join(l + "\n" for l in strip.splitlines() if not l.startswith("# check ")), "tools"),
            ("gap", None, "\n".join(gap_lines) + "\n", "tools"),  # one check of the middle gone
            ("moved", None, "# mine\n" + moved, "tools"),  # the header no longer first
            ("alice", token, "35 -\n1 START\n200 RIGHT\n500 LEFT+X\n1 SELECT\n60 -\n", "tools"),
        ]
        runs = {}
        for name, secret, text, want in cases:
            runs[name] = (board.submit(secret or board.player(name), text), want)
        best = {"played": {"alice": 1234}, "tools": {}}
        for name, (run, want) in runs.items():
            result = board.wait_for_run(run)
            check(result["status"] == "verified" and result["board"] == want, (name, result))
            best[want][name] = max(g["score"] for g in result["games"])
        check(board.json("GET", "/api/runs/%d" % runs["hand"][0])[1]["board"] == "tools", "the board kept")

        # Each board: its players' bests, ranked apart.
        for name, query in [("played", ""), ("played", "?board=played"), ("tools", "?board=tools"),
                            ("tools", "?board=tools&limit=1000")]:
            got = entries(board, query)
            check({e["player"]: e["score"] for e in got} == best[name], (query, got, best))
            check([e["rank"] for e in got] == list(range(1, len(got) + 1)), (query, got))
            check([e["score"] for e in got] == sorted(best[name].values(), reverse=True), (query, got))
        tools = entries(board, "?board=tools")
        check(entries(board, "?board=tools&limit=2&offset=1") == tools[1:3], "a page of the tools board")
        check(next(e for e in tools if e["player"] == "alice")["run"] == runs["alice"][0], tools)
        for query in ["?board=all", "?board=", "?board=Tools", "?board=tools%20"]:
            status, j = board.json("GET", "/api/board" + query)
            check(status == 400 and "error" in j, (query, status, j))

        # The operator's commands say the board, and hiding keeps each board apart.
        _, players = admin("players")
        alice = next(p for p in players if p["name"] == "alice")
        check(alice["best"] == "1234" and alice["tools best"] == str(best["tools"]["alice"]), players)
        _, listed = admin("runs", "--player", "alice")
        check([(r["id"], r["board"]) for r in listed] == [("1", "played"), (str(runs["alice"][0]), "tools")], listed)
        shown, _ = admin("show-run", str(runs["hand"][0]))
        check("board\ttools" in shown, shown)
        admin("hide", str(runs["alice"][0]))
        check("alice" not in [e["player"] for e in entries(board, "?board=tools")], "hidden from the tools board")
        check([e["player"] for e in entries(board) if e["player"] == "alice"] == ["alice"], "alice's played best")
        admin("unhide", str(runs["alice"][0]))
        check(entries(board, "?board=tools") == tools, "back on the tools board")

        # The game's client says which board a run went to.
        home = os.path.join(SCRATCH, "boards-home")
        os.makedirs(os.path.join(home, "config", "korvozap"))
        with open(os.path.join(home, "config", "korvozap", "korvozap.cfg"), "w") as f:
            f.write("board_url = http://127.0.0.1:%d/\nboard_name = Client_b\n" % board.port)
        env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_DATA_HOME=os.path.join(home, "data"))
        played, _ = record(ARGS.game, "39 -\n1 START\n150 LEFT\n400 RIGHT+X\n1 SELECT\n60 -\n", SCRATCH, "b-client")
        for text, said in [("37 -\n1 START\n300 LEFT+X\n1 SELECT\n60 -\n", "Verified: on the tools board"),
                           (played, "Verified: on the played board")]:
            path = os.path.join(SCRATCH, "b-submit.rec")
            with open(path, "w") as f:
                f.write(text)
            r = subprocess.run([ARGS.game, "--submit", path], env=env, capture_output=True, text=True, timeout=180)
            check(r.returncode == 0 and said in r.stdout and "your best there is rank" in r.stdout,
                  (r.returncode, r.stdout, r.stderr))
    finally:
        board.close()


def client_suite():
    """The game as the board's client: korvozap --submit FILE with the
    settings' board_url and board_name."""
    board = Board(ARGS.board, "sqlite:" + os.path.join(SCRATCH, "client.db"), ["--rate-limit", "0"], workers=1)
    home = os.path.join(SCRATCH, "home")
    os.makedirs(os.path.join(home, "config", "korvozap"))
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_DATA_HOME=os.path.join(home, "data"))
    settings = os.path.join(home, "config", "korvozap", "korvozap.cfg")

    def submit(what, url="http://127.0.0.1:%d/" % board.port, name="Client_1"):
        with open(settings, "w") as f:
            f.write("board_url = %s\nboard_name = %s\n" % (url, name))
        r = subprocess.run([ARGS.game, "--submit", what], env=env, capture_output=True, text=True, timeout=180)
        return r.returncode, r.stdout + r.stderr

    try:
        runs = []
        for tag in (1, 2):
            path = os.path.join(SCRATCH, "client%d.rec" % tag)
            with open(path, "w") as f:
                f.write(short_run(40 + tag))
            runs.append(path)
        status, out = submit(runs[0])
        check(status == 0 and "Joined" in out and "Verified" in out, (status, out))
        tokens = os.path.join(home, "data", "korvozap", "board-tokens")
        check(os.stat(tokens).st_mode & 0o777 == 0o600, oct(os.stat(tokens).st_mode))
        # The kept token is used again: no second player.
        status, out = submit(runs[1])
        check(status == 0 and "Joined" not in out and "Verified" in out, (status, out))
        check(len(re.findall("new player Client_1", board.text())) == 1, board.text())
        # The same run again: already on the board, and that is no failure.
        status, out = submit(runs[1])
        check(status == 0 and "already on" in out, (status, out))
        # A tampered run is refused with its reason.
        with open(runs[0]) as f:
            lines = f.read().splitlines()
        i = next(i for i, l in enumerate(lines) if l.startswith("# check "))
        words = lines[i].split()
        lines[i] = "# check %s %016x" % (words[2], int(words[3], 16) ^ 1)
        tampered = os.path.join(SCRATCH, "tampered.rec")
        with open(tampered, "w") as f:
            f.write("\n".join(lines) + "\n")
        status, out = submit(tampered)
        check(status == 3 and "Refused: a check fails at pass %s" % words[2] in out, (status, out))
        # No board, a name taken by someone else, a board that is not there.
        status, out = submit(runs[0], url="")
        check(status == 2 and "board_url" in out, (status, out))
        board.player("Taken")
        status, out = submit(runs[0], name="Taken")
        check(status == 1 and "taken" in out, (status, out))
        status, out = submit(runs[0], url="http://127.0.0.1:1/", name="Other")
        check(status == 1 and "cannot join" in out, (status, out))
        status, out = submit(os.path.join(SCRATCH, "missing.rec"))
        check(status == 2 and "cannot read" in out, (status, out))
        # The best game of the hall of fame, by its rank: a headless game kept
        # in the data folder, sent whole, verified to the score the table shows.
        with open(os.path.join(SCRATCH, "kept.in"), "w") as f:
            f.write("30 -\n1 START\n500 X\n1 SELECT\n40 -\n")
        subprocess.run([ARGS.game, "--headless", "--keep-runs", "--input", os.path.join(SCRATCH, "kept.in"),
                        "--frames", "572"], env=env, check=True, stdout=subprocess.DEVNULL, timeout=120)
        table = json.loads(subprocess.run([ARGS.game, "--scores", "--json"], env=env, check=True,
                                          capture_output=True, text=True).stdout)
        best = table[0] if isinstance(table, list) else table["games"][0]
        status, out = submit("1")
        check(status == 0 and "game 1: score %d in world" % best["score"] in out, (status, out, best))
        # One line per game that scored, and nothing else after the verdict.
        games = [l for l in out.splitlines() if l.startswith("  game ")]
        check(len(games) == 1 and not out.rstrip().endswith(";"), out)
        status, out = submit("2")
        check(status == 2 and "holds 1 game" in out, (status, out))

        # board_submit = best: a game in a window (under Xvfb) that beats the
        # table's best is sent when it ends, in the background, and verified.
        with open(settings, "w") as f:
            f.write("board_url = http://127.0.0.1:%d/\nboard_name = Client_1\nboard_submit = best\n" % board.port)
        with open(os.path.join(SCRATCH, "window.in"), "w") as f:
            f.write("30 -\n1 START\n900 X\n1 SELECT\n120 -\n")
        window_env = dict(env, SDL_AUDIODRIVER="dummy")
        r = subprocess.run(["xvfb-run", "-a", ARGS.game, "--input", os.path.join(SCRATCH, "window.in"), "--frames",
                            "1052", "--scale", "1"], env=window_env, capture_output=True, text=True, timeout=120)
        check(r.returncode == 0, r.stderr)
        sent = re.search(r"your new best, (\d+), sent to .* as run (\d+)", r.stderr)
        check(sent and int(sent.group(1)) > best["score"], r.stderr)
        result = board.wait_for_run(int(sent.group(2)))
        check(result["status"] == "verified" and result["games"][0]["score"] == int(sent.group(1)), result)
        check(result["games"][0]["ended"] == "left" and result["games"][0]["last_pass"] == 932, result)
    finally:
        board.close()


class StubBoard:
    """A stand-in board on loopback that answers as the test says (a verdict
    after some asks, a send that hangs), to follow the client's side of a
    verdict; it notes every request."""

    def __init__(self):
        import http.server
        import threading
        self.verdict = "verified"   # or "refused"
        self.reason = ""
        self.queued_asks = 1        # asks answered "queued" before the verdict
        self.hang = 0               # seconds a POST /api/runs waits before answering
        self.posts = []             # (time, body) of each run sent
        self.asks = 0
        self.next_id = 7
        stub = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def answer(self, status, value):
                body = json.dumps(value).encode()
                self.send_response(status)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def do_POST(self):
                body = self.rfile.read(int(self.headers.get("Content-Length", 0))).decode()
                if self.path == "/api/players":
                    return self.answer(201, {"name": json.loads(body)["name"], "token": "0" * 32})
                stub.posts.append((time.time(), body))
                if stub.hang:
                    time.sleep(stub.hang)
                stub.next_id += 1
                return self.answer(202, {"id": stub.next_id, "status": "queued"})

            def do_GET(self):
                if self.path.startswith("/api/board"):
                    return self.answer(200, {"entries": [
                        {"rank": 12, "player": "Me", "score": 1, "world": 1, "run": stub.next_id, "first_pass": 1,
                         "last_pass": 2, "date": "2026-12-17T10:00:00Z"}]})
                if self.path == "/api/runs/%d" % stub.next_id:
                    stub.asks += 1
                    status = "queued" if stub.asks <= stub.queued_asks else stub.verdict
                    return self.answer(200, {"id": stub.next_id, "player": "Me", "status": status,
                                             "reason": stub.reason if status == "refused" else "", "games": []})
                return self.answer(404, {"error": "no such run"})

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        self.port = self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def world_suite():
    """The world's board from the game: --world [--json] against a board of
    several players, --watch-world's trace, the kept page offline with its
    age; and every best sent in the background followed to its verdict (a
    stand-in board), marked in the hall of fame, never lost to quitting."""
    board = Board(ARGS.board, "sqlite:" + os.path.join(SCRATCH, "world.db"), ["--rate-limit", "0"], workers=1)
    home = os.path.join(SCRATCH, "world-home")
    os.makedirs(os.path.join(home, "config", "korvozap"))
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_DATA_HOME=os.path.join(home, "data"),
               SDL_AUDIODRIVER="dummy")
    settings = os.path.join(home, "config", "korvozap", "korvozap.cfg")
    data = os.path.join(home, "data", "korvozap")
    url = "http://127.0.0.1:%d/" % board.port

    def configure(url, name="Me", extra=""):
        with open(settings, "w") as f:
            f.write("board_url = %s\nboard_name = %s\n%s" % (url, name, extra))

    def game(*args, timeout=180):
        r = subprocess.run([ARGS.game] + list(args), env=env, capture_output=True, text=True, timeout=timeout)
        return r.returncode, r.stdout, r.stderr

    stub = None
    try:
        # Three players' runs, each a game of its own length of firing.
        traces = {}
        for n, fire in enumerate((200, 500, 800)):
            script = "%d -\n1 START\n250 -\n%d X\n1 SELECT\n30 -\n" % (20 + n, fire)
            text, trace = record(ARGS.game, script, SCRATCH, "world%d" % n)
            token = board.player("Player_%d" % n)
            run = board.submit(token, text)
            traces[run] = trace
            check(board.wait_for_run(run)["status"] == "verified", run)
        # The player's own run, sent by --submit: one line per game that scored.
        mine = os.path.join(SCRATCH, "mine.rec")
        with open(mine, "w") as f:
            f.write(short_run(60))
        configure(url)
        status, out, err = game("--submit", mine)
        check(status == 0 and "Verified" in out, (status, out, err))
        status, out, err = game("--submit", mine)
        check(status == 0 and "already on" in out, (status, out, err))

        # --world --json: the board's own entries, and the player's.
        status, out, err = game("--world", "--json")
        check(status == 0, err)
        world = json.loads(out)
        api = board.json("GET", "/api/board?limit=10")[1]
        check(world["entries"] == api["entries"] and len(api["entries"]) == 4, (world, api))
        check(world["own"] and world["own"]["player"] == "Me" and world["offline"] is False, world)
        status, out, err = game("--world")
        check(status == 0 and "You (Me): rank %d" % world["own"]["rank"] in out and "Player_2" in out, out)

        # --watch-world 1: the run's own passes, numbered as in its run.
        top = world["entries"][0]
        watched = os.path.join(SCRATCH, "watched.trace")
        status, out, err = game("--headless", "--watch-world", "1", "--trace", watched)
        check(status == 0, err)
        with open(traces[top["run"]]) as f:
            own = f.read().splitlines()[top["first_pass"] - 1:top["last_pass"]]
        with open(watched) as f:
            check(f.read().splitlines() == own, "--watch-world 1 is not passes %d-%d of run %d" %
                  (top["first_pass"], top["last_pass"], top["run"]))
        status, out, err = game("--headless", "--watch-world", "9")
        check(status == 2 and "shows 4 games" in err, (status, err))

        # Offline: the kept page, its age said; the kept recording still plays.
        board.close()
        board = None
        status, out, err = game("--world", "--json")
        check(status == 0 and json.loads(out)["entries"] == api["entries"] and json.loads(out)["offline"], out)
        check(err.count("korvozap:") == 1 and "as read just now" in err, err)
        kept = os.path.join(data, "world-board.json")
        with open(kept) as f:
            page = json.load(f)
        page["fetched"] -= 2 * 3600 + 60
        with open(kept, "w") as f:
            json.dump(page, f)
        status, out, err = game("--world")
        check(status == 0 and "2 hours ago" in out + err, (out, err))
        status, out, err = game("--headless", "--watch-world", "1", "--trace", watched)
        check(status == 0, err)
        with open(watched) as f:
            check(f.read().splitlines() == own, "the kept recording did not play the same passes offline")

        # In a window, no pass waits for an unreachable board: the trace is a
        # run's without a board; one message says the board is not there.
        with open(os.path.join(SCRATCH, "idle.in"), "w") as f:
            f.write("30 -\n1 START\n400 X\n1 SELECT\n60 -\n")

        def window(frames, trace=None):
            args = ["xvfb-run", "-a", ARGS.game, "--input", os.path.join(SCRATCH, "idle.in"), "--frames", str(frames),
                    "--scale", "1"] + (["--trace", trace] if trace else [])
            r = subprocess.run(args, env=env, capture_output=True, text=True, timeout=180)
            check(r.returncode == 0, r.stderr)
            return r.stderr

        configure("http://127.0.0.1:%d/" % free_port(), extra="board_submit = best\n")
        offline = window(500, os.path.join(SCRATCH, "offline.trace"))
        check(len(re.findall("cannot read the board", offline)) == 1, offline)
        configure("")
        window(500, os.path.join(SCRATCH, "alone.trace"))
        with open(os.path.join(SCRATCH, "offline.trace")) as a, open(os.path.join(SCRATCH, "alone.trace")) as b:
            check(a.read() == b.read(), "the trace with an unreachable board differs from the trace without one")

        # Verdicts of bests sent in the background: shown, and kept on the
        # game's row of the hall of fame.
        stub = StubBoard()
        stub_url = "http://127.0.0.1:%d/" % stub.port
        with open(os.path.join(SCRATCH, "best.in"), "w") as f:
            f.write("30 -\n1 START\n500 X\n1 SELECT\n")
        end = 532  # the pass that returns to the title

        def best_game(after, script="best.in"):
            shutil.rmtree(data, ignore_errors=True)
            start = time.time()
            r = subprocess.run(["xvfb-run", "-a", ARGS.game, "--input", os.path.join(SCRATCH, script), "--frames",
                                str(end + after), "--scale", "1"], env=env, capture_output=True, text=True,
                               timeout=180)
            check(r.returncode == 0, r.stderr)
            return r.stderr, time.time()

        def marks():
            table = json.loads(game("--scores", "--json")[1])
            return [g.get("board") for g in table]

        for verdict, reason, said, mark in (("verified", "", "is verified by .*: rank 12", "ON THE BOARD: RANK 12"),
                                            ("refused", "a check fails at pass 60", "is refused by .*: a check fails",
                                             "REFUSED: a check fails at pass 60")):
            stub.verdict, stub.reason, stub.asks, stub.posts = verdict, reason, 0, []
            configure(stub_url, extra="board_submit = best\n")
            err, _ = best_game(360)
            check(re.search(said, err), (verdict, err))
            check(len(stub.posts) == 1, stub.posts)
            # Sent only up to the end of the game that counts.
            sent = [l for l in stub.posts[0][1].splitlines() if l and not l.startswith("#")]
            check(sum(int(l.split()[0]) for l in sent) == end, sent[-3:])
            m = marks()[0]
            check(m and m["state"] == verdict and (m["rank"] == 12 if verdict == "verified" else m["reason"] == reason),
                  m)
            status, out, err = game("--scores")
            check("board: " + mark in out, out)

        # A best still being sent when the game is quit: waited for 2 s, then
        # kept as pending and sent at the next start.
        stub.verdict, stub.asks, stub.posts, stub.hang = "verified", 0, [], 20
        err, ended = best_game(30)
        check(len(stub.posts) == 1 and ended - stub.posts[0][0] < 8, (ended, stub.posts))
        m = marks()[0]
        check(m and m["state"] == "pending", m)
        stub.hang, stub.posts = 0, []
        with open(os.path.join(SCRATCH, "wait.in"), "w") as f:
            f.write("300 -\n")
        r = subprocess.run(["xvfb-run", "-a", ARGS.game, "--input", os.path.join(SCRATCH, "wait.in"), "--frames", "300",
                            "--scale", "1"], env=env, capture_output=True, text=True, timeout=180)
        check(r.returncode == 0 and len(stub.posts) == 1, (r.stderr, stub.posts))
        check(re.search("is verified by .*: rank 12", r.stderr), r.stderr)
        check(marks()[0]["state"] == "verified", marks())
    finally:
        if board:
            board.close()
        if stub:
            stub.close()


def main():
    global ARGS, SCRATCH
    parser = argparse.ArgumentParser()
    parser.add_argument("suite")
    parser.add_argument("--board", required=True)
    parser.add_argument("--game", required=True)
    parser.add_argument("--autoplay", required=True)
    parser.add_argument("--corpus", required=True)
    ARGS = parser.parse_args()
    SCRATCH = tempfile.mkdtemp(prefix="board-test-")
    pg = None
    try:
        if ARGS.suite == "api-sqlite":
            api_suite("sqlite:" + os.path.join(SCRATCH, "board.db"))
        elif ARGS.suite == "hostile":
            hostile_suite()
        elif ARGS.suite == "client":
            client_suite()
        elif ARGS.suite == "world":
            world_suite()
        elif ARGS.suite == "hostile-verifier-sqlite":
            verifier_suite("sqlite:" + os.path.join(SCRATCH, "verifier.db"))
        elif ARGS.suite == "durability-sqlite":
            durability_suite("sqlite:" + os.path.join(SCRATCH, "board.db"))
        elif ARGS.suite == "boards-sqlite":
            boards_suite("sqlite:" + os.path.join(SCRATCH, "boards.db"), False)
        else:
            pg = Postgres()
            if ARGS.suite == "api-postgresql":
                api_suite(pg.fresh("api"))
            elif ARGS.suite == "durability-postgresql":
                durability_suite(pg.fresh("durability"))
            elif ARGS.suite == "hostile-verifier-postgresql":
                verifier_suite(pg.fresh("verifier"))
            elif ARGS.suite == "shared-postgresql":
                shared_suite(pg)
            elif ARGS.suite == "boards-postgresql":
                boards_suite(pg.fresh("boards"), True)
            else:
                raise SystemExit("unknown suite " + ARGS.suite)
    except Exception:
        traceback.print_exc()
        return 1
    finally:
        if pg:
            pg.close()
        shutil.rmtree(SCRATCH, ignore_errors=True)
    print("board %s: passed" % ARGS.suite)
    return 0


if __name__ == "__main__":
    sys.exit(main())
