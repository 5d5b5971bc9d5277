#!/usr/bin/python3
"""A student's page in headless Chromium while the hub's store is away (its SQLite file held by
another writer in a transaction, past the hub's busy wait): the page says in one line that its
work is kept, keeps every line it records meanwhile, and sends them when the hub says the store
is back; the session in the store is then what the page recorded, complete and in order."""
import os
import shutil
import sqlite3
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "web"))
from browser import (ROOT, RECORDED_PRELOAD, before_page_scripts, body_data, chromium,  # noqa: E402
                     console_errors, drag, recorded_lines, wait_for)
from hub_process import Hub, Teacher  # noqa: E402

SITE = os.path.abspath(os.environ.get("DEMOS_WEB_SITE") or os.path.join(ROOT, "build", "web", "site"))
WAIT = 90  # seconds: a program and the hub's busy waits on two shared cores
KEPT = "The class hub cannot keep your work just now: it is kept here and will be sent."


class StoreAwayInABrowser(unittest.TestCase):
    def setUp(self):
        if not os.path.isfile(os.path.join(SITE, "class.html")):
            self.fail(f"no site at {SITE}: build it first (cmake --build --preset web)")
        self.work = tempfile.mkdtemp(prefix="hub_outage_browser_test.")
        self.addCleanup(shutil.rmtree, self.work, ignore_errors=True)


    def test_the_page_keeps_its_lines_until_the_store_is_back(self):
        data = os.path.join(self.work, "data")
        hub = Hub(data, "--site", SITE)
        self.addCleanup(hub.kill)
        teacher = Teacher(hub)
        self.addCleanup(teacher.close)
        code, _, _ = teacher.create()

        d = chromium(os.path.join(self.work, "student"))
        self.addCleanup(d.quit)
        before_page_scripts(d, RECORDED_PRELOAD)
        d.get(f"http://127.0.0.1:{hub.port}/bezier_curve.html?class={code}&name=Ana")
        wait_for(d, "the class joined", lambda d: body_data(d, "classOnline") == "1", WAIT)
        wait_for(d, "the window", lambda d: body_data(d, "windowOpen") == "1", WAIT)
        drag(d, (400, 300), (200, 150))
        wait_for(d, "every line acknowledged", lambda d: body_data(d, "classUnacked") == "0", WAIT)

        lock = sqlite3.connect(os.path.join(data, "hub.sqlite"), timeout=WAIT, isolation_level=None)
        lock.execute("BEGIN IMMEDIATE")
        # The page goes on recording; once the hub's commit has waited out the busy file, the
        # page is told and says so.
        end = time.monotonic() + WAIT
        step = 0
        while body_data(d, "classStore") != "down":
            self.assertLess(time.monotonic(), end, "the page was never told the store is away")
            step += 1
            drag(d, (300 + step % 5 * 40, 300), (350, 200 + step % 7 * 30))
        drag(d, (500, 400), (100, 450))
        self.assertEqual(d.execute_script("return document.getElementById('class-note').textContent"), KEPT)
        unacked = int(body_data(d, "classUnacked"))
        self.assertGreater(unacked, 0)
        lock.execute("ROLLBACK")
        lock.close()

        wait_for(d, "store-up", lambda d: body_data(d, "classStore") == "up", WAIT)
        self.assertTrue(d.execute_script("return document.getElementById('class-note').textContent")
                        .startswith("In class "))
        wait_for(d, "every line acknowledged", lambda d: body_data(d, "classUnacked") == "0", WAIT)

        recorded = recorded_lines(d)
        self.assertGreater(len(recorded), unacked)
        db = sqlite3.connect(os.path.join(data, "hub.sqlite"))
        try:
            stored = db.execute("SELECT seq, text FROM lines ORDER BY seq").fetchall()
        finally:
            db.close()
        self.assertEqual(stored, list(enumerate(recorded, 1)))
        errors = [e for e in console_errors(d) if "WebSocket connection to" not in e]
        self.assertEqual(errors, [], "errors in the page's console")
        self.assertEqual(hub.stop(), 0, hub.stderr)


if __name__ == "__main__":
    unittest.main()
