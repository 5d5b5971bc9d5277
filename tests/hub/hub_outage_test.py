"""The hub while its store is away: students streaming as pages do, the PostgreSQL server stopped
at once (as in a crash) for ten seconds and started again on the same data and port, or the
SQLite file held by another writer as long. The pages are
told the store is down and keep their lines, nothing is acknowledged that is not stored, joins
and new classes are refused in plain words, the pages send again when told the store is back,
and every session ends up in the store complete and in order. The hub serves on without a
restart."""
import os
import queue
import sqlite3
import sys
import threading
import time
import unittest

from hub_process import DEADLINE, Closed, HubTestCase, Hub, lines_message, recording

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import postgres_cluster  # noqa: E402

TICK = 0.05  # seconds between a page's sends, as web/hub.js sends
LINES_PER_TICK = 5  # 100 lines a second, half the hub's limit
OUTAGE = 10  # seconds the server is away
REFUSAL = "the class hub's database is not reachable; try again in a moment"


class Page:
    """A student's page as web/hub.js keeps it: every line until it is acknowledged, sent in
    order; on store-down it stops sending and keeps them, on store-up it sends again everything
    not acknowledged."""

    def __init__(self, student, lines):
        self.s = student
        self.lines = lines  # seq 1 is lines[0]
        self.written = 0  # lines the program has written so far
        self.sent = 0  # the highest seq sent since the last store-down or store-up
        self.highest = 0  # the highest seq ever sent
        self.acked = 0
        self.down = False
        self.downs = self.ups = 0
        self.faults = []
        self.inbox = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        while True:
            try:
                self.inbox.put(self.s.recv())
            except Closed as e:
                self.inbox.put(Closed(str(e)))
                return
            except Exception as e:  # a timeout of the socket: the page is silent, which the test sees
                self.inbox.put(Closed(repr(e)))
                return

    def tick(self, acks_allowed=True):
        self.written = min(len(self.lines), self.written + LINES_PER_TICK)
        while True:
            try:
                m = self.inbox.get_nowait()
            except queue.Empty:
                break
            if isinstance(m, Closed):
                self.faults.append("the connection closed: %s" % m)
                continue
            if not isinstance(m, str):
                continue
            verb = m.split(" ", 1)[0].split("\n", 1)[0]
            if verb == "ack":
                seq = int(m.split()[1])
                if seq > self.highest:
                    self.faults.append("ack %d of a line not sent (sent %d)" % (seq, self.highest))
                if not acks_allowed and seq > self.acked:
                    self.faults.append("ack %d while the database was away" % seq)
                self.acked = max(self.acked, seq)
            elif verb == "store-down":
                if not m.startswith('store-down "'):
                    self.faults.append("store-down without its reason: %r" % m)
                self.downs += 1
                self.down = True
                self.sent = self.acked  # what was not acknowledged goes again
            elif verb == "store-up":
                self.ups += 1
                self.down = False
                self.sent = self.acked
            elif verb == "refused":
                self.faults.append(m)
        if not self.down and self.sent < self.written:
            self.s.send(lines_message(self.sent + 1, self.lines[self.sent:self.written]))
            self.sent = self.written
            self.highest = max(self.highest, self.sent)

    def done(self):
        return self.acked == len(self.lines)


