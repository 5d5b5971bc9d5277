#!/usr/bin/python3
"""A student's class page (web/hub.js) against a hub the test scripts: the page's WebSocket is
replaced, before the page's own scripts, by one that keeps what the page sends and hands it the
messages the test gives, in an order a real hub gives them only now and then."""

import os
import shutil
import tempfile
import unittest

from browser import ROOT, before_page_scripts, body_data, browser, console_errors, drag, serve, wait_for

SITE = os.path.abspath(os.environ.get("DEMOS_WEB_SITE") or os.path.join(ROOT, "build", "web", "site"))
WAIT = 60  # seconds: the page's own wait before it sends again after store-down is 10

SCRIPTED_HUB = """
window.hubSent = [];
window.hubSays = (text) => window.hubSocket.onmessage({data: text});
window.WebSocket = class {
  constructor(url) {
    this.url = url;
    this.readyState = 0;
    window.hubSocket = this;
    setTimeout(() => { this.readyState = 1; this.onopen(); }, 0);
  }
  send(data) { if (typeof data === "string") window.hubSent.push(data); }
  close() {
    if (this.readyState === 3) return;
    this.readyState = 3;
    setTimeout(() => this.onclose(), 0);
  }
};
Object.assign(window.WebSocket, {CONNECTING: 0, OPEN: 1, CLOSING: 2, CLOSED: 3});
"""


def hub_says(driver, text):
    driver.execute_script("window.hubSays(arguments[0])", text)


def sent_lines(driver):
    """The page's `lines` messages so far, as (first line's number, how many)."""
    return [(int(m.split("\n", 1)[0].split()[1]), m.count("\n") - 1)
            for m in driver.execute_script("return window.hubSent") if m.startswith("lines ")]


class ScriptedHub(unittest.TestCase):
    def setUp(self):
        if not os.path.isfile(os.path.join(SITE, "class.html")):
            self.fail(f"no site at {SITE}: build it first (cmake --build --preset web)")
        self.work = tempfile.mkdtemp(prefix="scripted_hub_test.")
        self.addCleanup(shutil.rmtree, self.work, ignore_errors=True)
        server, self.base = serve(SITE, self.work)
        self.addCleanup(server.server_close)
        self.addCleanup(server.shutdown)
        self.driver = browser(os.path.join(self.work, "profile"))
        self.addCleanup(self.driver.quit)
        before_page_scripts(self.driver, SCRIPTED_HUB)

    def tearDown(self):
        self.assertEqual(console_errors(self.driver), [], "errors in the page's console")

    def test_an_ack_after_store_down_is_not_sent_again(self):
        # The hub sends store-down ahead of what it had queued, an ack among it: the ack then
        # comes after the page has gone back to its first unacknowledged line. When the page
        # tries again it sends on from after the ack, and nothing acknowledged.
        d = self.driver
        d.get(f"{self.base}/bezier_curve.html?class=K7Q-2MD&name=Ana")
        wait_for(d, "the join", lambda d: d.execute_script("return window.hubSent[0] ?? null"), WAIT)
        self.assertEqual(d.execute_script("return window.hubSent[0]"), 'join K7Q-2MD bezier_curve "Ana"')
        hub_says(d, "welcome 1 abcdefghijklmnopqrstuv 0")
        wait_for(d, "the window", lambda d: body_data(d, "windowOpen") == "1", WAIT)
        drag(d, (400, 300), (200, 150))
        wait_for(d, "lines sent", lambda d: sent_lines(d), WAIT)
        first, count = sent_lines(d)[-1]
        last = first + count - 1
        hub_says(d, 'store-down "the class hub\'s database is not reachable"')
        hub_says(d, f"ack {last}")
        before = len(sent_lines(d))
        drag(d, (300, 300), (500, 400))
        wait_for(d, "the page sending again", lambda d: len(sent_lines(d)) > before, WAIT)
        self.assertEqual(sent_lines(d)[before][0], last + 1, "the page sent from another line than the first after the ack")


if __name__ == "__main__":
    unittest.main()
