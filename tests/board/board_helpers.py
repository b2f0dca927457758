"""What the board's server tests share: a real korvozap-board process on a
free loopback port, a PostgreSQL server of its own in a scratch folder, HTTP
through the standard library, and recordings made by the real game."""

import http.client
import json
import os
import pwd
import re
import shutil
import signal
import socket
import sqlite3
import subprocess
import tempfile
import time


def children(parents, flag):
    """The processes whose parent is one of parents and whose command line
    holds flag."""
    pids = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                cmdline = f.read().split(b"\0")
        except OSError:
            continue
        if int(fields[1]) in parents and flag in cmdline:
            pids.append(int(entry))
    return pids


class Board:
    """A korvozap-board process; its log lines are collected from its
    standard error."""

    def __init__(self, program, database, args=(), workers=1, env=None):
        self.program = program
        self.database = database
        self.log_path = tempfile.mktemp(prefix="board-log-")
        self.log = open(self.log_path, "w+b")
        command = [program, "--listen", "127.0.0.1:0", "--database", database,
                   "--workers", str(workers)] + list(args)
        self.process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=self.log, env=env)
        self.port = None
        if "--verify-only" in args:
            self.wait_for_log("verifying with")
            return
        line = self.wait_for_log(r"listening on http://127\.0\.0\.1:(\d+)/")
        self.port = int(re.search(r"127\.0\.0\.1:(\d+)/", line).group(1))

    def text(self):
        with open(self.log_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def wait_for_log(self, pattern, timeout=30, count=1):
        end = time.time() + timeout
        while time.time() < end:
            found = [l for l in self.text().splitlines() if re.search(pattern, l)]
            if len(found) >= count:
                return found[count - 1]
            if self.process.poll() is not None:
                raise AssertionError("the board ended (status %s):\n%s" % (self.process.returncode, self.text()))
            time.sleep(0.05)
        raise AssertionError("no log line /%s/ in %ss:\n%s" % (pattern, timeout, self.text()))

    def request(self, method, path, body=None, token=None, headers=None, timeout=30):
        c = http.client.HTTPConnection("127.0.0.1", self.port, timeout=timeout)
        h = dict(headers or {})
        if token:
            h["Authorization"] = "Bearer " + token
        if isinstance(body, str):
            body = body.encode()
        c.request(method, path, body=body, headers=h)
        r = c.getresponse()
        data = r.read()
        c.close()
        return r.status, data

    def json(self, method, path, body=None, token=None):
        if isinstance(body, (dict, list)):
            body = json.dumps(body)
        status, data = self.request(method, path, body, token)
        try:
            return status, json.loads(data)
        except ValueError:
            raise AssertionError("%s %s: %d, not JSON: %r" % (method, path, status, data[:200]))

    def player(self, name):
        status, j = self.json("POST", "/api/players", {"name": name})
        assert status == 201, (status, j)
        return j["token"]

    def submit(self, token, recording):
        status, j = self.json("POST", "/api/runs", recording, token)
        assert status == 202, (status, j)
        return j["id"]

    def wait_for_run(self, run, timeout=120):
        end = time.time() + timeout
        while time.time() < end:
            status, j = self.json("GET", "/api/runs/%d" % run)
            assert status == 200, (status, j)
            if j["status"] != "queued":
                return j
            time.sleep(0.1)
        raise AssertionError("run %d still queued after %ss:\n%s" % (run, timeout, self.text()))

    def worker_pids(self):
        """The worker processes (children of the board)."""
        return children({self.process.pid}, b"--worker")

    def verifying_children(self):
        """The verifying children of the board's workers."""
        return children(set(self.worker_pids()), b"--verify-child")

    def stop(self, sig=signal.SIGTERM):
        if self.process.poll() is None:
            self.process.send_signal(sig)
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        # Workers of a killed board end with it.
        return self.process.returncode

    def close(self):
        self.stop(signal.SIGKILL)
        self.log.close()
        os.unlink(self.log_path)


def verifications(database, run):
    """How many times the store says run was verified."""
    if database.startswith("sqlite:"):
        db = sqlite3.connect(database[len("sqlite:"):], timeout=10)
        try:
            return db.execute("SELECT verifications FROM runs WHERE id = ?", (run,)).fetchone()[0]
        finally:
            db.close()
    out = subprocess.run(["psql", database, "-At", "-c", "SELECT verifications FROM runs WHERE id = %d" % int(run)],
                         check=True, capture_output=True, text=True).stdout
    return int(out.strip())


class Postgres:
    """A PostgreSQL server of its own, from Debian's packages, in a scratch
    folder, run by an unprivileged user (the tests may run as root), on a free
    loopback port, trusting local connections."""

    BIN = "/usr/lib/postgresql"

    def __init__(self):
        versions = sorted(os.listdir(self.BIN), key=lambda v: int(v)) if os.path.isdir(self.BIN) else []
        if not versions:
            raise RuntimeError("PostgreSQL's server is not installed (postgresql)")
        self.bin = os.path.join(self.BIN, versions[-1], "bin")
        self.dir = tempfile.mkdtemp(prefix="board-pg-")
        os.chmod(self.dir, 0o755)
        self.data = os.path.join(self.dir, "data")
        self.user = None
        if os.getuid() == 0:
            self.user = "nobody"
            pw = pwd.getpwnam(self.user)
            os.chown(self.dir, pw.pw_uid, pw.pw_gid)
        self.port = free_port()
        self._run([os.path.join(self.bin, "initdb"), "-D", self.data, "-U", "board", "--auth=trust",
                   "--no-instructions", "-E", "UTF8", "--locale=C"])
        log = os.path.join(self.dir, "log")
        self._run([os.path.join(self.bin, "pg_ctl"), "-D", self.data, "-l", log, "-w", "-t", "60", "-o",
                   "-h 127.0.0.1 -p %d -k %s -c max_connections=200" % (self.port, self.dir), "start"])
        self.url = "postgresql://board@127.0.0.1:%d/postgres" % self.port

    def _run(self, command):
        if self.user:
            command = ["setpriv", "--reuid=" + self.user, "--regid=nogroup", "--clear-groups",
                       "--reset-env"] + command
        subprocess.run(command, check=True, cwd=self.dir, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)

    def fresh(self, name):
        """A new empty database; its URL."""
        subprocess.run([os.path.join(self.bin, "createdb"), "-h", "127.0.0.1", "-p", str(self.port), "-U", "board",
                        name], check=True)
        return "postgresql://board@127.0.0.1:%d/%s" % (self.port, name)

    def close(self):
        try:
            self._run([os.path.join(self.bin, "pg_ctl"), "-D", self.data, "-m", "immediate", "-w", "stop"])
        finally:
            shutil.rmtree(self.dir, ignore_errors=True)


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def record(game, script, folder, name, frames=None):
    """A recording of the headless game playing an input script, with its
    checks; and the trace of that run."""
    inp = os.path.join(folder, name + ".in")
    rec = os.path.join(folder, name + ".rec")
    trace = os.path.join(folder, name + ".trace")
    with open(inp, "w") as f:
        f.write(script)
    passes = frames or sum(int(l.split()[0]) for l in script.splitlines() if l.strip() and not l.startswith("#"))
    subprocess.run([game, "--headless", "--input", inp, "--record", rec, "--trace", trace, "--frames", str(passes)],
                   check=True, stdout=subprocess.DEVNULL, timeout=300)
    with open(rec) as f:
        return f.read(), trace


def last_trace(trace):
    with open(trace) as f:
        lines = f.read().splitlines()
    return [json.loads(l) for l in lines]
