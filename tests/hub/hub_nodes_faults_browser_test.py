#!/usr/bin/python3
"""A lesson on two hub nodes whose engines fail, in real browsers that reach the hub only through
nginx (docs/hub-nginx.conf): the nodes on one PostgreSQL and one NATS server, the teacher's page
and three students' pages in headless Chromium, the students dragging all along.

1. The students' node killed (SIGKILL) while each student is halfway through a drag, the button
   down: the pages connect again through nginx by themselves, at the other node, and go on; no
   acknowledged line is lost.
2. PostgreSQL stopped for 10 s, then (once the pages have caught up) NATS for 10 s: while the
   store is away the pages say their work is kept here and the hub acknowledges nothing; while
   the bus is away the teacher's page is told its live view is delayed, and lines are still
   stored and acknowledged.
3. The students' node stopped (SIGTERM): the pages obey `move`, connect through nginx to the
   other node without going offline, and the node ends once they have gone (before its bound).

After each, every line each page recorded is in the store once and in order, the teacher's tiles
show the students' canvases, and so does the student opened large in the teacher's page.

The teacher's page is on one node and the students' on the other. nginx does not say where a
connection went, so the test finds a page's node by the connection to a node that appears when
the page connects (between requests nginx keeps no other connection to a node open), and closes
a student's WebSocket from inside its page (the page connects again by itself, as after a lost
network) until its new connection lands on the node the teacher is not on.

The cases share the engines and the lesson and run in order (test_1_..., ...); each begins by
starting a node that is down and placing the pages again.
"""
import os
import shutil
import signal
import sys
import tempfile
import threading
import time
import unittest
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "web"))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
import hub_class_test  # noqa: E402
from browser import (RECORDED_PRELOAD, before_page_scripts, body_data, canvas_rgb, chromium,  # noqa: E402
                     console_errors, drag, recorded_lines, wait_for)
from hub_class_test import SITE, WAIT  # noqa: E402
from hub_outage_browser_test import KEPT  # noqa: E402
from hub_process import Hub, _postgres  # noqa: E402
from nats_server import NatsServer, free_port  # noqa: E402
from nginx_balancer import Nginx  # noqa: E402

NAMES = ["Ana", "Bo", "Cy"]
PROGRAM = "bezier_curve"
OUTAGE = 10  # seconds PostgreSQL, then NATS, is away
DRAIN_BOUND = 30  # seconds a stopping node waits for its pages at most (hub/hub_main.cpp)
# Acknowledgements of commits made before the store went may still reach a busy page this long
# after; later ones would acknowledge what the store cannot keep.
ACK_GRACE_MS = 3000

# Every text message the hub sends a page, as [time (ms since the epoch), its first line], and
# the page's WebSockets, so that the test can close one as a lost network would.
HEARD_PRELOAD = """
window.heardForTest = [];
window.socketsForTest = [];
const NativeWebSocket = window.WebSocket;
window.WebSocket = class extends NativeWebSocket {
  constructor(...args) {
    super(...args);
    window.socketsForTest.push(this);
    this.addEventListener("message", (e) => {
      if (typeof e.data === "string") window.heardForTest.push([Date.now(), e.data.split("\\n", 1)[0]]);
    });
  }
};
"""

# What a student's page says and has done, at once.
OBSERVE = """
const b = document.body.dataset;
let welcomes = 0, acked = 0;
for (const [, line] of window.heardForTest) {
  const f = line.split(" ");
  if (f[0] === "welcome") { ++welcomes; acked = Math.max(acked, Number(f[3])); }
  else if (f[0] === "ack") acked = Math.max(acked, Number(f[1]));
}
return {t: Date.now(), store: b.classStore || "", online: b.classOnline || "",
        unacked: Number(b.classUnacked), recorded: window.recordedForTest.split("\\n").length - 1,
        welcomes: welcomes, acked: acked, note: document.getElementById("class-note").textContent};
"""


def now_ms():
    return time.time() * 1000


def connections(ports):
    """The TCP connections established to PORTS of 127.0.0.1, as (port, the peer's port)."""
    found = set()
    with open("/proc/net/tcp") as f:
        next(f)
        for row in f:
            local, remote, state = row.split()[1:4]
            port = int(local.rsplit(":", 1)[1], 16)
            if state == "01" and port in ports:
                found.add((port, int(remote.rsplit(":", 1)[1], 16)))
    return found


