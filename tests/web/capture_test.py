#!/usr/bin/python3
"""Keeping what is on the screen: "Save picture" gives the very PNG file the desktop's
GFX_PNG_DIR writes for the same page, byte for byte, during a run and after its end; "Save video"
turns a replay into a WebM video of the page at 1x or 2x, as long as the recorded session, whose
last frame is the page's last picture as near as the lossy encoder keeps it, without smoothing;
an MP4 video where the browser's recorder makes only that (Safari). A browser that records
neither, or a recorder that refuses or fails, is told in one line, and the replay plays on."""

import base64
import os
import unittest

from selenium.webdriver.common.by import By

from browser import (HEIGHT, PICTURES, WIDTH, BrowserTest, before_page_scripts, canvas_rgb,
                     clear_downloads, settle, status_text, type_console, wait_download, wait_exit,
                     wait_for, wait_window)

# Engines as the page meets them, made of Chromium's own recorder (scripts run before the page's).
# WebKit's recorder: it says no to every type asked of it.
RECORDS_NOTHING = "MediaRecorder.isTypeSupported = () => false;"
# Safari's: MP4 only.
RECORDS_ONLY_MP4 = """
const supported = MediaRecorder.isTypeSupported.bind(MediaRecorder);
MediaRecorder.isTypeSupported = (type) => /^video\/mp4/.test(type) && supported(type);
"""
# Recorders that refuse, or fail, in each of the ways the page can meet.
REFUSES_TO_START = """
MediaRecorder.prototype.start = function () {
  throw new DOMException("The operation is not supported.", "NotSupportedError");
};
"""
REFUSES_TO_RECORD = """
window.MediaRecorder = class extends MediaRecorder {
  constructor() {
    throw new DOMException("The type is not supported.", "NotSupportedError");
  }
};
"""
FAILS_WHILE_RECORDING = """
const start = MediaRecorder.prototype.start;
MediaRecorder.prototype.start = function (...args) {
  start.apply(this, args);
  setTimeout(() => this.dispatchEvent(new ErrorEvent("error", {
    error: new DOMException("The encoder failed.", "UnknownError")})), 700);
};
"""
NEVER_STARTS = "MediaRecorder.prototype.start = function () {};"

DRAG = ['# recorded session of bezier_eight ("CURBA BEZIER")']
for _i in range(40):  # a drag of two seconds
    DRAG += [f"# t={_i * 50}", f"{200 + _i * 8} {300 - _i * 3} 1"]
DRAG += ["# t=2000", "520 180 0 : 27"]
DRAG = "\n".join(DRAG) + "\n"


def read_if_there(path, default=""):
    if not os.path.exists(path):
        return default
    with open(path, encoding="utf-8") as f:
        return f.read()


