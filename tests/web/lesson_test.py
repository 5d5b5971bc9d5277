#!/usr/bin/python3
"""A lesson in the page: a session recorded there replays on the desktop, headless, to the page's
last picture; a recording made in a window opens in the page from the computer (picked or
dropped) and replays to the desktop's picture; a lesson travels as a link (#rec=), copied where
the browser lets the page copy only within the click (WebKit) and left selected to copy by hand
where it does not, and replays from it; one too long for a link is offered as a file; a damaged link, a malformed file or
another program's is refused in one line, and so are a file or a link beyond the reader's limit
(before they are read whole), a file saved as UTF-16 (as on the desktop) and a header naming a
program of a megabyte (the line stays inside the page)."""

import base64
import os
import random
import re
import subprocess
import unittest
import zlib

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from browser import (BrowserTest, before_page_scripts, canvas_rgb, clear_downloads, console_text,
                     exit_code, keys, lesson_text, pointer, replay_frames, settle, status_text,
                     type_console, wait_download, wait_exit, wait_for, wait_window)

HERE = os.path.dirname(os.path.abspath(__file__))
LINK_LIMIT = 4096  # web/lesson.js
MIB = 1 << 20
RECORDING_LIMIT = 64 * MIB  # the programs' reader, and the page (web/program.js)
TOO_LARGE = "it holds more than 64 MiB, the most a recording may hold"

# Counts the bytes every DecompressionStream of the page gives out, in window.gfxInflated.
COUNT_INFLATED = """
window.gfxInflated = 0;
const Inflate = window.DecompressionStream;
window.DecompressionStream = function (format) {
  const inner = new Inflate(format);
  const count = new TransformStream({transform(chunk, out) {
    window.gfxInflated += chunk.length;
    out.enqueue(chunk);
  }});
  return {writable: inner.writable, readable: inner.readable.pipeThrough(count)};
};
"""


# A clipboard as the page meets it (a script run before the page's): window.gfxCopied holds what
# it took. WHEN says when it takes a text: "in the click" (WebKit: only while the click is being
# handed out, so not after an await), "never" (a browser that refuses the page its clipboard, or
# a page opened from a folder). document.execCommand("copy") copies nothing, as in WebKit after an
# await.
CLIPBOARD = """
const when = %r;
let inClick = false;
window.addEventListener("click", () => { inClick = true; }, true);
window.addEventListener("click", () => { inClick = false; });
window.gfxCopied = null;
const take = (text) => {
  if (when === "never" || !inClick) {
    return Promise.reject(new DOMException("The request is not allowed.", "NotAllowedError"));
  }
  return Promise.resolve(text).then((t) => { window.gfxCopied = t; });
};
Object.defineProperty(navigator, "clipboard", {configurable: true, value: {
  writeText: (text) => take(text),
  write: (items) => take(items[0].getType("text/plain").then((blob) => blob.text())),
}});
document.execCommand = () => false;
"""


