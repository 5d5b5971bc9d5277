#!/usr/bin/python3
"""A lesson in real browsers: a real demos-hub serving the site, the teacher's page and three
students' pages in headless Chromium. The teacher's tiles and the student's program opened large
show each student's own pixels; "Send to the class" gives all three the same picture; a pause
stops their input; the hub killed with SIGKILL, the pages offline for 30 s meanwhile, and the
hub started again on its data: nothing the pages sent or recorded is lost, and they go on by
themselves. A recording sent to the class plays on every page and then is each student's to go
on from, streamed whole: the teacher sees it, and the class's download replays it.

The tests run in order and share the lesson (unittest runs methods by name: test_1_..., ...).
"""
import base64
import os
import shutil
import socket
import sys
import tempfile
import time
import unittest
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "web"))
from browser import (ROOT, body_data, canvas_rgb, choose_files, chromium, console_errors, desktop_picture,  # noqa: E402
                     drag, settle, wait_exit, wait_for)
from hub_process import Hub  # noqa: E402

SITE = os.path.abspath(os.environ.get("DEMOS_WEB_SITE") or os.path.join(ROOT, "build", "web", "site"))
# Names as students type them: diacritics, a quote, a backslash, an apostrophe.
NAMES = ["Ioana Ștefănescu", 'Mihai "Mișu" Pop', "D'Artagnan \\ Zoë"]
WAIT = 90  # seconds: three programs and a teacher's page share two cores