class Capture(BrowserTest):

    def picture(self):
        """The page's "Save picture" file, as the button's writer makes it."""
        data = self.driver.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "gfxPage.picturePng().then(png => {"
            "  let s = ''; for (const b of png) s += String.fromCharCode(b); done(btoa(s));"
            "}, e => done('error: ' + e.message));")
        self.assertFalse(data.startswith("error"), data)
        return base64.b64decode(data)

    def test_a_saved_picture_is_the_desktops_png_byte_for_byte(self):
        """After a replay of the README's picture scripts: the desktop's end.png, byte for byte
        (the same writer over the same libpng and zlib)."""
        for name in ("bezier_curve", "circle_three_points", "bezier_path", "regression"):
            with self.subTest(name):
                script = os.path.join(PICTURES, f"{name}.script")
                with open(script, encoding="utf-8") as f:
                    self.serve_file(f"{name}.script", f.read())
                seed = read_if_there(os.path.join(PICTURES, f"{name}.seed"), "1").strip()
                answers = read_if_there(os.path.join(PICTURES, f"{name}.stdin"))
                want, _ = self.desktop_png(name, script, seed, answers, code=0)
                self.open(name, seed=seed, replay=f"/test/{name}.script")
                for answer in answers.splitlines():
                    type_console(self.driver, answer)
                self.assertEqual(wait_exit(self.driver, timeout=60), "0")
                self.assertEqual(self.picture(), want, "the PNG differs from the desktop's")

    def test_save_picture_during_a_run_downloads_the_desktops_file(self):
        """While the program runs: the button downloads NAME-YYYYMMDD-HHMM.png, the desktop's
        picture of the same page (bezier_curve still, untouched, with its seed)."""
        script = self.work_file("still.script", "0 0 0 x5\n")
        want, _ = self.desktop_png("bezier_curve", script, 12, code=3)
        self.open("bezier_curve", seed=12)
        wait_window(self.driver)
        settle(self.driver, 10)
        clear_downloads(self.driver)
        self.driver.find_element(By.ID, "save-picture").click()
        path = wait_download(self.driver, r"bezier_curve-\d{8}-\d{4}\.png")
        with open(path, "rb") as f:
            self.assertEqual(f.read(), want)

    def played_video(self, path):
        """The video file played through in the browser: its width, height, duration in seconds
        and its last frame as the browser shows it (RGBA bytes), or None if it cannot play it."""
        with open(path, "rb") as f:
            data = f.read()
        if path.endswith(".mp4"):
            self.assertEqual(data[4:8], b"ftyp", "not an MP4 (ISO BMFF) file")
        else:
            self.assertEqual(data[:4], b"\x1a\x45\xdf\xa3", "not a WebM (EBML) file")
        name = os.path.basename(path)
        with open(os.path.join(self.served, name), "wb") as f:
            f.write(data)
        self.driver.get(f"{self.base}/index.html")
        # Played, not sought: a recorder's WebM has no index, and a frame read after a seek there
        # may come out blank. Its duration is known once it has played to the end.
        played = self.driver.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "const v = document.createElement('video'); v.muted = true;"
            "v.onended = () => {"
            "  const c = document.createElement('canvas');"
            "  c.width = v.videoWidth; c.height = v.videoHeight;"
            "  const g = c.getContext('2d'); g.drawImage(v, 0, 0);"
            "  const d = g.getImageData(0, 0, c.width, c.height).data;"
            "  let s = '';"
            "  for (let i = 0; i < d.length; i += 0x8000)"
            "    s += String.fromCharCode.apply(null, d.subarray(i, i + 0x8000));"
            "  done([v.videoWidth, v.videoHeight,"
            "        Number.isFinite(v.duration) ? v.duration : v.currentTime, btoa(s)]); };"
            "v.onerror = () => done(null);"
            "v.src = arguments[0]; document.body.appendChild(v);"
            "v.play().catch(() => done(null));", f"/test/{name}")
        if played is None:
            return None
        width, height, duration, frame = played
        return width, height, duration, base64.b64decode(frame)

    def assertVideoFrameShowsPage(self, frame, page, scale):
        """A video frame at SCALE against the page's picture, each page pixel a SCALE x SCALE
        block. The encoder is lossy, so near, not equal: nearly every pixel within 32 of the
        page's, and most of the page's drawn (not black) pixels within 64. A smoothed copy fails
        at 2x (the blocks' neighbours turn grey, drawn pixels fade), a blank or shifted one at
        any scale."""
        width = WIDTH * scale
        near = drawn = drawn_near = 0
        for y in range(HEIGHT * scale):
            row = (y // scale) * WIDTH
            for x in range(width):
                i = (y * width + x) * 4
                j = (row + x // scale) * 3
                d = max(abs(frame[i] - page[j]), abs(frame[i + 1] - page[j + 1]),
                        abs(frame[i + 2] - page[j + 2]))
                near += d <= 32
                if page[j] or page[j + 1] or page[j + 2]:
                    drawn += 1
                    drawn_near += d <= 64
        pixels = width * HEIGHT * scale
        self.assertGreater(drawn, 0, "the page shows nothing to compare with")
        # A busy machine makes the real-time encoder coarser (99.8 % seen at 2x under load).
        self.assertGreaterEqual(near / pixels, 0.995 if scale == 2 else 0.99,
                                f"{pixels - near} of the video's {pixels} pixels are off the page's")
        self.assertGreaterEqual(drawn_near / drawn, 0.9 if scale == 2 else 0.8,
                                f"only {drawn_near} of the page's {drawn} drawn pixels are in the "
                                "video")

    def test_save_video_records_a_replay_at_its_pace(self):
        """A replay turned into a video at 1x and 2x: the page's size times the scale, and about
        as long as the recorded session (two seconds; the last picture shows for half a second
        more): never shorter, and well short of what half the pace would give. Its last frame is
        the page's last picture, page pixels as sharp blocks."""
        self.serve_file("drag.rec", DRAG)
        for scale in (1, 2):
            with self.subTest(scale=scale):
                clear_downloads(self.driver)
                self.open("bezier_eight", replay="/test/drag.rec")
                wait_for(self.driver, "the video controls",
                         lambda d: d.find_element(By.ID, "save-video").is_displayed())
                self.driver.find_element(
                    By.CSS_SELECTOR, f"#video-scale option[value='{scale}']").click()
                self.driver.find_element(By.ID, "save-video").click()
                wait_for(self.driver, "the video's replay",
                         lambda d: f"video={scale}" in d.current_url)
                self.assertEqual(wait_exit(self.driver, timeout=60), "0")
                page = canvas_rgb(self.driver)
                path = wait_download(self.driver, r"bezier_eight-\d{8}-\d{4}\.webm")
                played = self.played_video(path)
                self.assertIsNotNone(played, "the browser cannot play the video")
                width, height, duration, last = played
                self.assertEqual((width, height), (800 * scale, 600 * scale))
                self.assertGreaterEqual(duration, 2.0)
                self.assertLess(duration, 4.5)
                self.assertVideoFrameShowsPage(last, page, scale)


    def in_engine(self, script):
        """From now on until the test's end, pages meet a recorder changed by SCRIPT."""
        self.addCleanup(before_page_scripts(self.driver, script))

    def test_where_the_recorder_makes_only_mp4_the_video_is_an_mp4_file(self):
        """As in Safari: the recorder asked for MP4, the file named .mp4 and typed by what the
        recorder made, and it plays to the page's last picture (a WebM asked of such a recorder
        was made in another format, named .webm)."""
        self.serve_file("drag.rec", DRAG)
        self.in_engine(RECORDS_ONLY_MP4)
        clear_downloads(self.driver)
        self.open("bezier_eight", replay="/test/drag.rec", video=1)
        self.assertEqual(wait_exit(self.driver, timeout=60), "0")
        page = canvas_rgb(self.driver)
        path = wait_download(self.driver, r"bezier_eight-\d{8}-\d{4}\.mp4")
        self.assertRegex(self.driver.execute_script("return document.body.dataset.videoType"),
                         r"^video/mp4")
        played = self.played_video(path)
        self.assertIsNotNone(played, "the browser cannot play the video")
        width, height, duration, last = played
        self.assertEqual((width, height), (800, 600))
        self.assertGreaterEqual(duration, 2.0)
        self.assertVideoFrameShowsPage(last, page, 1)

    def test_where_no_video_can_be_made_the_page_says_so_and_offers_pictures(self):
        """As in WebKit, whose recorder makes no type: no Save video, but one line that says so
        and names Save picture; a video asked for in the address (a link made in another
        browser) gives that line and the replay, at its end still (WebKit's recorder threw, the
        replay never started, the line stayed on "Recording the video…")."""
        self.serve_file("drag.rec", DRAG)
        self.in_engine(RECORDS_NOTHING)
        want, _ = self.desktop("bezier_eight", os.path.join(self.served, "drag.rec"))
        for query in ({}, {"video": 1}):
            with self.subTest(**query):
                clear_downloads(self.driver)
                self.open("bezier_eight", replay="/test/drag.rec", **query)
                self.assertEqual(wait_exit(self.driver, timeout=60), "0", "the replay's end")
                self.assertSamePicture(canvas_rgb(self.driver), want, "no-video-replay")
                line = status_text(self.driver)
                self.assertIn("this browser records neither WebM nor MP4 videos; Save picture "
                              "keeps the page's picture instead.", line)
                self.assertNotIn("\n", line)
                self.assertFalse(self.driver.find_element(By.ID, "save-video").is_displayed(),
                                 "Save video offered where no video can be made")
                self.assertTrue(self.driver.find_element(By.ID, "save-picture").is_displayed())
                settle(self.driver, 60)  # where a video would have been saved
                self.assertEqual(os.listdir(self.driver.downloads), [])

    def test_a_recorder_that_refuses_or_fails_leaves_a_replay_and_one_line(self):
        """However the recorder fails (its start throws, as WebKit's did, or its construction;
        an error event while recording; a start that never comes), the page says so in one
        line that stays after the replay's end, saves no file, and the replay plays to the
        recorded picture with its speed again the user's."""
        self.serve_file("drag.rec", DRAG)
        want, _ = self.desktop("bezier_eight", os.path.join(self.served, "drag.rec"))
        cases = [("start throws", REFUSES_TO_START,
                  "No video was saved: the browser's recorder refused to start "
                  "(NotSupportedError: The operation is not supported.)"),
                 ("construction throws", REFUSES_TO_RECORD,
                  "No video was saved: the browser's recorder refused to record "
                  "(NotSupportedError: The type is not supported.)"),
                 ("an error while recording", FAILS_WHILE_RECORDING,
                  "No video was saved: the browser's recorder failed "
                  "(UnknownError: The encoder failed.)"),
                 ("no start", NEVER_STARTS,
                  "No video was saved: the browser's recorder did not start")]
        for what, script, words in cases:
            with self.subTest(what):
                stop = before_page_scripts(self.driver, script)
                try:
                    clear_downloads(self.driver)
                    self.open("bezier_eight", replay="/test/drag.rec", video=1)
                    self.assertEqual(wait_exit(self.driver, timeout=60), "0", "the replay's end")
                    self.assertSamePicture(canvas_rgb(self.driver), want, "failed-video-replay")
                    line = status_text(self.driver)
                    self.assertIn(words, line)
                    self.assertIn("The program has ended.", line)
                    self.assertNotIn("\n", line)
                    self.assertEqual(
                        self.driver.execute_script("return document.body.dataset.video"), "failed")
                    self.assertTrue(self.driver.find_element(By.ID, "replay-speed").is_enabled(),
                                    "the replay's speed stays locked")
                    settle(self.driver, 60)  # where a video would have been saved
                    self.assertEqual(os.listdir(self.driver.downloads), [])
                finally:
                    stop()


if __name__ == "__main__":
    unittest.main(verbosity=2)
