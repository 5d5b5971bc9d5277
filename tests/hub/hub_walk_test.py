"""A class from start to end against a real demos-hub: a teacher creates it, students join and
send lines, a second teacher connection watches one of them from the store and then live, the
class commands reach the students, a student whose socket dropped rejoins and resends, and a
hub SIGKILLed while students stream loses no line it acknowledged."""
import os
import re
import signal
import socket
import threading
import unittest

from hub_process import (DEADLINE, HubTestCase, Closed, frame_lines, recording, student_lines,
                         lines_message)


class ClassWalk(HubTestCase):
    def test_a_lesson(self):
        h = self.start_hub()
        t = self.teacher(h)
        code, key, cid = t.create()
        self.assertRegex(code, r"^[2-9A-HJKMNP-Z]{3}-[2-9A-HJKMNP-Z]{3}$")
        self.assertEqual(len(key), 43)

        ana = self.student(h)
        self.assertEqual(ana.join(code.lower().replace("-", ""), name='"Ana"'), 0)  # typed any way
        bo = self.student(h)
        bo.join(code, program="bspline", name='"Bo"')
        self.assertNotEqual(ana.sid, bo.sid)
        sent = {}
        rec = recording("cubic_bezier", 300)
        for first in (1, 101, 201):  # three messages, each acked once durable
            ana.send_lines(first, rec[first - 1:first + 99])
            self.assertEqual(ana.wait_ack(first + 99), first + 99)
        sent.update({i + 1: line for i, line in enumerate(rec)})
        bo.send_lines(1, recording("bspline", 5))
        bo.wait_ack(5)

        # The teacher's page, opened again with its key: the roster, then Ana's lines from the
        # store and, once it has caught up, live ones; no line twice, none missing.
        t2 = self.teacher(h)
        t2.send("teach %d %s" % (cid, key))
        self.assertEqual(t2.expect("class"), "class %s - %d" % (code, cid))
        roster = {}
        while len(roster) < 2:
            m = t2.expect("student")
            roster[int(m.split()[1])] = m
        self.assertIn('"Ana" cubic_bezier connected', roster[ana.sid])
        self.assertIn('"Bo" bspline connected', roster[bo.sid])
        t2.send("watch %d 1" % ana.sid)
        self.assertEqual(ana.expect("watched"), "watched 1")
        more = frame_lines(301, 50)
        ana.send_lines(301, more)
        sent.update({301 + i: line for i, line in enumerate(more)})
        ana.wait_ack(350)
        got = student_lines(t2, ana.sid, 350)
        self.assertEqual(got, sent)

        # Watching from the middle gives the rest only.
        t2.send("watch %d 340" % ana.sid)
        self.assertEqual(student_lines(t2, ana.sid, 350), {s: sent[s] for s in range(340, 351)})

        # The class commands reach every student; nothing of them reaches the other teacher as
        # a student's.
        t.send('pause "Look at the board"')
        for s in (ana, bo):
            self.assertEqual(s.expect("pause"), 'pause "Look at the board"')
        t.send("resume")
        for s in (ana, bo):
            self.assertEqual(s.expect("resume"), "resume")
        t.send("send bspline seed 42")
        for s in (ana, bo):
            self.assertEqual(s.expect("start"), "start bspline seed 42")

        # Ana's network goes: the roster says offline. She rejoins, learns the last durable
        # line, and resends from an earlier line (the page keeps unacked ones); the teacher gets
        # the new lines once each.
        ana.drop()
        while True:
            m = t2.expect("student")
            if m.startswith("student %d " % ana.sid) and " offline " in m:
                break
        ana2 = self.student(h)
        self.assertEqual(ana2.rejoin(code, ana.sid, ana.token), 350)
        again = frame_lines(345, 20)  # 345..364: 345..350 are stored already
        ana2.send_lines(345, again)
        for i, line in enumerate(again):
            sent.setdefault(345 + i, line)
        self.assertEqual(ana2.wait_ack(364), 364)
        live = student_lines(t2, ana.sid, 364)
        self.assertEqual(live, {s: sent[s] for s in range(351, 365)})
        # The store holds each line once, in order: a new watch from 1 reads them all.
        t2.send("watch %d 1" % ana.sid)
        self.assertEqual(student_lines(t2, ana.sid, 364), sent)

        # The held run line goes to the watching teacher once durable.
        ana2.send("hold 400 300 0 x35")
        self.assertEqual(t2.expect("student-hold"), "student-hold %d 400 300 0 x35" % ana.sid)

        # Ending the class ends the students' connections with a reason; a join is refused.
        t.send("end-class")
        self.assertIn("ended the class", bo.refused())
        late = self.student(h)
        late.send('join %s bspline "Cy"' % code)
        self.assertIn("no class with the code", late.refused())
        self.stop_hub(h)

    def test_a_picture_reaches_the_teacher(self):
        h = self.start_hub()
        t = self.teacher(h)
        code, key, cid = t.create()
        s = self.student(h)
        s.join(code)
        png = b"\x89PNG\r\n\x1a\n" + bytes(range(256)) * 4
        s.send_binary(png)
        while True:
            m = t.recv()
            if isinstance(m, bytes):
                break
        self.assertEqual(int.from_bytes(m[:8], "little"), s.sid)
        self.assertEqual(m[8:], png)
        # A teacher arriving later gets the latest picture with the roster.
        t2 = self.teacher(h)
        t2.send("teach %d %s" % (cid, key))
        while True:
            m = t2.recv()
            if isinstance(m, bytes):
                break
        self.assertEqual(m[8:], png)
        self.stop_hub(h)