def heard(driver):
    """[(time, first line)] of every text message the page's hub connections received."""
    return [(t, line) for t, line in driver.execute_script("return window.heardForTest")]


def connects(driver):
    """How many connections of the page the hub has taken: a student's welcome, a teacher's class."""
    return driver.execute_script(
        "return window.heardForTest.filter(([, l]) => /^(welcome|class) /.test(l)).length")


def highest_ack(log, until=float("inf")):
    """The last line the hub acknowledged (by an ack or a welcome) in LOG up to time UNTIL."""
    best = 0
    for t, line in log:
        f = line.split()
        if t <= until and f[0] in ("ack", "welcome"):
            best = max(best, int(f[1] if f[0] == "ack" else f[3]))
    return best


class Dragging:
    """The students dragging on their canvases, each in a thread of its own that owns its page
    meanwhile and notes after each drag what the page says (OBSERVE). hold() waits until every
    student is halfway through a drag, the button down, and keeps them there until go_on()."""

    def __init__(self, students):
        self.stopping = threading.Event()
        self.notes = [[] for _ in students]
        self.errors = []
        self.threads = [threading.Thread(target=self._drag, args=(i, d), daemon=True)
                        for i, d in enumerate(students)]
        self.holding = threading.Event()
        self.held = [threading.Event() for _ in students]
        self.going_on = threading.Event()

    def __enter__(self):
        for t in self.threads:
            t.start()
        return self

    def __exit__(self, *exc):
        self.stopping.set()
        self.going_on.set()
        for t in self.threads:
            t.join(WAIT)
        if exc[0] is None and self.errors:
            raise AssertionError("a student's drags failed: " + "; ".join(self.errors))

    def _drag(self, i, d):
        k = 0
        try:
            while not self.stopping.is_set():
                start = (150 + (97 * k + 130 * i) % 500, 120 + (61 * k + 70 * i) % 360)
                end = (150 + (53 * k + 200 * i) % 500, 120 + (89 * k + 40 * i) % 360)
                drag(d, start, end, steps=4, midway=lambda: self._midway(i))
                self.notes[i].append(d.execute_script(OBSERVE))
                k += 1
        except Exception as e:  # the main thread reports it
            self.errors.append(f"{NAMES[i]}: {type(e).__name__}: {str(e).strip().splitlines()[0]}")
        finally:
            self.held[i].set()  # a thread that ended holds nobody up

    def _midway(self, i):
        if self.holding.is_set() and not self.going_on.is_set():
            self.held[i].set()
            self.going_on.wait(WAIT)

    def hold(self):
        self.going_on.clear()
        self.holding.set()
        for i, held in enumerate(self.held):
            if not held.wait(WAIT):
                raise AssertionError(f"{NAMES[i]} never came halfway through a drag " + "; ".join(self.errors))
        if self.errors:
            raise AssertionError("a student's drags failed: " + "; ".join(self.errors))

    def go_on(self):
        self.holding.clear()
        for held in self.held:
            held.clear()
        self.going_on.set()

    def until(self, what, condition, timeout=WAIT):
        """Until CONDITION(i, notes) holds for every student I, the students dragging on."""
        end = time.monotonic() + timeout
        while not all(condition(i, list(n)) for i, n in enumerate(self.notes)):
            if self.errors:
                raise AssertionError(f"waiting for {what}: " + "; ".join(self.errors))
            if time.monotonic() > end:
                last = [n[-1] if n else None for n in self.notes]
                raise AssertionError(f"timed out after {timeout} s waiting for {what}; the pages' last notes: {last}")
            time.sleep(0.2)

    def last(self, i):
        return self.notes[i][-1]


def caught_up(since):
    """A condition for Dragging.until: the page has had every line it had recorded at its first
    note after SINCE acknowledged."""
    def condition(i, notes):
        later = [n for n in notes if n["t"] > since]
        return bool(later) and any(n["acked"] >= later[0]["recorded"] for n in later)
    return condition