# The picture of a tile, decoded by the teacher's page, as RGB bytes in base64.
TILE_RGB = """
const img = document.querySelector(`.student[data-sid="${arguments[0]}"] img`);
if (!img || !img.complete || img.naturalWidth !== 800) return null;
const c = document.createElement('canvas');
c.width = 800; c.height = 600;
const g = c.getContext('2d');
g.drawImage(img, 0, 0);
const d = g.getImageData(0, 0, 800, 600).data;
const rgb = new Uint8Array(800 * 600 * 3);
for (let i = 0, j = 0; i < d.length; i += 4, j += 3) { rgb[j] = d[i]; rgb[j + 1] = d[i + 1]; rgb[j + 2] = d[i + 2]; }
let s = '';
for (let i = 0; i < rgb.length; i += 0x8000) s += String.fromCharCode.apply(null, rgb.subarray(i, i + 0x8000));
return btoa(s);
"""


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class ClassInBrowsers(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        if not os.path.isfile(os.path.join(SITE, "class.html")):
            raise RuntimeError(f"no site at {SITE}: build it first (cmake --build --preset web)")
        cls.work = tempfile.mkdtemp(prefix="hub_class_test.")
        cls.addClassCleanup(shutil.rmtree, cls.work, ignore_errors=True)
        cls.data = os.path.join(cls.work, "data")
        # A fixed port: the pages reconnect to the address they were opened from, so the hub
        # started again after a SIGKILL must listen where it did.
        cls.port = free_port()
        cls.hub = cls.start_hub()
        cls.teacher = chromium(os.path.join(cls.work, "teacher"))
        cls.addClassCleanup(cls.teacher.quit)
        cls.students = []
        for i in range(len(NAMES)):
            d = chromium(os.path.join(cls.work, f"student{i}"))
            cls.addClassCleanup(d.quit)
            cls.students.append(d)
        cls.base = f"http://127.0.0.1:{cls.port}"

        cls.code = None
        cls.sids = {}

    @classmethod
    def start_hub(cls):
        hub = Hub(cls.data, "--site", SITE, port=cls.port)
        cls.addClassCleanup(hub.kill)
        return hub

    def tearDown(self):
        for d in [self.teacher, *self.students]:
            # A page tries again while the hub or its network is away: the browser logs each try.
            errors = [e for e in console_errors(d) if "WebSocket connection to" not in e]
            self.assertEqual(errors, [], "errors in a page's console")

    # --- helpers ---------------------------------------------------------------------------


    def wait_sent(self, driver):
        """Until the hub has acknowledged every line the page wrote."""
        try:
            wait_for(driver, "every line acknowledged",
                     lambda d: body_data(d, "classOnline") == "1" and body_data(d, "classUnacked") == "0",
                     WAIT)
        except AssertionError as e:
            note = driver.execute_script("return document.getElementById('class-note').textContent")
            raise AssertionError(f"{e}; the page says: {note!r}, unacked "
                                 f"{body_data(driver, 'classUnacked')}") from None

    def tile_rgb(self, sid):
        data = self.teacher.execute_script(TILE_RGB, sid)
        return base64.b64decode(data) if data else None

    def screen_rgb(self):
        """The canvas of the student's program opened large in the teacher's page."""
        self.teacher.switch_to.frame(self.teacher.find_element("id", "student-frame"))
        try:
            return canvas_rgb(self.teacher)
        finally:
            self.teacher.switch_to.default_content()

    def assert_teacher_sees(self, i, what):
        """The tile of student I, and the student's program opened large, show the student's
        canvas pixel for pixel."""
        student = self.students[i]
        want = canvas_rgb(student)
        sid = self.sids[NAMES[i]]
        wait_for(self.teacher, f"{NAMES[i]}'s tile ({what})", lambda d: self.tile_rgb(sid) == want, WAIT)
        self.teacher.execute_script(
            f'document.querySelector(\'.student[data-sid="{sid}"]\').click()')
        wait_for(self.teacher, f"{NAMES[i]}'s program large ({what})",
                 lambda d: self.screen_rgb() == want, WAIT)

    def join_all(self, program):
        for name, d in zip(NAMES, self.students):
            d.get(f"{self.base}/{program}.html?class={self.code}&name=" +
                  name.replace("%", "%25").replace("&", "%26").replace("#", "%23").replace("+", "%2B"))
        for d in self.students:
            wait_for(d, "the class joined", lambda d: body_data(d, "classOnline") == "1", WAIT)
            wait_for(d, "the window", lambda d: body_data(d, "windowOpen") == "1", WAIT)

    def class_recording(self, program, i, sessions=1):
        """Student I's last session of PROGRAM as the class's download (the teacher's zip) holds
        it, among SESSIONS of that program: its path in the zip and its bytes."""
        t = self.teacher
        for f in os.listdir(t.downloads):
            os.remove(os.path.join(t.downloads, f))
        t.find_element("id", "download-class").click()
        path = os.path.join(t.downloads, f"class-{self.code}.zip")
        wait_for(t, "the class's zip", lambda d: os.path.exists(path), WAIT)
        time.sleep(1)  # the browser renames its partial file once the last byte is in
        with zipfile.ZipFile(path) as z:
            self.assertIsNone(z.testzip())
            names = z.namelist()
            self.assertIn("values.csv", names)
            # The names as typed, made safe for every system's files (a quote, a backslash).
            matches = [n for n in names if n.startswith(program + "/") and n.endswith(".rec")
                       and NAMES[i].split()[0].split('"')[0].strip("'\\") in n]
            self.assertEqual(len(matches), sessions, f"{program}/{NAMES[i]}.rec among {names}")
            return matches[-1], z.read(matches[-1])

    def replays_on_the_desktop(self, program, i, entry, data):
        """Student I's recording, replayed headless by the desktop's PROGRAM, ends on the picture
        the student's canvas shows."""
        script = os.path.join(self.work, f"student{i}.rec")
        with open(script, "wb") as f:
            f.write(data)
        rgb, _ = desktop_picture(os.environ["DEMO_BIN_DIR"], program, script, None, "", self.work)
        self.assertEqual(rgb, canvas_rgb(self.students[i]), f"{entry} replayed on the desktop")

    def roster(self):
        return self.teacher.execute_script(
            "return [...document.querySelectorAll('.student')].map("
            "(e) => [e.dataset.name, Number(e.dataset.sid), e.dataset.program, e.dataset.state])")

    # --- the lesson ------------------------------------------------------------------------

    def test_1_students_join_and_the_teacher_sees_their_pixels(self):
        t = self.teacher
        t.get(self.base + "/class.html")
        t.find_element("id", "start-class").click()
        type(self).code = wait_for(t, "the class's code", lambda d: body_data(d, "classCode"), WAIT)
        self.assertRegex(self.code, r"^[2-9A-HJKMNP-Z]{3}-[2-9A-HJKMNP-Z]{3}$")
        self.assertTrue(t.execute_script(
            "return document.getElementById('join-link').textContent.endsWith('join.html?class=' + arguments[0])",
            self.code))
        wait_for(t, "the join link's QR code", lambda d: d.execute_script(
            "const q = document.getElementById('join-qr'); return q.complete && q.naturalWidth > 0"), WAIT)
        self.join_all("bezier_curve")
        wait_for(t, "three tiles", lambda d: len(self.roster()) == 3, WAIT)
        for name, sid, program, state in self.roster():
            self.assertEqual((program, state), ("bezier_curve", "connected"), name)
            self.sids[name] = sid
        self.assertEqual(sorted(self.sids), sorted(NAMES), "the names as typed, shown as text")
        for i, d in enumerate(self.students):
            drag(d, (400, 300), (200 + 100 * i, 150 + 60 * i))
            self.wait_sent(d)
        for i in range(len(self.students)):
            self.assert_teacher_sees(i, "after a drag")

    def test_2_pause_stops_input(self):
        t = self.teacher
        t.find_element("id", "pause-class").click()
        for d in self.students:
            wait_for(d, "the pause", lambda d: body_data(d, "classPaused") == "1", WAIT)
        d = self.students[0]
        before = canvas_rgb(d)
        drag(d, (100, 100), (700, 500))
        settle(d, 10)
        self.assertEqual(canvas_rgb(d), before, "a paused page took a drag")
        self.assertIn("paused", d.execute_script("return document.getElementById('class-note').textContent"))
        t.find_element("id", "resume-class").click()
        for d in self.students:
            wait_for(d, "the resume", lambda d: body_data(d, "classPaused") == "0", WAIT)

    def test_3_send_to_the_class_gives_one_picture(self):
        t = self.teacher
        t.execute_script("document.getElementById('send-program').value = 'bspline_curve';"
                         "document.getElementById('send-seed').value = '4242';")
        t.find_element("id", "send-class").click()
        for d in self.students:
            wait_for(d, "the program sent", lambda d: "bspline_curve.html" in d.current_url
                     and body_data(d, "windowOpen") == "1" and body_data(d, "classOnline") == "1", WAIT)
            self.assertIn("seed=4242", d.current_url)
            settle(d, 20)
        pictures = [canvas_rgb(d) for d in self.students]
        self.assertEqual(pictures[0], pictures[1])
        self.assertEqual(pictures[0], pictures[2])
        # A new session each, under the same names.
        wait_for(t, "the new sessions", lambda d: sum(1 for r in self.roster() if r[2] == "bspline_curve") == 3, WAIT)
        for name, sid, program, state in self.roster():
            if program == "bspline_curve":
                self.sids[name] = sid

    def test_4_sigkill_and_30_s_offline_lose_nothing(self):
        for i, d in enumerate(self.students):
            drag(d, (300, 300), (350 + 40 * i, 250))
            self.wait_sent(d)
        self.hub.proc.kill()
        self.hub.proc.wait()
        for d in self.students:
            wait_for(d, "the page offline", lambda d: body_data(d, "classOnline") == "0", WAIT)
        # The pages are offline for 30 s: they say so, input goes on, and they keep it all.
        for d in self.students:
            self.assertIn("Offline", d.execute_script("return document.getElementById('class-note').textContent"))
        end = time.monotonic() + 30
        k = 0
        while time.monotonic() < end:
            for i, d in enumerate(self.students):
                drag(d, (200 + k % 5 * 60, 300), (250 + k % 7 * 50, 150 + (k + i) % 4 * 80), steps=4)
            k += 1
        type(self).hub = self.start_hub()
        for d in self.students:
            self.wait_sent(d)
        for i in range(len(self.students)):
            self.assert_teacher_sees(i, "after the hub was killed and started again")

    def test_5_the_download_replays_to_each_students_picture(self):
        for i in range(len(self.students)):
            self.replays_on_the_desktop("bspline_curve", i, *self.class_recording("bspline_curve", i))

    def test_7_copy_link_on_a_hub_is_short(self):
        d = self.students[0]
        d.find_element("id", "record").click()
        # The page it leaves (a recording sent to the class, continued) records too: the new one.
        wait_for(d, "recording in the class", lambda d: "record=" in d.current_url
                 and body_data(d, "recording") == "1"
                 and body_data(d, "classOnline") == "1" and body_data(d, "windowOpen") == "1", WAIT)
        for k in range(3):
            drag(d, (300 + 50 * k, 300), (200, 150 + 60 * k))
        d.find_element("id", "record-stop").click()
        want = canvas_rgb(d)
        d.find_element("id", "copy-link").click()
        link = wait_for(d, "the link", lambda d: d.execute_script(
            "return document.getElementById('lesson-link').value || null"), WAIT)
        self.assertRegex(link, r"^http://127\.0\.0\.1:\d+/r/[2-9A-HJKMNP-Z]{10}$")
        viewer = self.students[2]
        viewer.get(link)
        wait_for(viewer, "the replay", lambda d: "replay=/r/" in d.current_url, WAIT)
        viewer.execute_script("window.gfxPage.replay.speed = 8")
        wait_exit(viewer, WAIT)
        self.assertEqual(canvas_rgb(viewer), want, "the short link's lesson replayed")

    def test_6_a_recording_sent_to_the_class_is_a_starting_point(self):
        # The teacher sends the first student's session so far (bspline_curve holds still when
        # nobody moves, so that a tile can show the present): a recording whose program is still
        # running at its end.
        _, data = self.class_recording("bspline_curve", 0)
        lesson = data.decode("utf-8")
        rec = os.path.join(self.work, "bspline_curve_start.rec")
        with open(rec, "w", encoding="utf-8") as f:
            f.write(lesson)
        choose_files(self.teacher, "send-recording-file", rec)
        wait_for(self.teacher, "the recording kept and sent",
                 lambda d: body_data(d, "sentLink") is not None, WAIT)
        for d in self.students:
            wait_for(d, "the recording's replay", lambda d: "bspline_curve.html" in d.current_url
                     and "replay=%2Fr%2F" in d.current_url and "continue" in d.current_url
                     and d.execute_script("return !!(window.gfxPage && window.gfxPage.replay)"), WAIT)
            d.execute_script("window.gfxPage.replay.speed = 8")
        for d in self.students:
            wait_for(d, "the recording played to its end",
                     lambda d: body_data(d, "replay") == "continued", WAIT)
            self.assertEqual(d.execute_script("return document.getElementById('status').textContent"),
                             "The recording has ended: the program is yours from here.")
            self.assertIsNone(d.execute_script("return document.getElementById('screen').dataset.exitCode ?? null"),
                              "the program ended with the recording")
            settle(d, 10)
        pictures = [canvas_rgb(d) for d in self.students]
        self.assertEqual(pictures[0], pictures[1], "the starting point differs")
        self.assertEqual(pictures[0], pictures[2], "the starting point differs")
        # Each page streams the whole run, the replayed part first, as a session of its own.
        old = set(self.sids.values())
        new = lambda: [r for r in self.roster() if r[2] == "bspline_curve" and r[1] not in old]  # noqa: E731
        wait_for(self.teacher, "the new sessions", lambda d: len(new()) == 3, WAIT)
        for name, sid, program, state in new():
            self.sids[name] = sid
        i = 1
        d = self.students[i]
        drag(d, (300, 300), (420, 180))
        self.wait_sent(d)
        self.assert_teacher_sees(i, "after a drag that goes on from the recording")
        entry, data = self.class_recording("bspline_curve", i, sessions=2)
        text = data.decode("utf-8")
        # The recording's lines as the program took them, then the student's own (the drag); its
        # last run may go on counting where the student held still.
        cut = lesson.rstrip("\n").rsplit("\n", 1)[0] + "\n"
        self.assertTrue(text.startswith(cut), entry)
        self.assertIn("\n420 180 1", text[len(cut):], f"{entry}: the drag")
        times = [int(line[4:]) for line in text.splitlines() if line.startswith("# t=")]
        self.assertEqual(times, sorted(times), "the times go back")
        self.replays_on_the_desktop("bspline_curve", i, entry, data)

if __name__ == "__main__":
    unittest.main()