class KilledHub(HubTestCase):
    def test_every_acked_line_survives_sigkill(self):
        h = self.start_hub()
        t = self.teacher(h)
        code, key, cid = t.create()
        students = []
        for i in range(3):
            s = self.student(h)
            s.join(code, name='"S%d"' % i)
            students.append(s)
        acked = {s.sid: 0 for s in students}
        lines = {s.sid: recording("cubic_bezier", 100000) for s in students}
        stop = threading.Event()
        errors = []

        def stream(s):
            seq = 1
            try:
                while not stop.is_set():
                    chunk = lines[s.sid][seq - 1:seq + 9]
                    s.send_lines(seq, chunk)
                    seq += len(chunk)
                    acked[s.sid] = s.wait_ack(seq - 1)
            except (Closed, OSError, ConnectionError):
                pass  # the hub went
            except Exception as e:  # noqa: BLE001 - reported below
                errors.append(repr(e))

        threads = [threading.Thread(target=stream, args=(s,)) for s in students]
        for th in threads:
            th.start()
        # Kill once every student has lines acked: the streams are mid-flight.
        while min(acked.values()) < 200 and all(th.is_alive() for th in threads):
            threading.Event().wait(0.05)
        os.kill(h.proc.pid, signal.SIGKILL)
        h.proc.wait(timeout=DEADLINE)
        stop.set()
        for th in threads:
            th.join(timeout=DEADLINE)
        self.assertEqual(errors, [])
        self.assertGreaterEqual(min(acked.values()), 200)

        h2 = self.start_hub()
        # The class is served again: each student rejoins and learns a last line no earlier than
        # its last ack; the store holds exactly the lines sent, in order.
        t2 = self.teacher(h2)
        t2.send("teach %d %s" % (cid, key))
        t2.expect("class")
        for s in students:
            back = self.student(h2)
            last = back.rejoin(code, s.sid, s.token)
            self.assertGreaterEqual(last, acked[s.sid])
            t2.send("watch %d 1" % s.sid)
            got = student_lines(t2, s.sid, last)
            self.assertEqual(got, {i + 1: lines[s.sid][i] for i in range(last)})
            # And goes on from there.
            back.send_lines(last + 1, lines[s.sid][last:last + 5])
            self.assertEqual(back.wait_ack(last + 5), last + 5)
        self.stop_hub(h2)