class FaultsBehindNginx(unittest.TestCase):
    # The page helpers of the one-node lesson.
    wait_sent = hub_class_test.ClassInBrowsers.wait_sent
    tile_rgb = hub_class_test.ClassInBrowsers.tile_rgb
    screen_rgb = hub_class_test.ClassInBrowsers.screen_rgb
    roster = hub_class_test.ClassInBrowsers.roster

    @classmethod
    def setUpClass(cls):
        if not os.path.isfile(os.path.join(SITE, "class.html")):
            raise RuntimeError(f"no site at {SITE}: build it first (cmake --build --preset web)")
        cls.work = tempfile.mkdtemp(prefix="hub_nodes_faults_browser_test.")
        cls.addClassCleanup(shutil.rmtree, cls.work, ignore_errors=True)
        cls.pg = _postgres()
        cls.database = "nodes_faults"
        cls.url = cls.pg.create_database(cls.database)
        cls.bus = NatsServer()
        cls.addClassCleanup(cls.bus.close)
        # Fixed ports: nginx names them, and a node started again must listen where it did.
        cls.ports = [free_port(), free_port()]
        cls.nodes = [None, None]
        for i in range(2):
            cls.start_node(i)
        cls.nginx = Nginx(cls.ports)
        cls.addClassCleanup(cls.nginx.close)
        cls.base = f"http://127.0.0.1:{cls.nginx.port}"

        cls.teacher = chromium(os.path.join(cls.work, "teacher"))
        cls.addClassCleanup(cls.teacher.quit)
        before_page_scripts(cls.teacher, HEARD_PRELOAD)
        cls.students = []
        for i in range(len(NAMES)):
            d = chromium(os.path.join(cls.work, f"student{i}"))
            cls.addClassCleanup(d.quit)
            before_page_scripts(d, RECORDED_PRELOAD)
            before_page_scripts(d, HEARD_PRELOAD)
            cls.students.append(d)
        cls.where = {}  # page -> (its node's index, connects() when it was found there)
        cls.sids = {}

        # The lesson, each page opened alone so that its connection is the one that appears.
        t = cls.teacher
        before = connections(cls.ports)
        t.get(cls.base + "/class.html")
        t.find_element("id", "start-class").click()
        code = wait_for(t, "the class's code", lambda d: body_data(d, "classCode"), WAIT)
        cls.where[t] = (cls.new_connection(before), connects(t))
        for name, d in zip(NAMES, cls.students):
            before = connections(cls.ports)
            d.get(f"{cls.base}/{PROGRAM}.html?class={code}&name={name}")
            wait_for(d, "the class joined", lambda d: body_data(d, "classOnline") == "1", WAIT)
            wait_for(d, "the window", lambda d: body_data(d, "windowOpen") == "1", WAIT)
            cls.where[d] = (cls.new_connection(before), connects(d))
            cls.sids[name] = int(body_data(d, "classSession"))
        wait_for(t, "the tiles", lambda _: sorted(r[1] for r in cls.roster(cls)) == sorted(cls.sids.values()), WAIT)
        # The first student's program large in the teacher's page: a watch, across the nodes.
        t.execute_script(f'document.querySelector(\'.student[data-sid="{cls.sids[NAMES[0]]}"]\').click()')

    @classmethod
    def start_node(cls, i):
        h = Hub(os.path.join(cls.work, f"node{i}"), "--site", SITE, "--database", cls.url,
                "--bus", cls.bus.url(), port=cls.ports[i])
        cls.addClassCleanup(h.kill)
        cls.nodes[i] = h

    @classmethod
    def new_connection(cls, before):
        """The node of the one connection to a node that is not in BEFORE, once it has been the
        only new one for a moment (a page's requests come and go; its WebSocket stays)."""
        seen = None
        end = time.monotonic() + WAIT
        while time.monotonic() < end:
            new = connections(cls.ports) - before
            if len(new) == 1 and new == seen:
                return cls.ports.index(next(iter(new))[0])
            seen = new
            time.sleep(0.3)
        raise AssertionError(f"no one new connection to a node: {seen}")

    def tearDown(self):
        for d in [self.teacher, *self.students]:
            # A page tries again while its node is away: the browser logs each try. The teacher's
            # page is open at 127.0.0.1, which no student could type, so its join link is the
            # address of the node that answered /api/addresses, and that link's QR code, asked
            # through nginx, only that node draws (the other answers 404). Opened by a name, as
            # a school opens it, the link and the code are the name's (hub_nodes_class_test).
            errors = [e for e in console_errors(d) if "WebSocket connection to" not in e
                      and not ("/api/qr.svg?" in e and "(Not Found)" in e)]
            self.assertEqual(errors, [], "errors in a page's console")

    # --- helpers ---------------------------------------------------------------------------

    def reconnect(self, d):
        """Closes page D's WebSocket as a lost network would; the node its next one reaches."""
        before = connections(self.ports)
        n = connects(d)
        d.execute_script("for (const s of window.socketsForTest) if (s.readyState === WebSocket.OPEN) s.close();")
        wait_for(d, "the page connected again", lambda d: connects(d) > n, WAIT)
        return self.new_connection(before)

    def place(self):
        """Both nodes up, the teacher's page on one and every student's on the other: the
        teacher's node and the students'."""
        for i, h in enumerate(self.nodes):
            if h.proc.poll() is not None:
                self.start_node(i)
                self.back_in_nginx(i)
        for d in [self.teacher, *self.students]:
            if self.where[d][1] != connects(d):  # connected again since: where, nobody knows
                self.where[d] = (self.reconnect(d), connects(d))
        teacher = self.where[self.teacher][0]
        # A node just started is passed over by nginx for a while after its failure.
        end = time.monotonic() + WAIT
        for d in self.students:
            while self.where[d][0] == teacher:
                self.assertLess(time.monotonic(), end, "a student's page never reached the other node")
                self.where[d] = (self.reconnect(d), connects(d))
        for d in self.students:
            wait_for(d, "the class joined", lambda d: body_data(d, "classOnline") == "1", WAIT)
        return teacher, 1 - teacher

    def back_in_nginx(self, i):
        """Until nginx sends requests to node I again. After a failure it passes the node over for
        10 s, then tries it with one request at a time, and takes it back once such a request has
        completed: a WebSocket completes only when it closes, so plain requests are made until one
        is answered by the node (its addresses name its port)."""
        end = time.monotonic() + WAIT
        while True:
            with urllib.request.urlopen(self.base + "/api/addresses", timeout=WAIT) as r:
                if f":{self.ports[i]}/" in r.read().decode():
                    return
            self.assertLess(time.monotonic(), end, "nginx never sent a request to the node started again")
            time.sleep(0.5)

    def stored(self, sid):
        out = self.pg.psql("SELECT seq, convert_from(text, 'UTF8') FROM lines WHERE session = %d ORDER BY seq" % sid,
                           self.database)
        return [(int(seq), text) for seq, text in (row.split("|", 1) for row in out.splitlines())]

    def assert_complete(self, what):
        """Every line each page recorded is stored once and in order, the teacher's tiles show
        the students' canvases, and the student's program large shows the first's."""
        for d in self.students:
            self.wait_sent(d)
        for name, d in zip(NAMES, self.students):
            sid = int(body_data(d, "classSession"))
            self.assertEqual(sid, self.sids[name], f"{name}'s page began a session of its own")
            stored = self.stored(sid)
            recorded = recorded_lines(d)
            self.assertGreater(len(recorded), 1, name)
            self.assertEqual(stored, list(enumerate(recorded, 1)), f"{name}'s session in the store ({what})")
        for name, d in zip(NAMES, self.students):
            want = canvas_rgb(d)
            sid = self.sids[name]
            wait_for(self.teacher, f"{name}'s tile ({what})", lambda _: self.tile_rgb(sid) == want, WAIT)
        want = canvas_rgb(self.students[0])
        wait_for(self.teacher, f"{NAMES[0]}'s program large ({what})", lambda _: self.screen_rgb() == want, WAIT)
        wait_for(self.teacher, f"every student connected ({what})",
                 lambda _: all(state == "connected" for _, _, _, state in self.roster()), WAIT)

    # --- the faults ------------------------------------------------------------------------

    def test_1_a_killed_node_s_pages_come_back_through_nginx(self):
        _, students = self.place()
        with Dragging(self.students) as dragging:
            dragging.until("a few drags", lambda i, notes: len(notes) >= 2)
            welcomes = [dragging.last(i)["welcomes"] for i in range(len(NAMES))]
            dragging.hold()
            killed = now_ms()
            self.nodes[students].proc.kill()
            self.nodes[students].proc.wait()
            dragging.go_on()
            dragging.until("the pages connected again and dragging on", lambda i, notes: sum(
                1 for n in notes if n["welcomes"] > welcomes[i] and n["online"] == "1") >= 3)
        for name, d in zip(NAMES, self.students):
            log = heard(d)
            again = next(k for k, (t, line) in enumerate(log) if t > killed and line.startswith("welcome "))
            # What the killed node acknowledged is what the page dropped: the store has it.
            self.assertGreaterEqual(highest_ack(log[again:again + 1]),
                                    highest_ack(log[:again]), f"{name}: an acknowledged line was lost")
        self.assert_complete("after the students' node was killed")

    def test_2_the_store_then_the_bus_away_for_ten_seconds(self):
        self.place()
        with Dragging(self.students) as dragging:
            dragging.until("a few drags", lambda i, notes: len(notes) >= 2)
            self.pg.halt()
            store_down = now_ms()
            time.sleep(OUTAGE)
            store_back = now_ms()
            self.pg.start_again()
            dragging.until("the pages caught up after the store's absence", caught_up(now_ms()))
            bus_stopping = now_ms()  # the nodes may hear it go before stop() returns
            self.bus.stop()
            bus_down = now_ms()
            time.sleep(OUTAGE)
            bus_back = now_ms()
            self.bus.start()
            dragging.until("the pages caught up after the bus's absence", caught_up(now_ms()))
            wait_for(self.teacher, "the live view on time again",
                     lambda d: body_data(d, "liveDelayed") == "0", WAIT)
            notes = [list(n) for n in dragging.notes]
        for name, d, mine in zip(NAMES, self.students, notes):
            away = [n for n in mine if store_down < n["t"] < store_back]
            self.assertTrue(any(n["store"] == "down" and n["note"] == KEPT and n["unacked"] > 0 for n in away),
                            f"{name}'s page never said its work is kept here while the store was away: {away}")
            log = heard(d)
            self.assertEqual(highest_ack(log, store_back), highest_ack(log, store_down + ACK_GRACE_MS),
                             f"{name}: lines acknowledged while the store was away")
            self.assertGreater(highest_ack(log, bus_back), highest_ack(log, bus_down + ACK_GRACE_MS),
                               f"{name}: no line acknowledged while the bus was away")
        told = [line for t, line in heard(self.teacher) if t > bus_stopping and line.startswith("delayed ")]
        self.assertEqual(told[:1], ["delayed 1"], "the teacher's page was not told its live view is delayed")
        self.assertEqual(told[-1:], ["delayed 0"], "the teacher's page was not told its live view is on time")
        self.assert_complete("after the store and then the bus were away")

    def test_3_a_stopping_node_s_pages_move_through_nginx(self):
        _, students = self.place()
        node = self.nodes[students]
        with Dragging(self.students) as dragging:
            dragging.until("a few drags", lambda i, notes: len(notes) >= 2)
            welcomes = [dragging.last(i)["welcomes"] for i in range(len(NAMES))]
            stopped = now_ms()
            start = time.monotonic()
            node.proc.send_signal(signal.SIGTERM)
            out, err = node.proc.communicate(timeout=DRAIN_BOUND + WAIT)
            took = time.monotonic() - start
            dragging.until("the pages at the other node and dragging on", lambda i, notes: sum(
                1 for n in notes if n["welcomes"] > welcomes[i] and n["online"] == "1") >= 3)
            notes = [list(n) for n in dragging.notes]
        out, err = out.decode(), err.decode()
        self.assertEqual(node.proc.returncode, 0, err)
        self.assertNotIn("Sanitizer", err)
        self.assertIn(f"stopping: {len(NAMES)} connections asked to move", out)
        self.assertLess(took, DRAIN_BOUND, "the node waited out its bound, not for its pages to go")
        for name, d, mine in zip(NAMES, self.students, notes):
            log = heard(d)
            move = next((k for k, (t, line) in enumerate(log) if t > stopped and line == "move"), None)
            self.assertIsNotNone(move, f"{name}'s page was not told to move")
            again = next(k for k in range(move, len(log)) if log[k][1].startswith("welcome "))
            self.assertEqual([line for _, line in log[move + 1:again] if line.startswith("ack ")], [],
                             f"{name}: acknowledged after `move`")
            self.assertGreaterEqual(highest_ack(log[again:again + 1]), highest_ack(log[:move]),
                                    f"{name}: an acknowledged line was lost")
            self.assertEqual([n for n in mine if n["t"] > stopped and n["online"] != "1"], [],
                             f"{name}'s page went offline on its way to the other node")
        self.assert_complete("after the students' node was stopped")


if __name__ == "__main__":
    unittest.main()
