#!/usr/bin/env python3
"""Server tests of the board's web site (board/site.cpp): a real
korvozap-board on a free loopback port with a real database, its pages read
over HTTP; runs recorded by the real game and verified by the board.

  test_site.py SUITE --board B --game G [--assets DIR] [--drive DRIVE_JS --out DIR]

SUITE: sqlite (every page, paging, escaping, the sender's verdict),
postgresql (the same pages on PostgreSQL, without --assets), screens (a small
board for drive.js's screenshots in headless Chromium)."""

import argparse
import hashlib
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from board_helpers import Board, Postgres, record  # noqa: E402

ARGS = None
SCRATCH = None
# Outside text that reaches a run's verdict: the recording's "recorded by".
HOSTILE = "<script>alert(1)</script>\"'&amp;<img src=x onerror=alert(2)>"


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def short_run(tag):
    """A short recording of its own (a distinct digest per tag): one game
    left at once."""
    script = "%d -\n1 START\n%d -\n1 SELECT\n30 -\n" % (20 + tag, 200 + 7 * tag)
    text, _ = record(ARGS.game, script, SCRATCH, "short%d" % tag)
    return text


def firing_run(tag):
    """A game that fires for a while (it scores), left with SELECT."""
    script = "%d -\n1 START\n%d X\n1 SELECT\n30 -\n" % (20 + tag, 400 + 150 * tag)
    text, _ = record(ARGS.game, script, SCRATCH, "firing%d" % tag)
    return text


def hostile_run():
    """Refused (a check fails at pass 5), its reason quoting its header."""
    return "# recorded by %s\n10 -\n# check 5 0123456789abcdef\n" % HOSTILE


def page(board, path, status=200, headers=None):
    got, data = board.request("GET", path, headers=headers)
    text = data.decode()
    check(got == status, "%s: %d, not %d: %s" % (path, got, status, text[:300]))
    return text


def rows(html):
    body = html[html.index("<tbody>"):html.index("</tbody>")]
    return re.findall(r"<tr>(.*?)</tr>", body)


def common_page(html, title):
    """What every page of the site has."""
    check(re.search(r'<html lang="en"', html), "no lang")
    check("<title>%s \u2014 Korvo Zap board</title>" % title in html, "title %r not in %s" % (title, html[:400]))
    check('<meta name="viewport"' in html, "no viewport")
    scripts = re.findall(r"<script[^>]*>", html)
    check(scripts == ['<script src="/site/site.js" defer>'], "scripts: %r" % scripts)
    check("<script>" not in html and "onerror" not in html, "injected: %s" % html)


def luminance(hex_colour):
    channels = [int(hex_colour[i:i + 2], 16) / 255 for i in (0, 2, 4)]
    linear = [c / 12.92 if c <= 0.03928 else ((c + 0.055) / 1.055) ** 2.4 for c in channels]
    return 0.2126 * linear[0] + 0.7152 * linear[1] + 0.0722 * linear[2]


def contrast_case(html):
    """Every colour of text stands 4.5:1 (WCAG AA) against both backgrounds."""
    colours = dict(re.findall(r"--([a-z]+):#([0-9a-f]{6})", html))
    check({"bg", "panel", "text", "muted", "link", "accent", "good", "bad", "focus"} <= set(colours), colours)
    for back in ("bg", "panel"):
        for fore in ("text", "muted", "link", "accent", "good", "bad", "focus"):
            a, b = luminance(colours[fore]), luminance(colours[back])
            ratio = (max(a, b) + 0.05) / (min(a, b) + 0.05)
            check(ratio >= 4.5, "%s on %s: %.2f:1" % (fore, back, ratio))


def start(database, workers, assets, page_dir=None):
    args = ["--rate-limit", "0"]
    if assets:
        args += ["--assets", assets]
    if page_dir:
        args += ["--page", page_dir]
    return Board(ARGS.board, database, args, workers=workers)