def inflating_fragment(size):
    """#rec= with a link that inflates to SIZE bytes (a header, then blanks): a few hundred
    kilobytes for 256 MiB."""
    deflate = zlib.compressobj(9)
    data = deflate.compress(b'# recorded session of cubic_bezier ("CURBELE BEZIER CUBICE")\n')
    for _ in range(size // MIB):
        data += deflate.compress(b" " * MIB)
    data += deflate.flush()
    return "#rec=" + base64.urlsafe_b64encode(data).decode().rstrip("=")


def click(driver, px, py, buttons, button):
    pointer(driver, "mouseMoved", px, py)
    pointer(driver, "mousePressed", px, py, buttons, button)
    settle(driver, 3)
    pointer(driver, "mouseReleased", px, py, 0, button)
    settle(driver, 3)


def drag(driver, start, end, steps=8):
    pointer(driver, "mouseMoved", *start)
    pointer(driver, "mousePressed", *start, 1, "left")
    settle(driver, 2)
    for i in range(1, steps + 1):
        x = start[0] + (end[0] - start[0]) * i // steps
        y = start[1] + (end[1] - start[1]) * i // steps
        pointer(driver, "mouseMoved", x, y, 1)
        settle(driver, 2)
    pointer(driver, "mouseReleased", *end, 0, "left")
    settle(driver, 3)


def place_points(driver):
    """cubic_bezier: three points with the space bar, one dragged, the marker swept."""
    for x, y in ((150, 420), (330, 170), (520, 400)):
        pointer(driver, "mouseMoved", x, y)
        settle(driver, 3)
        keys(driver, Keys.SPACE)
        settle(driver, 3)
    drag(driver, (330, 170), (380, 120))
    for x in range(40, 780, 120):
        pointer(driver, "mouseMoved", x, 560)
        settle(driver, 2)
    keys(driver, Keys.ESCAPE)


def new_sets(driver):
    """lagrange_interpolation: a new set on a key, two on an arrow (two bytes), then Esc."""
    settle(driver, 10)
    keys(driver, Keys.SPACE)
    settle(driver, 10)
    keys(driver, Keys.ARROW_RIGHT)
    settle(driver, 10)
    keys(driver, Keys.ESCAPE)


def edit_path(driver):
    """bezier_path: points added with the left button, one dragged, the road view, Esc."""
    for x, y in ((200, 200), (600, 220), (560, 480), (240, 430)):
        click(driver, x, y, 1, "left")
    drag(driver, (600, 220), (650, 160))
    click(driver, 400, 300, 2, "right")
    keys(driver, Keys.ESCAPE)


def fit_circles(driver):
    """circle_fit: a fit, a new pass, another fit, then Esc."""
    for k in ("f", "n", "f", Keys.ESCAPE):
        settle(driver, 6)
        keys(driver, k)


REGRESSION_ANSWERS = ("4", "35 pairs")


def answer_and_resample(driver):
    """regression: its two answers typed in the page's console, a fresh sample, then Esc."""
    wait_for(driver, "the console's first question", console_text)
    for answer in REGRESSION_ANSWERS:
        type_console(driver, answer)
    wait_window(driver)
    settle(driver, 6)
    keys(driver, "a")
    settle(driver, 6)
    keys(driver, Keys.ESCAPE)


class Lesson(BrowserTest):

    def record(self, name, drive, **query):
        """NAME's page recording a session driven by DRIVE to the program's end: the canvas then,
        and the recording the page offers."""
        self.open(name, record="", **query)
        if not self.program(name).console:  # a console program opens its window later
            wait_window(self.driver)
            settle(self.driver)
        drive(self.driver)
        self.assertEqual(wait_exit(self.driver), "0", "the recorded session's exit code")
        wait_for(self.driver, "the recording offered",
                 lambda d: d.execute_script("return document.body.dataset.recording") == "done")
        return canvas_rgb(self.driver), lesson_text(self.driver)

    def test_a_session_recorded_in_the_page_replays_on_the_desktop(self):
        """Recorded in the page, replayed headless on the desktop: the page's last picture.

        The recording is the window's format: the header naming the program, the seeds the
        program took, every frame's input with time comments, regression's answers typed in the
        page's console, in lines the desktop's reader takes (its replay reads no standard
        input)."""
        cases = [("cubic_bezier", place_points), ("lagrange_interpolation", new_sets),
                 ("bezier_path", edit_path), ("circle_fit", fit_circles),
                 ("regression", answer_and_resample)]
        for name, drive in cases:
            with self.subTest(name):
                got, text = self.record(name, drive)
                first = text.split("\n", 1)[0]
                self.assertTrue(first.startswith(f'# recorded session of {name} ("'), first)
                self.assertRegex(text, r"\n# t=\d+\n")
                if self.program(name).loop == "pass":  # each pass seeds from the clock
                    self.assertRegex(text, r"\nseed \d+\n", "the clock's seeds are recorded")
                if name == "regression":
                    self.assertEqual([l for l in text.splitlines() if l.startswith("console ")],
                                     [f'console "{a}"' for a in REGRESSION_ANSWERS])
                download = self.driver.find_element(By.ID, "lesson-download")
                self.assertRegex(download.get_attribute("download"),
                                 rf"{name}-\d{{8}}-\d{{4}}\.rec")
                rec = self.work_file(f"{name}.rec", text)
                want, _ = self.desktop(name, rec)
                self.assertSamePicture(got, want, f"recorded-{name}")

    def test_a_recording_with_console_answers_replays_without_asking(self):
        """regression's answers recorded in the page: its replay in the page gives them to the
        program and shows them in the console, as typed, and draws the recorded picture."""
        got, text = self.record("regression", answer_and_resample)
        self.open_file(self.work_file("regression.rec", text))
        self.assertEqual(wait_exit(self.driver, timeout=60), "0", "the replay's exit code")
        self.assertSamePicture(canvas_rgb(self.driver), got, "console-replay")
        shown = console_text(self.driver)
        for answer in REGRESSION_ANSWERS:
            self.assertIn(answer + "\n", shown, "an answer not shown in the console")
        self.assertNotEqual(self.driver.switch_to.active_element.get_attribute("id"),
                            "console-input", "the replay asked in the console")

    def test_a_stopped_recording_replays_to_where_it_stopped(self):
        """Stop keeps what was recorded: its replay ends there, on the page's picture then, and
        runs out (exit code 3) as an interrupted session does on the desktop."""
        self.open("bezier_curve", record="", seed=3)
        wait_window(self.driver)
        drag(self.driver, (400, 300), (300, 200))
        pointer(self.driver, "mouseMoved", 500, 500)
        settle(self.driver)
        self.driver.find_element(By.ID, "record-stop").click()
        wait_for(self.driver, "the recording offered",
                 lambda d: d.execute_script("return document.body.dataset.recording") == "done")
        got = canvas_rgb(self.driver)
        self.assertIsNone(exit_code(self.driver), "Stop ended the program")
        self.assertTrue(self.driver.find_element(By.ID, "record").is_displayed(),
                        "no Record again after Stop")
        rec = self.work_file("stopped.rec", lesson_text(self.driver))
        png, _ = self.desktop_png("bezier_curve", rec, code=3)
        want, _ = self.desktop("bezier_curve", rec)
        self.assertSamePicture(got, want, "stopped-recording")
        keys(self.driver, "q")
        self.assertEqual(wait_exit(self.driver), "0", "the program goes on after Stop")

    def test_a_link_replays_the_lesson(self):
        """Copy link puts the recording into the address; opening it replays the lesson to the
        recorded picture. The page says how long the link is."""
        got, text = self.record("cubic_bezier", place_points)
        self.driver.find_element(By.ID, "copy-link").click()
        field = self.driver.find_element(By.ID, "lesson-link")
        wait_for(self.driver, "the link", lambda d: field.get_attribute("value"))
        link = field.get_attribute("value")
        self.assertTrue(link.startswith(f"{self.base}/cubic_bezier.html#rec="), link[:80])
        self.assertLessEqual(len(link), LINK_LIMIT)
        self.assertIn(f"{len(link):,} characters", self.driver.find_element(By.ID, "lesson-note").text)
        self.driver.get(link)
        self.assertEqual(wait_exit(self.driver, timeout=60), "0", "the link's replay")
        self.assertSamePicture(canvas_rgb(self.driver), got, "link-replay")
        self.assertEqual(lesson_text(self.driver), text, "the lesson offered from the link")

    def test_copy_link_copies_within_the_click_or_leaves_the_link_to_copy_by_hand(self):
        """Where the clipboard takes a text only within the click (WebKit forgot the click at
        the compression's await: NotAllowedError, and the older way copied nothing), the link
        is copied; where it takes none, the link is shown selected, with the field focused, and
        the line says to copy it by hand. In Chromium itself, the clipboard holds the link."""
        self.serve_file("short.rec", '# recorded session of cubic_bezier '
                                 '("CURBELE BEZIER CUBICE")\n# t=0\n400 300 0\n# t=500\n'
                                 '410 300 0 : 27\n')
        self.driver.execute_cdp_cmd("Browser.grantPermissions", {
            "origin": self.base, "permissions": ["clipboardReadWrite", "clipboardSanitizedWrite"]})
        for when in ("Chromium's own", "in the click", "never"):
            with self.subTest(when):
                stop = (before_page_scripts(self.driver, CLIPBOARD % when)
                        if when != "Chromium's own" else lambda: None)
                try:
                    self.open("cubic_bezier", replay="/test/short.rec")
                    self.assertEqual(wait_exit(self.driver, timeout=60), "0")
                    self.driver.find_element(By.ID, "copy-link").click()
                    wait_for(self.driver, "the link's answer", lambda d: "characters" in
                             d.find_element(By.ID, "lesson-note").text)
                    field = self.driver.find_element(By.ID, "lesson-link")
                    link = field.get_attribute("value")
                    self.assertTrue(link.startswith(f"{self.base}/cubic_bezier.html#rec="),
                                    link[:80])
                    self.assertTrue(field.is_displayed(), "the link is not shown")
                    note = self.driver.find_element(By.ID, "lesson-note").text
                    self.assertIn(f"{len(link):,} characters", note)
                    if when == "never":
                        self.assertIn("The browser did not let the page copy the link: it is "
                                      "selected below, to copy by hand", note)
                        selected = self.driver.execute_script(
                            "const f = document.getElementById('lesson-link');"
                            "return [document.activeElement === f, f.selectionStart, "
                            "        f.selectionEnd]")
                        self.assertEqual(selected, [True, 0, len(link)],
                                         "the link is not left selected")
                        continue
                    self.assertTrue(note.startswith("Link copied: "), note)
                    if when == "in the click":
                        copied = self.driver.execute_script("return window.gfxCopied")
                    else:
                        copied = self.driver.execute_async_script(
                            "const done = arguments[arguments.length - 1];"
                            "navigator.clipboard.readText().then(done, e => done(String(e)))")
                    self.assertEqual(copied, link, "the clipboard does not hold the link")
                finally:
                    stop()

    def open_file(self, path):
        """Opens a recording through the page's file picker; the page starts anew for it."""
        self.driver.find_element(By.ID, "open-file-input").send_keys(path)
        self.wait_opened(os.path.basename(path))

    def wait_opened(self, name):
        wait_for(self.driver, "the page started anew for the file",
                 lambda d: f"open={name}" in d.current_url and d.execute_script(
                     "return document.readyState === 'complete'"))

    def drop_file(self, name, text):
        """Drops a file holding TEXT on the page, as from a file manager."""
        self.driver.execute_script(
            "const dt = new DataTransfer();"
            "dt.items.add(new File([arguments[1]], arguments[0], {type: 'text/plain'}));"
            "document.getElementById('screen').dispatchEvent("
            "  new DragEvent('dragover', {dataTransfer: dt, bubbles: true, cancelable: true}));"
            "document.getElementById('screen').dispatchEvent("
            "  new DragEvent('drop', {dataTransfer: dt, bubbles: true, cancelable: true}));",
            name, text)
        self.wait_opened(name)

    def test_a_window_recording_opened_from_the_computer_replays_as_on_the_desktop(self):
        """Recorded in a real window, opened in the page (picked, then dropped): the desktop's
        picture, with the replay's controls."""
        rec = os.path.join(self.work, "window.rec")
        run = subprocess.run(["bash", os.path.join(HERE, "record_in_a_window.sh"), rec],
                             env=dict(os.environ, DEMO_BIN_DIR=self.bin_dir),
                             capture_output=True, text=True, timeout=180)
        self.assertEqual(run.returncode, 0, f"recording in a window failed: {run.stderr[-600:]}")
        want, _ = self.desktop("cubic_bezier", rec)
        with open(rec, encoding="utf-8") as f:
            text = f.read()
        for how in ("picked", "dropped"):
            with self.subTest(how):
                self.open("cubic_bezier")
                wait_window(self.driver)
                if how == "picked":
                    self.open_file(rec)
                else:
                    self.drop_file("window.rec", text)
                wait_for(self.driver, "the replay's start", lambda d: replay_frames(d) > 0)
                self.assertTrue(self.driver.find_element(By.ID, "replay-controls").is_displayed())
                self.driver.find_element(By.CSS_SELECTOR,
                                         "#replay-speed option[value='2']").click()
                self.assertEqual(wait_exit(self.driver, timeout=60), "0")
                self.assertSamePicture(canvas_rgb(self.driver), want, f"window-recording-{how}")

    def test_refused_lessons_say_why_in_one_line(self):
        mine = '# recorded session of cubic_bezier ("CURBELE BEZIER CUBICE")\n'
        malformed = self.work_file("bad.rec", mine + "10 20\n")
        other = self.work_file("other.rec", '# recorded session of bezier_path ("DRUM BEZIER")\n'
                                            "10 20 0\n")
        cases = [("a malformed file", lambda: self.open_file(malformed), "line 2: expected mouse x"),
                 ("another program's file", lambda: self.open_file(other),
                  "Cannot replay other.rec: it is a recording of bezier_path, not of cubic_bezier"),
                 ("a damaged link", lambda: self.driver.get(
                     f"{self.base}/cubic_bezier.html#rec=eJzLSM3JyQcABiwCFQ-cut"),
                  "Cannot replay the link: it is damaged or cut short")]
        self.assertEachRefused(cases)

    def assertEachRefused(self, cases):
        """CASES: (what, act, words). From cubic_bezier's page, ACT gives it WHAT, which is
        refused in one line holding WORDS."""
        for what, act, words in cases:
            with self.subTest(what):
                self.open("cubic_bezier")
                wait_window(self.driver)
                act()
                self.assertRefusedInOneLine(words, what)

    def test_a_recording_beyond_the_limit_is_refused_before_it_is_read_whole(self):
        """The reader's limit, 64 MiB, holds for a file and a link alike, and is told as such: a
        file picked is refused by its size, before any reading (2 GB was read, and refused with the
        browser's words on permissions); a link that inflates past it stops inflating there (one
        of 256 MiB took gigabytes)."""
        for name, size in (("two_gigabytes.rec", 2 << 30), ("just_over.rec", RECORDING_LIMIT + 1)):
            with self.subTest(name):
                path = os.path.join(self.work, name)
                with open(path, "wb") as f:
                    f.truncate(size)  # sparse: no disk taken
                self.open("cubic_bezier")
                wait_window(self.driver)
                self.driver.find_element(By.ID, "open-file-input").send_keys(path)
                wait_for(self.driver, "the refusal", lambda d: "Cannot open" in status_text(d))
                self.assertEqual(status_text(self.driver), f"Cannot open {name}: {TOO_LARGE}.")
                self.assertNotIn("open=", self.driver.current_url, "a refused file was kept")
        stop = before_page_scripts(self.driver, COUNT_INFLATED)
        self.addCleanup(stop)
        self.driver.get(f"{self.base}/cubic_bezier.html" + inflating_fragment(256 * MIB))
        self.assertRefusedInOneLine(f"Cannot replay the link: {TOO_LARGE}.", "link")
        inflated = self.driver.execute_script("return window.gfxInflated")
        self.assertLessEqual(inflated, RECORDING_LIMIT + 4 * MIB,
                             "the link was inflated far past the limit")

    def test_a_recording_saved_as_utf16_is_refused_as_on_the_desktop(self):
        """One rule in every build: the programs' reader refuses a text saved as UTF-16 (Windows'
        "Unicode", PowerShell 5's redirection), in one line that says what to do, on the desktop
        and in the page, whether the page fetches it or the file is opened there (which played
        it, the browser having read it as text)."""
        text = '# recorded session of cubic_bezier ("CURBELE BEZIER CUBICE")\n400 300 0\n: 27\n'
        path = os.path.join(self.served, "utf16.rec")
        with open(path, "wb") as f:
            f.write(text.encode("utf-16"))  # its byte-order mark, then little-endian
        words = "it is saved as UTF-16; save it again as UTF-8"
        run = subprocess.run([os.path.join(self.bin_dir, "cubic_bezier")], capture_output=True,
                             text=True, env=dict(os.environ, GFX_BACKEND="headless",
                                                 GFX_SCRIPT=path), timeout=60)
        self.assertEqual((run.returncode, run.stderr), (2, f"gfx: script {path}, {words}\n"),
                         "the desktop's refusal")
        self.assertEachRefused([
            ("an opened file", lambda: self.open_file(path), f"Cannot replay utf16.rec: {words}."),
            ("a fetched file", lambda: self.open("cubic_bezier", replay="/test/utf16.rec"),
             f"Cannot replay /test/utf16.rec: {words}.")])

    def test_a_long_name_or_address_keeps_the_refusal_inside_the_page(self):
        """A header naming a program of a megabyte made the status line a million characters and
        the page 8.9 million pixels wide; the reader names at most 64 of them, and a long address
        is shortened in the line, which wraps inside the page."""
        huge = self.work_file("huge.rec", f'# recorded session of {"a" * MIB} ("X")\n10 20 0\n')
        address = "/test/" + "b" * 20000 + ".rec"
        self.expected_errors.append("/test/bbbb")  # the browser reports the 404
        cases = [("a megabyte of name", lambda: self.open_file(huge),
                  f"it is a recording of {'a' * 64}..., not of cubic_bezier"),
                 ("an address of 20,000 characters",
                  lambda: self.open("cubic_bezier", replay=address), "(404")]
        for case in cases:
            self.assertEachRefused([case])
            self.assertLess(len(status_text(self.driver)), 300)
            width, inner = self.driver.execute_script(
                "return [document.documentElement.scrollWidth, window.innerWidth]")
            self.assertLessEqual(width, inner, f"{case[0]}: the page is wider than the window")

    def test_a_lesson_too_long_for_a_link_is_offered_as_a_file(self):
        """Beyond the limit the page says so plainly and offers the file, not a link."""
        rng = random.Random(5)
        lines = ['# recorded session of bezier_eight ("CURBA BEZIER")']
        for i in range(900):
            lines += [f"# t={i * 17}", f"{rng.randrange(800)} {rng.randrange(600)} 1"]
        long_rec = self.work_file("long.rec", "\n".join(lines) + "\n")
        self.open("bezier_eight")
        wait_window(self.driver)
        self.open_file(long_rec)
        wait_for(self.driver, "the replay's start", lambda d: replay_frames(d) > 0)
        self.driver.find_element(By.ID, "copy-link").click()
        note = self.driver.find_element(By.ID, "lesson-note")
        wait_for(self.driver, "the answer", lambda d: "too long" in note.text)
        self.assertIn("too long for a link", note.text)
        self.assertIn("Send the file instead", note.text)
        self.assertFalse(self.driver.find_element(By.ID, "lesson-link").is_displayed(),
                         "a link too long is shown all the same")
        clear_downloads(self.driver)
        self.driver.find_element(By.ID, "lesson-download").click()
        with open(wait_download(self.driver, r"long\.rec"), encoding="utf-8") as f:
            self.assertEqual(f.read(), "\n".join(lines) + "\n", "the file offered")


if __name__ == "__main__":
    unittest.main(verbosity=2)
