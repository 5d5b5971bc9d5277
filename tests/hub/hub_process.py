"""A real demos-hub on 127.0.0.1 (any free port) and raw WebSocket clients for the hub's tests.

Debian's /usr/bin/python3 runs these: it is the one that sees python3-websocket.
With DEMOS_HUB_TEST_STORE=postgres in the environment every hub stores in PostgreSQL instead: a
throwaway server (tests/support/postgres_cluster.py) for the run, a new database for each test.
"""
import atexit
import os
import re
import select
import signal
import socket
import sqlite3
import subprocess
import sys
import tempfile
import time
import unittest

import websocket

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import postgres_cluster  # noqa: E402

BIN_DIR = os.environ.get("DEMO_BIN_DIR", "")
HUB = os.path.join(BIN_DIR, "demos-hub")
HEADER = '# recorded session of {0} ("{0}"); replay with GFX_BACKEND=headless GFX_SCRIPT=<this file>'
DEADLINE = 30  # seconds: slow builds (the sanitizers) on a busy machine


def frame_lines(first, count):
    """Frame lines the recording's reader takes, each one different, so that a duplicate or a
    gap shows when they are compared in order."""
    return ["%d %d 0" % (10 + (s % 700), 10 + (s // 700) % 500) for s in range(first, first + count)]


def recording(program, count):
    """A recording of `count` lines: its header and frames (seq 1 is the header)."""
    return [HEADER.format(program)] + frame_lines(2, count - 1)


def english_env():
    """The environment with the hub's messages in English, which the tests read, whatever the
    tester's language."""
    env = {k: v for k, v in os.environ.items() if k not in ("LANGUAGE", "LC_MESSAGES")}
    return dict(env, NO_COLOR="1", LC_ALL="C.UTF-8")


class Hub:
    """demos-hub started on its own data folder; stop() ends it as Ctrl+C would."""

    def __init__(self, data, *extra, port=0):
        self.data = data
        self.proc = subprocess.Popen(
            [HUB, "--data", data, "--host", "127.0.0.1", "--port", str(port), *extra],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=english_env())
        self.port = None
        self.output = ""
        end = time.monotonic() + DEADLINE
        while self.port is None:
            left = end - time.monotonic()
            if left <= 0 or not select.select([self.proc.stdout], [], [], left)[0]:
                self.kill()
                raise AssertionError("demos-hub printed no port: " + self.output)
            line = self.proc.stdout.readline().decode()
            if not line:
                raise AssertionError("demos-hub ended: " + self.proc.stderr.read().decode())
            self.output += line
            m = re.search(r"serving on port (\d+)", line)
            if m:
                self.port = int(m.group(1))

    def url(self, path="/hub"):
        return "ws://127.0.0.1:%d%s" % (self.port, path)

    def stop(self):
        """SIGTERM; the exit code (0 for a clean stop, and for the sanitizers' builds no report)."""
        self.proc.send_signal(signal.SIGTERM)
        out, err = self.proc.communicate(timeout=DEADLINE)
        self.stderr = err.decode()
        return self.proc.returncode

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
        try:
            self.proc.communicate(timeout=DEADLINE)
        except ValueError:  # read to the end already
            pass


class Closed(Exception):
    pass


class Client:
    """One WebSocket; messages read one at a time, text as str, pictures as bytes."""

    def __init__(self, hub, source="127.0.0.1", headers=None):
        sock = socket.create_connection(("127.0.0.1", hub.port), timeout=DEADLINE,
                                        source_address=(source, 0))
        self.sock = sock
        self.ws = websocket.create_connection(hub.url(), timeout=DEADLINE, socket=sock, header=headers or [])
        self.seen = []  # every message read

    def send(self, text):
        self.ws.send(text)

    def send_binary(self, data):
        self.ws.send_binary(data)

    def recv(self):
        try:
            op, data = self.ws.recv_data(control_frame=False)
        except (websocket.WebSocketConnectionClosedException, ConnectionError) as e:
            raise Closed(str(e))
        if op == websocket.ABNF.OPCODE_CLOSE:
            raise Closed("closed")
        message = data.decode() if op == websocket.ABNF.OPCODE_TEXT else data
        self.seen.append(message)
        return message

    def expect(self, verb):
        """Reads until a message of this verb; a refusal on the way fails."""
        while True:
            m = self.recv()
            if isinstance(m, str):
                if m.split(" ", 1)[0].split("\n", 1)[0] == verb:
                    return m
                if m.startswith("refused "):
                    raise AssertionError("refused while waiting for %s: %s" % (verb, m))

    def expect_one_of(self, *verbs):
        """Reads until a message of one of these verbs, and returns it; a refusal fails."""
        while True:
            m = self.recv()
            if isinstance(m, str):
                if m.split(" ", 1)[0].split("\n", 1)[0] in verbs:
                    return m
                if m.startswith("refused "):
                    raise AssertionError("refused while waiting for %s: %s" % (" or ".join(verbs), m))

    def refused(self):
        """The one refusal this connection ends with: every message after it is none, and the
        hub closes."""
        reason = None
        while True:
            try:
                m = self.recv()
            except Closed:
                break
            if isinstance(m, str) and m.startswith("refused "):
                if reason is not None:
                    raise AssertionError("two refusals: %r then %r" % (reason, m))
                reason = m
            elif reason is not None:
                raise AssertionError("a message after the refusal: %r" % (m,))
        if reason is None:
            raise AssertionError("closed without a refusal; seen %r" % (self.seen[-5:],))
        if "\n" in reason.rstrip("\n"):
            raise AssertionError("a refusal of more than one line: %r" % reason)
        return reason

    def close(self):
        try:
            self.ws.close()
        except Exception:
            pass
        # After the hub's close the library leaves the socket open (a browser closes it); the
        # hub would wait for it until its close timeout.
        self.sock.close()

    def drop(self):
        """Gone without a close, as a page whose network went away."""
        self.ws.sock.shutdown(socket.SHUT_RDWR)
        self.ws.sock.close()


def lines_message(first_seq, lines):
    return "lines %d\n" % first_seq + "".join(line + "\n" for line in lines)


class Teacher(Client):
    def create(self):
        self.send("create")
        _, code, key, cid = self.expect("class").split()
        return code, key, int(cid)


class Student(Client):
    def join(self, code, program="cubic_bezier", name='"Ana"'):
        self.send("join %s %s %s" % (code, program, name))
        _, sid, token, last = self.expect("welcome").split()
        self.sid, self.token = int(sid), token
        return int(last)

    def rejoin(self, code, sid, token):
        self.send("rejoin %s %d %s" % (code, sid, token))
        _, sid, token, last = self.expect("welcome").split()
        self.sid, self.token = int(sid), token
        return int(last)

    def send_lines(self, first_seq, lines):
        self.send(lines_message(first_seq, lines))

    def wait_ack(self, seq):
        while True:
            got = int(self.expect("ack").split()[1])
            if got >= seq:
                return got


def student_lines(teacher, sid, until_seq):
    """The lines of student `sid` a teacher receives until it has every line up to until_seq:
    a dict seq -> line, failing on a line sent twice or out of order."""
    got = {}
    next_seq = None
    while not got or max(got) < until_seq:
        m = teacher.expect("student-lines")
        head, *body = m.split("\n")
        _, s, first = head.split()
        if int(s) != sid:
            continue
        first = int(first)
        if next_seq is not None and first != next_seq:
            raise AssertionError("lines from %d after %d: a gap or a duplicate" % (first, next_seq - 1))
        assert body[-1] == "", "the last line ends with a line break"
        for i, line in enumerate(body[:-1]):
            got[first + i] = line
        next_seq = first + len(body) - 1
    return got


STORE = os.environ.get("DEMOS_HUB_TEST_STORE", "sqlite")
_cluster = None
_databases = 0


def _postgres():
    """The run's PostgreSQL server, started at its first use and stopped when the run ends."""
    global _cluster
    if _cluster is None:
        _cluster = postgres_cluster.PostgresCluster()
        atexit.register(_cluster.stop)
    return _cluster


class HubTestCase(unittest.TestCase):
    """A fresh data folder for each test (under TMPDIR), removed after; with PostgreSQL a fresh
    database too."""

    def setUp(self):
        if not os.access(HUB, os.X_OK):
            self.fail("demos-hub is not built: " + HUB)
        self.tmp = tempfile.TemporaryDirectory(prefix="hub-test-")
        self.data = os.path.join(self.tmp.name, "data")
        self.hubs = []
        self.clients = []
        self.store_args = []
        if STORE == "postgres":
            global _databases
            _databases += 1
            self.database = "hub_%d" % _databases
            self.store_args = ["--database", _postgres().create_database(self.database)]
        elif STORE != "sqlite":
            self.fail("DEMOS_HUB_TEST_STORE is sqlite or postgres, not " + STORE)

    def store_sql(self, sql):
        """Runs SQL on the store of the test's hubs (stopped); its rows, as tuples of text or None."""
        if STORE == "postgres":
            out = _postgres().psql(sql, self.database)
            return [tuple(v if v != "" else None for v in line.split("|")) for line in out.splitlines()]
        db = sqlite3.connect(os.path.join(self.data, "hub.sqlite"))
        try:
            rows = [tuple(None if v is None else str(v) for v in r) for r in db.execute(sql)]
            db.commit()
            return rows
        finally:
            db.close()

    def tearDown(self):
        for c in self.clients:
            c.close()
        # Every hub still running stops as Ctrl+C stops it: cleanly, and in the sanitizers'
        # builds without a report.
        failures = []
        for h in self.hubs:
            if h.proc.poll() is None:
                code = h.stop()
                if code != 0 or "Sanitizer" in h.stderr:
                    failures.append("exit %s:\n%s" % (code, h.stderr))
            else:
                h.kill()
        self.tmp.cleanup()
        if failures:
            self.fail("demos-hub did not stop cleanly: " + "\n".join(failures))

    def start_hub(self, *extra):
        h = Hub(self.data, *self.store_args, *extra)
        self.hubs.append(h)
        return h

    def stop_hub(self, h):
        code = h.stop()
        self.assertEqual(code, 0, "demos-hub did not stop cleanly:\n" + h.stderr)
        self.assertNotIn("Sanitizer", h.stderr)

    def teacher(self, h, **kw):
        c = Teacher(h, **kw)
        self.clients.append(c)
        return c

    def student(self, h, **kw):
        c = Student(h, **kw)
        self.clients.append(c)
        return c
