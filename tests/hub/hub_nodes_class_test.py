#!/usr/bin/python3
"""A lesson across two hub nodes in real browsers: the teacher's page on node A, two students'
pages on node B (one PostgreSQL, one NATS server). The teacher's tiles, and a student's program
opened large in #student-screen, show each student's own canvas pixel for pixel: the pictures
and the lines came over the bus.
"""
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import hub_class_test  # noqa: E402
from browser import body_data, canvas_rgb, chromium, console_errors, drag, wait_for  # noqa: E402
from hub_class_test import SITE, WAIT  # noqa: E402
from hub_process import Hub, _postgres  # noqa: E402
from nats_server import NatsServer  # noqa: E402

NAMES = ["Ana", "Bo"]


class NodesInBrowsers(unittest.TestCase):
    # The page helpers of the one-node lesson.
    wait_sent = hub_class_test.ClassInBrowsers.wait_sent
    tile_rgb = hub_class_test.ClassInBrowsers.tile_rgb
    screen_rgb = hub_class_test.ClassInBrowsers.screen_rgb
    roster = hub_class_test.ClassInBrowsers.roster

    def setUp(self):
        if not os.path.isfile(os.path.join(SITE, "class.html")):
            self.fail(f"no site at {SITE}: build it first (cmake --build --preset web)")
        self.work = tempfile.mkdtemp(prefix="hub_nodes_class_test.")
        self.addCleanup(shutil.rmtree, self.work, ignore_errors=True)
        url = _postgres().create_database("nodes_in_browsers")
        bus = NatsServer()
        self.addCleanup(bus.close)
        self.a, self.b = (Hub(os.path.join(self.work, n), "--site", SITE, "--database", url, "--bus", bus.url())
                          for n in "ab")
        for h in (self.a, self.b):
            self.addCleanup(h.kill)
        # The teacher opens the hub by a name, as a school's site is opened: the join link and
        # its QR code carry that name.
        self.teacher = chromium(os.path.join(self.work, "teacher"),
                                flags=["--host-resolver-rules=MAP hub.school.test 127.0.0.1"])
        self.addCleanup(self.teacher.quit)
        self.students = []
        for i in range(len(NAMES)):
            d = chromium(os.path.join(self.work, f"student{i}"))
            self.addCleanup(d.quit)
            self.students.append(d)
        self.sids = {}

    def test_the_teacher_on_one_node_sees_the_students_of_the_other(self):
        t = self.teacher
        t.get(f"http://hub.school.test:{self.a.port}/class.html")
        t.find_element("id", "start-class").click()
        code = wait_for(t, "the class's code", lambda d: body_data(d, "classCode"), WAIT)
        join = f"http://hub.school.test:{self.a.port}/join.html?class={code}"
        wait_for(t, "the join link at the hub's name",
                 lambda d: d.execute_script("return document.getElementById('join-link').textContent") == join, WAIT)
        wait_for(t, "its QR code", lambda d: d.execute_script(
            "const i = document.getElementById('join-qr'); return i.complete && i.naturalWidth > 0"), WAIT)
        for name, d in zip(NAMES, self.students):
            d.get(f"http://127.0.0.1:{self.b.port}/bezier_curve.html?class={code}&name={name}")
        for d in self.students:
            wait_for(d, "the class joined", lambda d: body_data(d, "classOnline") == "1", WAIT)
            wait_for(d, "the window", lambda d: body_data(d, "windowOpen") == "1", WAIT)
        wait_for(t, "two tiles", lambda d: len(self.roster()) == len(NAMES), WAIT)
        for name, sid, program, state in self.roster():
            self.assertEqual((program, state), ("bezier_curve", "connected"), name)
            self.sids[name] = sid
        for i, d in enumerate(self.students):
            drag(d, (400, 300), (200 + 150 * i, 150 + 90 * i))
            self.wait_sent(d)
        for name, d in zip(NAMES, self.students):
            want = canvas_rgb(d)
            sid = self.sids[name]
            wait_for(t, f"{name}'s tile", lambda _: self.tile_rgb(sid) == want, WAIT)
            t.execute_script(f'document.querySelector(\'.student[data-sid="{sid}"]\').click()')
            wait_for(t, f"{name}'s program large", lambda _: self.screen_rgb() == want, WAIT)
        for d in [t, *self.students]:
            errors = [e for e in console_errors(d) if "WebSocket connection to" not in e]
            self.assertEqual(errors, [], "errors in a page's console")


if __name__ == "__main__":
    unittest.main()
