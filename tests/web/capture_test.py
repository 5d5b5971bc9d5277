#!/usr/bin/python3
"""Keeping what is on the screen: "Save picture" gives the very PNG file the desktop's
GFX_PNG_DIR writes for the same page, byte for byte, during a run and after its end; "Save video"
turns a replay into a WebM video of the page at 1x or 2x, as long as the recorded session."""

import os
import unittest

from selenium.webdriver.common.by import By

from browser import (PICTURES, BrowserTest, clear_downloads, console_text, settle,
                     type_console, wait_download, wait_exit, wait_for, wait_window)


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
        import base64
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

    def video_size_and_duration(self, path):
        """The width, height and duration in seconds of a video file, as the browser plays it."""
        with open(path, "rb") as f:
            data = f.read()
        self.assertEqual(data[:4], b"\x1a\x45\xdf\xa3", "not a WebM (EBML) file")
        name = os.path.basename(path)
        with open(os.path.join(self.served, name), "wb") as f:
            f.write(data)
        self.driver.get(f"{self.base}/index.html")
        # A recorder's WebM names no duration: seeking far makes the browser find it.
        return self.driver.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "const v = document.createElement('video'); v.muted = true;"
            "v.onloadedmetadata = () => {"
            "  v.ontimeupdate = () => { v.ontimeupdate = null;"
            "    done([v.videoWidth, v.videoHeight, v.duration]); };"
            "  v.currentTime = 1e9; };"
            "v.onerror = () => done(null);"
            "v.src = arguments[0]; document.body.appendChild(v);", f"/test/{name}")

    def test_save_video_records_a_replay_at_its_pace(self):
        """A replay turned into a video at 1x and 2x: the page's size times the scale, and about
        as long as the recorded session (two seconds; the last picture shows for half a second
        more): never shorter, and well short of what half the pace would give."""
        lines = ['# recorded session of bezier_eight ("CURBA BEZIER")']
        for i in range(40):  # a drag of two seconds
            lines += [f"# t={i * 50}", f"{200 + i * 8} {300 - i * 3} 1"]
        lines += ["# t=2000", "520 180 0 : 27"]
        self.serve_file("drag.rec", "\n".join(lines) + "\n")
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
                path = wait_download(self.driver, r"bezier_eight-\d{8}-\d{4}\.webm")
                size = self.video_size_and_duration(path)
                self.assertIsNotNone(size, "the browser cannot play the video")
                width, height, duration = size
                self.assertEqual((width, height), (800 * scale, 600 * scale))
                self.assertGreaterEqual(duration, 2.0)
                self.assertLess(duration, 4.5)


if __name__ == "__main__":
    unittest.main(verbosity=2)
