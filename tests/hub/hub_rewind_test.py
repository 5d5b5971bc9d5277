#!/usr/bin/python3
"""The teacher rewinds a student's session in real browsers: a real demos-hub serving the site, the
teacher's page and a student's page in headless Chromium. The student draws for a few seconds; on
the teacher's screen the position slider, worked with the keyboard, goes back to earlier times,
forward and back again, and each time the screen shows the student's picture at that time, pixel
for pixel (the session as the hub keeps it, cut at that time and replayed headless on the desktop);
it stays there, paused; "Live" shows the student's canvas again, and follows it on; "play on"
plays from a time to the present.
"""
import io
import json
import os
import re
import shutil
import sys
import tempfile
import time
import unittest
import urllib.request
import zipfile

from selenium.webdriver.common.keys import Keys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "web"))
from browser import (ROOT, body_data, canvas_rgb, chromium, console_errors, desktop_picture,  # noqa: E402
                     pointer, settle, wait_for)
from hub_process import Hub  # noqa: E402

SITE = os.path.abspath(os.environ.get("DEMOS_WEB_SITE") or os.path.join(ROOT, "build", "web", "site"))
PROGRAM = "bezier_curve"
WAIT = 90  # seconds: a program, its replay and the desktop's share two cores
FRAME_MS = 1000 / 60  # a line's frames after its first follow at the display's pace
FRAME = re.compile(r"^(-?\d+ -?\d+ \d+)(?: x(\d+))?(.*)$")


def cut_at(text, to):
    """The part of a session a replay plays going to time TO (ms): every line before the first
    frame timed after TO, a run of equal frames cut to those before it."""
    out = []
    t = None  # the last frame's time
    given = None  # the time a "# t=N" line gives the next frame line
    for line in text.splitlines(keepends=True):
        m = re.match(r"# t=(\d+)$", line.rstrip("\n"))
        if m:
            given = int(m.group(1))
        f = FRAME.match(line.rstrip("\n"))
        if line.startswith("#") or f is None:
            out.append(line)
            continue
        count = int(f.group(2) or 1)
        for k in range(count):
            if k == 0 and given is not None:
                t = given
            elif t is not None:
                t += FRAME_MS
            else:
                t = 0
            if t > to:
                if k > 0:
                    out.append(f.group(1) + (f" x{k}" if k > 1 else "") + f.group(3) + "\n")
                return "".join(out)
        given = None
        out.append(line)
    return "".join(out)