class StoreOutage(HubTestCase):
    def test_postgres_away_for_ten_seconds(self):
        try:
            cluster = postgres_cluster.PostgresCluster()
        except postgres_cluster.PostgresMissing as e:
            self.fail(str(e))
        self.addCleanup(cluster.stop)
        url = cluster.create_database("hub")

        def rows():
            out = cluster.psql("SELECT convert_from(s.name, 'UTF8'), l.seq, convert_from(l.text, 'UTF8')"
                               " FROM lines l JOIN sessions s ON s.id = l.session ORDER BY s.id, l.seq", "hub")
            lines = [tuple(r.split("|", 2)) for r in out.splitlines()]
            out = cluster.psql("SELECT convert_from(name, 'UTF8'), last_seq FROM sessions ORDER BY id", "hub")
            return lines, [tuple(r.split("|")) for r in out.splitlines()]

        # Stopped at once, as in a crash, and started again on the same data and port.
        self.walk(Hub(self.data, "--database", url), cluster.halt, cluster.start_again, rows)

    def test_sqlite_file_held_by_another_writer(self):
        """Another program holding the hub's SQLite file in a write transaction (a backup, an
        administrator's shell): past the busy wait the store is unavailable, not the batches at
        fault."""
        locker = []

        def hold():
            db = sqlite3.connect(os.path.join(self.data, "hub.sqlite"), timeout=DEADLINE, isolation_level=None)
            db.execute("BEGIN IMMEDIATE")
            locker.append(db)

        def release():
            locker[0].execute("ROLLBACK")
            locker.pop().close()

        def rows():
            lines = self.store_sql("SELECT s.name, l.seq, l.text FROM lines l JOIN sessions s ON s.id = l.session"
                                   " ORDER BY s.id, l.seq")
            return lines, self.store_sql("SELECT name, last_seq FROM sessions ORDER BY id")

        self.walk(Hub(self.data), hold, release, rows)

    def walk(self, h, begin_outage, end_outage, rows):
        self.hubs.append(h)
        t = self.teacher(h)
        code, _, _ = t.create()

        pages = []
        for i, program in enumerate(("cubic_bezier", "bspline", "cubic_bezier")):
            s = self.student(h)
            s.join(code, program=program, name='"S%d"' % i)
            pages.append(Page(s, recording(program, 1500)))

        def run(seconds, acks_allowed=True, until=None):
            end = time.monotonic() + seconds
            while time.monotonic() < end and not (until and until()):
                for p in pages:
                    p.tick(acks_allowed)
                time.sleep(TICK)

        run(1.5)
        self.assertTrue(all(p.acked > 0 for p in pages), [p.acked for p in pages])
        begin_outage()
        # Commits under way when the store went may still be answered; after that nothing is
        # acknowledged until it is back.
        run(1.0)
        run_until = time.monotonic() + OUTAGE - 1.0

        # Meanwhile a new student and a new class are refused in plain words, the student's
        # page told first that the store is down (it keeps its lines and comes again).
        late = self.student(h)
        late.send('join %s cubic_bezier "Late"' % code)
        first = late.recv()
        self.assertTrue(first.startswith('store-down "'), first)
        self.assertEqual(late.refused(), 'refused "%s"' % REFUSAL)
        t2 = self.teacher(h)
        t2.send("create")
        self.assertEqual(t2.refused(), 'refused "%s"' % REFUSAL)

        # The pages stream on for the rest of the outage (a few seconds at least: a store that
        # waits out a busy file takes longer to refuse than the outage's ten).
        run(max(3.0, run_until - time.monotonic()), acks_allowed=False)
        for p in pages:
            self.assertGreater(p.downs, 0, "a page was not told the store is down")
            self.assertLess(p.acked, p.written, "nothing was kept back by the outage")
        end_outage()
        run(DEADLINE + 30, until=lambda: all(p.done() for p in pages))

        for i, p in enumerate(pages):
            self.assertEqual(p.faults, [], "page %d" % i)
            self.assertGreater(p.ups, 0, "page %d was not told the store is back" % i)
            self.assertTrue(p.done(), "page %d: acked %d of %d" % (i, p.acked, len(p.lines)))

        # The hub serves on: a student joins and is stored.
        after = self.student(h)
        after.join(code, name='"After"')
        after.send_lines(1, recording("cubic_bezier", 3))
        after.wait_ack(3)
        self.stop_hub(h)
        self.assertIn("the store takes lines again", h.stderr)

        # Every session in the store is complete and in order, as its page sent it.
        lines, last = rows()
        stored = {}
        for name, seq, text in lines:
            stored.setdefault(name, []).append((int(seq), text))
        for i, p in enumerate(pages):
            self.assertEqual(stored.get("S%d" % i), list(enumerate(p.lines, 1)), "page %d" % i)
        self.assertEqual([(n, int(s)) for n, s in last], [("S0", 1500), ("S1", 1500), ("S2", 1500), ("After", 3)])


if __name__ == "__main__":
    unittest.main()