class Retention(HubTestCase):
    """What a restarted hub keeps: open classes are served again, old ended ones are deleted, and
    one never ended is ended once older than the keeping time."""

    def test_old_classes_go(self):
        h = self.start_hub()
        t = self.teacher(h)
        kept_code, kept_key, kept_id = t.create()
        s = self.student(h)
        s.join(kept_code)
        s.send_lines(1, recording("cubic_bezier", 3))
        s.wait_ack(3)
        t2 = self.teacher(h)
        _, _, ended_id = t2.create()
        t2.send("end-class")
        t3 = self.teacher(h)
        _, stale_key, stale_id = t3.create()
        self.stop_hub(h)
        day = 24 * 3600 * 1000
        self.store_sql("UPDATE classes SET ended_ms = ended_ms - 3 * %d WHERE id = %d" % (day, int(ended_id)))
        self.store_sql("UPDATE classes SET created_ms = created_ms - 3 * %d WHERE id = %d" % (day, int(stale_id)))

        h2 = self.start_hub("--keep-days", "2")
        back = self.teacher(h2)
        back.send("teach %d %s" % (kept_id, kept_key))
        self.assertIn('"Ana" cubic_bezier offline 3', back.expect("student"))
        stale = self.teacher(h2)
        stale.send("teach %d %s" % (stale_id, stale_key))
        self.assertIn("no open class", stale.refused())
        self.stop_hub(h2)
        rows = {int(r[0]): r[1] for r in self.store_sql("SELECT id, ended_ms FROM classes")}
        self.assertNotIn(ended_id, rows)           # ended three days ago: deleted
        self.assertIsNone(rows[kept_id])           # still open
        self.assertIsNotNone(rows[stale_id])       # never ended, three days old: ended now, kept


class Refusals(HubTestCase):
    """What stops the hub before it serves: one line on standard error and a failing exit code."""

    def run_hub(self, *args):
        from hub_process import HUB
        import subprocess
        r = subprocess.run([HUB, *args], capture_output=True, timeout=DEADLINE)
        return r.returncode, r.stderr.decode()

    def test_each_is_one_line(self):
        busy = socket.socket()
        busy.bind(("127.0.0.1", 0))
        busy.listen(1)
        port = busy.getsockname()[1]
        blocker = os.path.join(self.tmp.name, "a file")
        open(blocker, "w").close()
        cases = [
            (["--data", self.data, "--host", "127.0.0.1", "--port", str(port)], 1, "port %d" % port),
            (["--data", self.data, "--host", "127.0.0.1", "--port", "0", "--site", "/nonexistent/site"], 1,
             "/nonexistent/site"),
            (["--data", os.path.join(blocker, "data"), "--host", "127.0.0.1", "--port", "0"], 1, "a file"),
            (["--data", self.data, "--host", "not-an-address", "--port", "0"], 1, "not-an-address"),
            (["--data", self.data, "--port", "70000"], 2, "70000"),
            (["--data", self.data, "--host", "127.0.0.1", "--port", "0",
              "--database", "postgresql://hub:Secret@/hub?host=/nonexistent"], 1, "cannot connect to PostgreSQL"),
            (["--data", self.data, "--database", "mysql://hub:Secret@db/hub"], 2, "not a postgresql:// URL"),
        ]
        for args, code, needle in cases:
            with self.subTest(args):
                got, err = self.run_hub(*args)
                self.assertEqual(got, code, err)
                self.assertEqual(len(err.strip().splitlines()), 1, err)
                self.assertIn(needle, err)
                self.assertTrue(err.startswith("demos-hub: "), err)
                self.assertNotIn("Secret", err)
        busy.close()


if __name__ == "__main__":
    unittest.main()