def clock(ms):
    s = int(ms // 1000)
    return f"{s // 60}:{s % 60:02d}"


class RewindInBrowsers(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        if not os.path.isfile(os.path.join(SITE, "class.html")):
            raise RuntimeError(f"no site at {SITE}: build it first (cmake --build --preset web)")
        cls.work = tempfile.mkdtemp(prefix="hub_rewind_test.")
        cls.addClassCleanup(shutil.rmtree, cls.work, ignore_errors=True)
        cls.hub = Hub(os.path.join(cls.work, "data"), "--site", SITE)
        cls.addClassCleanup(cls.hub.kill)
        cls.base = f"http://127.0.0.1:{cls.hub.port}"
        cls.teacher = chromium(os.path.join(cls.work, "teacher"))
        cls.addClassCleanup(cls.teacher.quit)
        cls.student = chromium(os.path.join(cls.work, "student"))
        cls.addClassCleanup(cls.student.quit)

    def tearDown(self):
        for d in (self.teacher, self.student):
            self.assertEqual(console_errors(d), [], "errors in a page's console")

    def drag(self, start, end, steps=8):
        d = self.student
        (x0, y0), (x1, y1) = start, end
        pointer(d, "mousePressed", x0, y0, 1, "left")
        for k in range(1, steps + 1):
            pointer(d, "mouseMoved", x0 + (x1 - x0) * k // steps, y0 + (y1 - y0) * k // steps, 1)
            settle(d, 2)
        pointer(d, "mouseReleased", x1, y1, 0, "left")
        settle(d, 4)

    def wait_sent(self):
        wait_for(self.student, "every line acknowledged",
                 lambda d: body_data(d, "classOnline") == "1" and body_data(d, "classUnacked") == "0",
                 WAIT)

    def screen_rgb(self):
        t = self.teacher
        t.switch_to.frame(t.find_element("id", "student-frame"))
        try:
            return canvas_rgb(t)
        finally:
            t.switch_to.default_content()

    def session(self):
        """The student's session as the hub keeps it (the class's download)."""
        kept = json.loads(self.teacher.execute_script("return localStorage.getItem('gfx-class')"))
        req = urllib.request.Request(f"{self.base}/api/classes/{kept['id']}/export.zip",
                                     headers={"Authorization": "Bearer " + kept["key"]})
        with urllib.request.urlopen(req, timeout=WAIT) as r:
            z = zipfile.ZipFile(io.BytesIO(r.read()))
        names = [n for n in z.namelist() if n.startswith(PROGRAM + "/") and n.endswith(".rec")]
        self.assertEqual(len(names), 1, z.namelist())
        return z.read(names[0]).decode()

    def picture_at(self, text, to):
        path = os.path.join(self.work, f"cut{to}.rec")
        with open(path, "w") as f:
            f.write(cut_at(text, to))
        rgb, _ = desktop_picture(os.environ["DEMO_BIN_DIR"], PROGRAM, path, None, "", self.work)
        return rgb

    def slider(self):
        return self.teacher.find_element("id", "screen-seek")

    def label(self):
        return self.teacher.find_element("id", "screen-time").text

    def test_rewind_forward_back_and_live(self):
        t, s = self.teacher, self.student
        t.get(self.base + "/class.html")
        t.find_element("id", "start-class").click()
        code = wait_for(t, "the class's code", lambda d: body_data(d, "classCode"), WAIT)
        s.get(f"{self.base}/{PROGRAM}.html?class={code}&name=Ana")
        wait_for(s, "the class joined", lambda d: body_data(d, "classOnline") == "1"
                 and body_data(d, "windowOpen") == "1", WAIT)
        # A few seconds of drawing: drags with rests between, so that whole seconds fall apart.
        for k in range(4):
            self.drag((400, 300) if k == 0 else (150 + 120 * k, 200), (150 + 120 * (k + 1), 200 + 50 * k))
            time.sleep(1.2)
        self.wait_sent()
        sid = wait_for(t, "the tile", lambda d: d.execute_script(
            "const e = document.querySelector('.student'); return e ? e.dataset.sid : null"), WAIT)
        t.execute_script(f"document.querySelector('.student[data-sid=\"{sid}\"]').click()")
        now = canvas_rgb(s)
        wait_for(t, "the program large, live", lambda d: self.screen_rgb() == now, WAIT)

        text = self.session()
        newest = max(int(m) for m in re.findall(r"^# t=(\d+)$", text, re.M))
        wait_for(t, "the slider over the whole session", lambda d: self.label() == f"{clock(newest)} / {clock(newest)}"
                 and int(self.slider().get_attribute("max")) >= newest, WAIT)
        seconds = range(0, newest // 1000 + 1)
        pictures = {k * 1000: self.picture_at(text, k * 1000) for k in seconds}
        # Two whole seconds whose pictures differ, from each other, the start and the present.
        early, later = next((a, b) for a in pictures for b in pictures
                            if 0 < a < b and len({pictures[0], pictures[a], pictures[b], now}) == 4)

        bar = self.slider()

        def go(keys, to, what):
            bar.send_keys(*keys)
            wait_for(t, f"the picture at {to} ms ({what})", lambda d: self.screen_rgb() == pictures[to], WAIT)
            self.assertEqual(self.label(), f"{clock(to)} / {clock(newest)}", what)
            self.assertEqual(bar.get_attribute("value"), str(to), what)
            settle(t, 30)  # paused there: half a second later it is still that picture
            self.assertEqual(self.screen_rgb(), pictures[to], f"{what}: it stays at {to} ms")
            self.assertEqual(t.execute_script("return document.getElementById('student-screen').dataset.live"),
                             "0")

        go([Keys.HOME], 0, "the start")
        go([Keys.ARROW_RIGHT] * (early // 1000), early, "forward from the start")
        go([Keys.ARROW_RIGHT] * ((later - early) // 1000), later, "forward again")
        go([Keys.ARROW_LEFT] * ((later - early) // 1000), early, "back")

        # The replay's own controls work from there: a step plays the next frame, and no more.
        t.switch_to.frame(t.find_element("id", "student-frame"))
        try:
            frames = t.execute_script("return window.gfxPage.replay.frames")
            t.find_element("id", "replay-step").click()
            wait_for(t, "a step", lambda d: d.execute_script("return window.gfxPage.replay.frames") == frames + 1,
                     WAIT)
            self.assertGreater(t.execute_script("return window.gfxPage.replay.t"), early)
            settle(t, 10)
            self.assertEqual(t.execute_script("return window.gfxPage.replay.frames"), frames + 1)
        finally:
            t.switch_to.default_content()

        t.find_element("id", "follow-live").click()
        wait_for(t, "live again", lambda d: self.screen_rgb() == now, WAIT)

        # Live goes on with the student: the slider's end grows and stays at the present.
        self.drag((300, 200), (600, 450))
        self.wait_sent()
        now = canvas_rgb(s)
        wait_for(t, "the new drag, live", lambda d: self.screen_rgb() == now, WAIT)
        wait_for(t, "the slider's end moved on", lambda d: int(bar.get_attribute("max")) > newest
                 and bar.get_attribute("value") == bar.get_attribute("max"), WAIT)

        # "play on": from the start at the recorded pace, on to the present.
        t.find_element("id", "seek-play-on").click()
        bar.send_keys(Keys.HOME)
        wait_for(t, "played on from the start", lambda d: self.screen_rgb() == now, WAIT)
        self.assertEqual(t.execute_script("return document.getElementById('student-screen').dataset.live"), "0")
        # The slider's end is the present again.
        bar.send_keys(Keys.END)
        wait_for(t, "live from the slider's end", lambda d: d.execute_script(
            "return document.getElementById('student-screen').dataset.live") == "1", WAIT)
        self.assertEqual(self.screen_rgb(), now)


if __name__ == "__main__":
    unittest.main()
