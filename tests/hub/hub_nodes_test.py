"""Two demos-hub nodes on one PostgreSQL and one NATS server, behind nginx: a class whose
teacher is on one node and students on the other works as on one machine, a killed node's
students go on at the other through nginx without losing an acknowledged line, and the bus away
for a while delays the teacher's view without losing a line.
"""
import io
import os
import signal
import sys
import unittest
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from hub_process import Closed, Hub, HubTestCase, Student, _postgres, recording, student_lines  # noqa: E402
from hub_export_test import request  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from nats_server import NatsServer  # noqa: E402
from nginx_balancer import Nginx  # noqa: E402

PROGRAM = "cubic_bezier"


class Front:
    """nginx as a client sees it: a port and the WebSocket's URL."""

    def __init__(self, port):
        self.port = port

    def url(self, path="/hub"):
        return "ws://127.0.0.1:%d%s" % (self.port, path)


class Nodes(HubTestCase):

    def setUp(self):
        super().setUp()
        global _count
        _count += 1
        self.database = "nodes_%d" % _count
        url = _postgres().create_database(self.database)
        self.bus = NatsServer()
        self.addCleanup(self.bus.close)
        self.a = self.node("a", url)
        self.b = self.node("b", url)
        self.nginx = Nginx([self.a.port, self.b.port])
        self.addCleanup(self.nginx.close)

    def node(self, name, url):
        data = os.path.join(self.tmp.name, name)
        h = Hub(data, "--database", url, "--bus", self.bus.url(), "--trusted-proxy", "127.0.0.1")
        self.hubs.append(h)
        self.addCleanup(h.kill)  # tearDown stops it; this ends it when setUp fails after it
        return h

    def lesson(self):
        """A teacher on node A, a student of the class on node B, the teacher watching it."""
        t = self.teacher(self.a)
        code, key, cid = t.create()
        s = self.student(self.b)
        self.assertEqual(s.join(code, PROGRAM), 0)
        # The roster line comes over the bus.
        while int(t.expect("student").split()[1]) != s.sid:
            pass
        t.send("watch %d 1" % s.sid)
        return t, s, code, key, cid

    def send_acked(self, s, first, lines, batch=20):
        for i in range(0, len(lines), batch):
            s.send_lines(first + i, lines[i:i + batch])
        s.wait_ack(first + len(lines) - 1)

    def test_a_teacher_on_one_node_and_students_on_the_other(self):
        t, s, code, key, cid = self.lesson()
        lines = recording(PROGRAM, 200)
        self.send_acked(s, 1, lines)
        got = student_lines(t, s.sid, 200)
        self.assertEqual([got[i] for i in range(1, 201)], lines)
        # The teacher's commands reach the students on the other node, in order.
        t.send('pause "Eyes up"')
        self.assertEqual(s.expect("pause"), 'pause "Eyes up"')
        t.send("resume")
        s.expect("resume")
        t.send("send %s seed 7" % PROGRAM)
        self.assertEqual(s.expect("start"), "start %s seed 7" % PROGRAM)
        # A second student arriving through nginx joins the same class, whichever node it meets.
        s2 = Student(Front(self.nginx.port))
        self.clients.append(s2)
        s2.join(code, PROGRAM, '"Bo"')
        while int(t.expect("student").split()[1]) != s2.sid:
            pass
        # The class's download and a short link, from either node.
        body = ("\n".join(recording(PROGRAM, 5)) + "\n").encode()
        r, link = request(self.a, "POST", "/r", body=body)
        self.assertEqual(r.status, 201, link)
        for node in (self.a, self.b):
            r, got_link = request(node, "GET", link.decode().strip() + ".rec")
            self.assertEqual((r.status, got_link), (200, body))
            r, data = request(node, "GET", "/api/classes/%d/export.zip" % cid,
                              headers={"Authorization": "Bearer " + key})
            self.assertEqual(r.status, 200, data[:200])
            names = zipfile.ZipFile(io.BytesIO(data)).namelist()
            self.assertTrue(any(n.endswith(".rec") for n in names), names)

    def test_behind_nginx_each_client_is_limited_as_itself(self):
        """nginx names each client to the nodes, which trust it: wrong codes from one address hold
        that address, not the school behind the same nginx; what a client writes in
        X-Forwarded-For itself, through nginx or to a node straight, is not believed."""
        t = self.teacher(self.a)
        code, _, _ = t.create()

        def guess(front, source, headers=None):
            c = Student(front, source=source, headers=headers)
            self.clients.append(c)
            c.send('join ABC-DEF %s "Guess"' % PROGRAM)
            return c.refused()

        # Each node holds the address after its own ten wrong guesses; nginx shares the guesses
        # out, so both hold it once two guesses in a row are refused as too many.
        in_a_row = 0
        for _ in range(40):
            in_a_row = in_a_row + 1 if "wait a minute" in guess(Front(self.nginx.port), "127.0.0.2") else 0
            if in_a_row == 2:
                break
        self.assertEqual(in_a_row, 2, "wrong codes through nginx were never held")
        for front in (Front(self.nginx.port), Front(self.nginx.port), self.a, self.b):
            self.assertIn("wait a minute", guess(front, "127.0.0.2", ["X-Forwarded-For: 127.0.0.9"]))
        # Another address behind the same nginx joins as before, through either node.
        for _ in range(2):
            s = Student(Front(self.nginx.port), source="127.0.0.3")
            self.clients.append(s)
            s.join(code, PROGRAM, '"Ana"')
        # A client that names a proxy's client itself, straight to a node, is held as itself.
        for _ in range(10):
            self.assertIn("no class with the code", guess(self.a, "127.0.0.4", ["X-Forwarded-For: 127.0.0.5"]))
        self.assertIn("wait a minute", guess(self.a, "127.0.0.4", ["X-Forwarded-For: 127.0.0.6"]))

    def test_a_killed_node_s_students_go_on_at_the_other(self):
        t, s, code, key, cid = self.lesson()
        lines = recording(PROGRAM, 100)
        self.send_acked(s, 1, lines[:60])
        # Lines sent and perhaps not acknowledged when the node dies.
        s.send_lines(61, lines[60:80])
        self.b.proc.kill()
        self.b.proc.wait()
        # The page comes back through nginx, which passes the dead node over.
        again = Student(Front(self.nginx.port))
        self.clients.append(again)
        last = again.rejoin(code, s.sid, s.token)
        self.assertGreaterEqual(last, 60, "an acknowledged line was lost")
        self.send_acked(again, last + 1, lines[last:])
        got = student_lines(t, s.sid, 100)
        self.assertEqual([got[i] for i in range(1, 101)], lines)
        rows = self.store_sql("SELECT seq FROM lines WHERE session = %d ORDER BY seq" % s.sid)
        self.assertEqual([int(r[0]) for r in rows], list(range(1, 101)))

    def test_a_stopping_node_tells_its_pages_to_move(self):
        t, s, code, key, cid = self.lesson()
        t_b = self.teacher(self.b)
        t_b.send("teach %d %s" % (cid, key))
        t_b.expect("class")
        lines = recording(PROGRAM, 100)
        self.send_acked(s, 1, lines[:40])
        s.send_lines(41, lines[40:60])  # taken, perhaps not yet committed, when the node stops
        self.b.proc.send_signal(signal.SIGTERM)
        # What the node took of the student's lines is acknowledged before it says move; what
        # it read after is not taken, and the page sends it again.
        acked = 40
        while True:
            m = s.expect_one_of("ack", "move")
            if m == "move":
                break
            acked = int(m.split()[1])
        self.assertIn(acked, (40, 60))
        self.assertEqual(t_b.expect("move"), "move")
        # The pages close, as told; the node ends once they are gone.
        s.close()
        t_b.close()
        out, err = self.b.proc.communicate(timeout=40)
        self.assertEqual(self.b.proc.returncode, 0, err.decode())
        self.assertNotIn("Sanitizer", err.decode())
        # The page connects again through nginx, which finds the node that is left.
        again = Student(Front(self.nginx.port))
        self.clients.append(again)
        self.assertEqual(again.rejoin(code, s.sid, s.token), acked, "stored is what was acknowledged")
        self.send_acked(again, acked + 1, lines[acked:])
        got = student_lines(t, s.sid, 100)
        self.assertEqual([got[i] for i in range(1, 101)], lines)

    def test_the_bus_away_delays_the_view_and_loses_nothing(self):
        t, s, code, key, cid = self.lesson()
        lines = recording(PROGRAM, 150)
        self.send_acked(s, 1, lines[:50])
        got = student_lines(t, s.sid, 50)
        self.bus.stop()
        self.assertEqual(t.expect("delayed"), "delayed 1")
        # Lines are still stored and acknowledged while the bus is away.
        self.send_acked(s, 51, lines[50:100])
        self.bus.start()
        # Lines may come before `delayed 0`: the other node's client sends what it kept while the
        # bus was away as soon as it is back, before this node has read the store again.
        rest = {}
        while True:
            m = t.expect_one_of("student-lines", "delayed")
            if m.startswith("delayed"):
                self.assertEqual(m, "delayed 0")
                break
            head, *body = m.split("\n")
            _, sid, first = head.split()
            if int(sid) != s.sid:
                continue
            for i, line in enumerate(body[:-1]):
                self.assertNotIn(int(first) + i, rest, "a line sent twice")
                rest[int(first) + i] = line
        self.send_acked(s, 101, lines[100:])
        later = student_lines(t, s.sid, 150)
        self.assertFalse(set(later) & set(rest), "a line sent twice")
        rest.update(later)
        self.assertEqual(min(rest), 51, "the lines after 50 begin at 51: no gap and no duplicate")
        got.update(rest)
        self.assertEqual([got[i] for i in range(1, 151)], lines)

    def store_sql(self, sql):
        out = _postgres().psql(sql, self.database)
        return [tuple(line.split("|")) for line in out.splitlines()]


_count = 0

if __name__ == "__main__":
    unittest.main()