def make_runs(database, assets):
    """Players and runs: alice's verified and refused runs, bob's verified
    one, carol's hidden one, dave's still waiting (the first board has no
    worker). Returns (board, tokens, runs)."""
    board = start(database, 0, assets)
    tokens = {n: board.player(n) for n in ("Alice", "bob", "carol", "dave")}
    runs = {
        "verified": board.submit(tokens["Alice"], short_run(1)),
        "refused": board.submit(tokens["Alice"], hostile_run()),
        "bob": board.submit(tokens["bob"], short_run(2)),
        "hidden": board.submit(tokens["carol"], short_run(3)),
        # Written by hand: no recorder's header nor checks.
        "tools": board.submit(tokens["dave"], "25 -\n1 START\n240 -\n1 SELECT\n30 -\n"),
    }
    # Waiting: nothing plays it yet.
    html = page(board, "/runs/%d" % runs["verified"])
    common_page(html, "Run %d" % runs["verified"])
    check("Waiting" in html and "<table>" not in html, html)
    board.stop()
    board.close()
    board = start(database, 1, assets)
    for r in runs.values():
        board.wait_for_run(r)
    runs["waiting"] = None
    return board, tokens, runs


def site_suite(database, assets, paging):
    board, tokens, runs = make_runs(database, assets)
    try:
        r = subprocess.run([ARGS.board, "admin", "--database", database, "hide", str(runs["hidden"])],
                           capture_output=True, text=True, timeout=60)
        check(r.returncode == 0, r.stderr)
        status, j = board.json("GET", "/api/runs/%d" % runs["verified"])
        check(j["status"] == "verified" and len(j["games"]) == 1, j)
        game = j["games"][0]
        status, b = board.json("GET", "/api/board")
        order = [e["player"] for e in b["entries"]]
        check(set(order) == {"Alice", "bob"}, b)

        # The board.
        html = page(board, "/")
        common_page(html, "The board")
        contrast_case(html)
        check("<table>" in html and "<caption>" in html and '<th scope="col"' in html, html)
        got = rows(html)
        check(len(got) == 2, got)
        first = got[0]
        check(('href="/players/%s"' % order[0]) in first and '<td class="n">1</td>' in first, first)
        check(re.search(r'<time datetime="\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ">\d{4}-\d\d-\d\d \d\d:\d\d</time>', first),
              first)
        check('href="/play/?input=../api/runs/%d/recording&amp;sound=1&amp;start=%d"' % (runs["verified"],
                                                                                          game["first_pass"]) in html,
              html)
        check('rel="next"' not in html and 'href="/play/"' not in html, "no next page, no page to play: %s" % html)
        check(("/runs/%d" % runs["hidden"]) not in html, "a hidden run is off the board")
        check(("/runs/%d" % runs["tools"]) not in html and 'href="/?board=tools"' in html, "the tools board apart")

        # The tools board: the run written by hand, and only it.
        html = page(board, "/?board=tools")
        common_page(html, "The tools board")
        got = rows(html)
        check(len(got) == 1 and 'href="/players/dave"' in got[0] and ("/runs/%d" % runs["tools"]) in got[0], got)
        html = page(board, "/runs/%d" % runs["tools"])
        check("Verified" in html and "the tools board" in html, html)
        html = page(board, "/players/dave")
        check("(tools board)" in html and len(rows(html)) == 1 and "No verified game" in html, html)

        # A verified run: each game with its rank, time, watch and download.
        html = page(board, "/runs/%d" % runs["verified"])
        common_page(html, "Run %d" % runs["verified"])
        check("Verified" in html and 'href="/players/Alice"' in html, html)
        got = rows(html)
        check(len(got) == 1, got)
        cells = re.findall(r"<t[hd][^>]*>(.*?)</t[hd]>", got[0])
        rank = order.index("Alice") + 1
        passes = game["last_pass"] - game["first_pass"] + 1
        check(cells[1] == str(game["score"]) and cells[2] == str(game["world"]) and cells[3] == game["ended"], cells)
        check(cells[4] == "%d:%02d" % (passes // 60 // 60, passes // 60 % 60), (cells, passes))
        check(cells[5] == str(rank), (cells, order))
        check('href="/api/runs/%d/recording"' % runs["verified"] in html, "no download link")

        # A refused run: to others, no reason; to its sender, through the
        # verdict endpoint and their token only.
        status, j = board.json("GET", "/api/runs/%d" % runs["refused"])
        check(j["status"] == "refused" and "check fails at pass 5" in j["reason"] and HOSTILE in j["reason"], j)
        html = page(board, "/runs/%d" % runs["refused"])
        common_page(html, "Run %d" % runs["refused"])
        check("Refused" in html and "check fails" not in html and "alert" not in html, html)
        check('id="mine"' in html and 'data-player="Alice"' in html, html)
        verdict = "/api/runs/%d/verdict" % runs["refused"]
        for token, status in [(None, 401), ("0" * 32, 401), (tokens["bob"], 403), (tokens["Alice"], 200)]:
            got, j = board.json("GET", verdict, token=token)
            check(got == status, (token, got, j))
            check((got == 200) == ("reason" in j), j)
        got, j = board.json("GET", verdict, token=tokens["Alice"])
        check(j["reason"] == board.json("GET", "/api/runs/%d" % runs["refused"])[1]["reason"], j)
        got, j = board.json("GET", "/api/runs/999999/verdict", token=tokens["Alice"])
        check(got == 404, j)
        check(tokens["Alice"] not in board.text(), "a token in the log")

        # A hidden run says so, and shows no game.
        html = page(board, "/runs/%d" % runs["hidden"])
        check("Hidden" in html and "<table>" not in html and "watch" not in html, html)

        # A player: best, rank and games; any case of the name.
        html = page(board, "/players/ALICE")
        common_page(html, "Player Alice")
        check(("rank <strong>%d</strong>" % rank) in html, html)
        check(len(rows(html)) == 1 and ("/runs/%d" % runs["verified"]) in html, html)
        check(("/runs/%d" % runs["refused"]) not in html, "a refused run among the games")
        html = page(board, "/players/carol")
        check("No verified game" in html and "None yet" in html, html)

        # Not found: a proper page, nothing of the path echoed.
        for path in ["/runs/999999", "/runs/abc", "/runs/1%3Cscript%3E", "/runs/", "/players/nobody",
                     "/players/%3Cscript%3Ealert(1)%3C%2Fscript%3E", "/players/" + "x" * 17, "/players/", "/site/x",
                     "/?page=0", "/?page=x", "/?page=2", "/?page=99999999999", "/?board=nope",
                     "/?board=tools&page=2"]:
            html = page(board, path, 404)
            common_page(html, "Not found")
            check("alert" not in html and "xxxxxxxxxxxxxxxxx" not in html, (path, html))
        # The JSON API's unknown paths stay JSON.
        got, j = board.json("GET", "/nothing")
        check(got == 404 and "error" in j, j)

        # The logo, cut once at start; the script.
        got, logo = board.request("GET", "/site/logo.png")
        if assets:
            check(got == 200 and logo[:8] == b"\x89PNG\r\n\x1a\n", logo[:16])
            w, h = int.from_bytes(logo[16:20], "big"), int.from_bytes(logo[20:24], "big")
            check((w, h) == (288, 76), (w, h))
            check('<img class="logo" src="/site/logo.png"' in page(board, "/"), "no logo")
            check("<svg" in page(board, "/"), "no heading in the game's font")
        else:
            check(got == 404, got)
            check('class="brand"' in page(board, "/") and "<svg" not in page(board, "/"), "no logo: a text brand")
        got, script = board.request("GET", "/site/site.js")
        check(got == 200 and b"Authorization" in script and b"korvozap-board" not in script, script[:200])

        if paging:
            paging_case(board, database)
    finally:
        board.stop()
        board.close()


def paging_case(board, database):
    """150 more players with bests (written straight into the database):
    pages of 100, the first from memory with its tag."""
    path = database[len("sqlite:"):]
    db = sqlite3.connect(path, timeout=30)
    with db:
        for i in range(150):
            name = "p%03d" % i
            token_hash = hashlib.sha256(name.encode()).hexdigest()
            cur = db.execute("INSERT INTO players(name, token_hash, created) VALUES (?, ?, 0)", (name, token_hash))
            db.execute("INSERT INTO best(player_id, score, world, run_id, first_pass, last_pass, date) "
                       "VALUES (?, ?, 1, 1, 1, 3600, 1700000000)", (cur.lastrowid, 100000 + i))
    db.close()
    end = time.time() + 10
    while time.time() < end:
        html = page(board, "/")
        if len(rows(html)) == 100:
            break
        time.sleep(0.1)
    got = rows(html)
    check(len(got) == 100 and 'href="/players/p149"' in got[0] and "ranks 1 to 100" in html, got[:2])
    check('<a rel="next" href="/?page=2">' in html and 'rel="prev"' not in html, html[-800:])
    status, data = board.request("GET", "/")
    html2 = page(board, "/?page=2")
    common_page(html2, "The board, page 2")
    got = rows(html2)
    check(len(got) == 52 and '<td class="n">101</td>' in got[0] and "ranks 101 to 152" in html2, got[:1])
    check('<a rel="prev" href="/">' in html2 and 'rel="next"' not in html2, html2[-800:])
    page(board, "/?page=3", 404)
    # The first page keeps its tag.
    c = __import__("http.client").client.HTTPConnection("127.0.0.1", board.port, timeout=30)
    c.request("GET", "/")
    r = c.getresponse()
    r.read()
    etag = r.getheader("ETag")
    c.request("GET", "/", headers={"If-None-Match": etag})
    r = c.getresponse()
    r.read()
    check(etag and r.status == 304, (etag, r.status))
    c.close()


def screens_suite():
    """A small board for the screenshots, then drive.js in Chromium."""
    database = "sqlite:" + os.path.join(SCRATCH, "screens.db")
    page_dir = os.path.join(SCRATCH, "page")
    os.makedirs(page_dir)
    with open(os.path.join(page_dir, "index.html"), "w") as f:
        f.write("<!doctype html><title>page</title>\n")
    board = start(database, 1, ARGS.assets, page_dir)
    try:
        tokens = {n: board.player(n) for n in ("Alice", "bob", "Zed_the_Great-1")}
        verified = board.submit(tokens["Alice"], firing_run(3))
        others = [board.submit(tokens["bob"], firing_run(1)), board.submit(tokens["Zed_the_Great-1"], firing_run(2))]
        refused = board.submit(tokens["Alice"], hostile_run())
        for r in [verified, refused] + others:
            board.wait_for_run(r)
        env = dict(os.environ)
        r = subprocess.run(["node", ARGS.drive, "site", "http://127.0.0.1:%d/" % board.port, ARGS.out, str(verified),
                            str(refused), "Alice", tokens["Alice"]], env=env, timeout=240)
        check(r.returncode == 0, "drive.js site failed")
    finally:
        board.stop()
        board.close()


def main():
    global ARGS, SCRATCH
    parser = argparse.ArgumentParser()
    parser.add_argument("suite")
    parser.add_argument("--board", required=True)
    parser.add_argument("--game", required=True)
    parser.add_argument("--assets")
    parser.add_argument("--drive")
    parser.add_argument("--out")
    ARGS = parser.parse_args()
    SCRATCH = tempfile.mkdtemp(prefix="board-site-")
    os.chmod(SCRATCH, 0o755)
    pg = None
    try:
        if ARGS.suite == "sqlite":
            site_suite("sqlite:" + os.path.join(SCRATCH, "site.db"), ARGS.assets, True)
        elif ARGS.suite == "postgresql":
            pg = Postgres()
            site_suite(pg.fresh("site"), None, False)
        elif ARGS.suite == "screens":
            screens_suite()
        else:
            raise SystemExit("unknown suite " + ARGS.suite)
    except Exception:
        traceback.print_exc()
        return 1
    finally:
        if pg:
            pg.close()
        shutil.rmtree(SCRATCH, ignore_errors=True)
    print("board site %s: passed" % ARGS.suite)
    return 0


if __name__ == "__main__":
    sys.exit(main())
