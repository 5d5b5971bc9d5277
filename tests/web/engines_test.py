#!/usr/bin/python3
"""What a student does, in each browser engine a student has: Chromium, Firefox and WebKit (the
engine of Safari and of every browser on an iPad), chosen by DEMOS_WEB_ENGINE; ctest runs this
once per engine. Only the engine-neutral functions of browser.py drive the page.

Every page replays a script to the desktop's picture and saves the desktop's PNG; a drag, the
right button and an end key; regression's console; a session recorded, kept as a file and opened
again; its link copied to the clipboard and opened; Save video, or where the engine makes no
video, its refusal in one line with the replay playing on; the offline folder from file://."""

import os
import unittest

from selenium.webdriver.common.keys import Keys

import input_test
import lesson_test
from browser import (canvas_rgb, choose_files, clear_downloads, click,
                     clipboard_text, console_text, exit_code, keys, lesson_text, settle,
                     shown, status_text, type_console, wait_download, wait_exit, wait_for,
                     wait_window, window_open)
from languages import LanguageChecks
from offline_test import PicturesEverywhere, picture_case

STAMP = r"-\d{8}-\d{4}"
# What a recorder may make, as web/capture.js asks for it, and the file each gives.
VIDEO_FORMATS = """
return ["video/webm;codecs=vp9", "video/webm;codecs=vp8", "video/webm", "video/mp4;codecs=avc1",
        "video/mp4"].filter((t) => typeof MediaRecorder !== "undefined" &&
                                   typeof document.createElement("canvas").captureStream ===
                                     "function" && MediaRecorder.isTypeSupported(t))
"""
MAGIC = {"webm": lambda data: data[:4] == b"\x1a\x45\xdf\xa3",  # EBML
         "mp4": lambda data: data[4:8] == b"ftyp"}


class Engine(LanguageChecks, PicturesEverywhere):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.load_catalogs()

    def recorded(self, name, drive, **query):
        """NAME's page recording a session DRIVE makes, to the program's end: the canvas then and
        the recording's text."""
        self.open(name, record="", **query)
        wait_window(self.driver)
        settle(self.driver)
        drive(self.driver)
        self.assertEqual(wait_exit(self.driver), "0", "the recorded session's exit code")
        wait_for(self.driver, "the recording offered", lambda d: d.execute_script(
            "return document.body.dataset.recording") == "done")
        return canvas_rgb(self.driver), lesson_text(self.driver)

    def test_every_page_replays_to_the_desktops_picture_and_saves_its_png(self):
        """?replay= each program's README picture script: the desktop's picture, and Save
        picture downloads the desktop's very file."""
        for p in self.programs:
            with self.subTest(p.name):
                script, text, seed, answers = picture_case(p.name)
                self.serve_file(f"{p.name}.script", text)
                png, _ = self.desktop_png(p.name, script, seed, answers, code=0)
                want, _ = self.desktop(p.name, script, seed, answers)
                self.open(p.name, seed=seed, replay=f"/test/{p.name}.script")
                for answer in answers.splitlines():
                    type_console(self.driver, answer)
                self.assertEqual(wait_exit(self.driver, timeout=60), "0")
                self.assertSamePicture(canvas_rgb(self.driver), want,
                                       f"{self.driver.engine}-replay-{p.name}")
                clear_downloads(self.driver)
                click(self.driver, "save-picture")
                with open(wait_download(self.driver, rf"{p.name}{STAMP}\.png"), "rb") as f:
                    self.assertTrue(f.read() == png, "the saved PNG is not the desktop's file")

    def test_pointer_buttons_and_an_end_key_as_on_the_desktop(self):
        """A drag with the left button, clicks of both buttons (bezier_path's road view on and
        off with the right one, which must come back up for the next to count and for the left
        click after it to add a point), and the end key: the desktop's picture for the same
        input. (The road view moves with time: the picture is compared out of it.)"""
        cases = [("bezier_curve", 7, "x", lambda d: lesson_test.drag(d, (400, 300), (420, 310)),
                  "400 300 0\n400 300 1\n420 310 1\n420 310 0\n"),
                 ("bezier_path", None, Keys.ESCAPE, lambda d: [
                     lesson_test.click(d, 200, 200, 1, "left"),
                     lesson_test.click(d, 600, 220, 1, "left"),
                     lesson_test.click(d, 400, 300, 2, "right"),
                     lesson_test.click(d, 400, 300, 2, "right"),
                     lesson_test.click(d, 560, 480, 1, "left")],
                  "200 200 0\n200 200 1\n200 200 0\n600 220 0\n600 220 1\n600 220 0\n"
                  "400 300 0\n400 300 2\n400 300 0\n400 300 2\n400 300 0\n"
                  "560 480 0\n560 480 1\n560 480 0\n")]
        for name, seed, end, drive, script in cases:
            with self.subTest(name):
                self.open(name, **({"seed": seed} if seed is not None else {}))
                wait_window(self.driver)
                settle(self.driver)
                before = canvas_rgb(self.driver)
                drive(self.driver)
                self.assertTrue(canvas_rgb(self.driver) != before, "the pointer changed nothing")
                self.assertIsNone(exit_code(self.driver), "ended before its end key")
                keys(self.driver, end)
                self.assertEqual(wait_exit(self.driver), "0", "the end key")
                key = "27" if end == Keys.ESCAPE else f"'{end}'"
                path = self.serve_file(f"{name}.script", script + f"0 0 0 : {key}\n")
                want, _ = self.desktop(name, path, seed)
                self.assertSamePicture(canvas_rgb(self.driver), want,
                                       f"{self.driver.engine}-pointer-{name}")

    def test_the_console_dialogue(self):
        """regression's questions and the answers typed in the page's console; its picture."""
        self.open("regression", seed=5)
        wait_for(self.driver, "the menu", lambda d: console_text(d) == input_test.MENU)
        self.assertFalse(window_open(self.driver), "the window opened before the answers")
        type_console(self.driver, "5")
        wait_for(self.driver, "the prompt", lambda d: console_text(d) ==
                 input_test.MENU + "5\n" + input_test.PROMPT)
        type_console(self.driver, "60")
        wait_window(self.driver)
        settle(self.driver)
        keys(self.driver, Keys.ESCAPE)
        self.assertEqual(wait_exit(self.driver), "0")
        script = self.serve_file("console.script", "0 0 0 : 27\n")
        want, _ = self.desktop("regression", script, seed=5, stdin_text="5\n60\n")
        self.assertSamePicture(canvas_rgb(self.driver), want, f"{self.driver.engine}-console")

    def test_a_recorded_lesson_kept_as_a_file_and_as_a_link(self):
        """Record, then the .rec file downloaded and opened again through the page's file input;
        Copy link puts a working link in the clipboard (or, where the browser will not let the
        page copy, shows it selected for copying by hand). Each replays to the recorded
        picture, which the desktop's replay of the file draws too."""
        got, text = self.recorded("cubic_bezier", lesson_test.place_points)
        with self.subTest("Record, then Open"):
            clear_downloads(self.driver)
            click(self.driver, "lesson-download")
            path = wait_download(self.driver, rf"cubic_bezier{STAMP}\.rec")
            with open(path, encoding="utf-8") as f:
                self.assertEqual(f.read(), text, "the file differs from the recording")
            want, _ = self.desktop("cubic_bezier", path)
            self.assertSamePicture(got, want, f"{self.driver.engine}-recorded")
            choose_files(self.driver, "open-file-input", path)
            name = os.path.basename(path)
            wait_for(self.driver, "the page started anew for the file",
                     lambda d: f"open={name}" in d.current_url and d.execute_script(
                         "return document.readyState === 'complete'"))
            self.assertEqual(wait_exit(self.driver, timeout=60), "0", "the file's replay")
            self.assertSamePicture(canvas_rgb(self.driver), got, f"{self.driver.engine}-opened")
        with self.subTest("Copy link"):
            clipboard_before = clipboard_text(self.driver)
            click(self.driver, "copy-link")
            wait_for(self.driver, "the link's answer", lambda d: d.execute_script(
                "return document.body.dataset.linkCopied || null"))
            link = self.driver.execute_script(
                "return document.getElementById('lesson-link').value")
            self.assertTrue(link.startswith(f"{self.base}/cubic_bezier.html#rec="), link[:80])
            copied = self.driver.execute_script("return document.body.dataset.linkCopied")
            if copied == "yes":
                self.assertEqual(clipboard_text(self.driver), link,
                                 "the page said it copied the link, and the clipboard holds "
                                 "something else")
            else:
                # The sound answer where the clipboard is refused: the link shown and selected.
                self.assertNotEqual(clipboard_text(self.driver), link)
                self.assertEqual(clipboard_before, clipboard_text(self.driver))
                self.assertTrue(self.driver.execute_script(
                    "const f = document.getElementById('lesson-link');"
                    "return !f.hidden && document.activeElement === f &&"
                    "  f.selectionStart === 0 && f.selectionEnd === f.value.length"),
                    "a link not copied is not left selected")
                self.assertIn("to copy by hand", status_or_note(self.driver))
                self.fail(f"{self.driver.engine} did not let the page copy the link")
            self.driver.get(link)
            self.assertEqual(wait_exit(self.driver, timeout=60), "0", "the link's replay")
            self.assertSamePicture(canvas_rgb(self.driver), got, f"{self.driver.engine}-link")

    def test_save_video_or_its_refusal(self):
        """Where the engine records a format, Save video downloads a file named and made as that
        format; where it records none, the page says so in one line instead of offering it, and
        the replay plays to its end (asked for in the address too: it stayed on "Recording the
        video" for good)."""
        lines = ['# recorded session of bezier_eight ("CURBA BEZIER")']
        for i in range(20):
            lines += [f"# t={i * 50}", f"{200 + i * 8} {300 - i * 3} 1"]
        lines += ["# t=1000", "360 240 0 : 27"]
        self.serve_file("drag.rec", "\n".join(lines) + "\n")
        clear_downloads(self.driver)
        self.open("bezier_eight", replay="/test/drag.rec")
        formats = self.driver.execute_script(VIDEO_FORMATS)
        wait_for(self.driver, "the replay's end", lambda d: exit_code(d) is not None, timeout=60)
        if formats:
            self.assertTrue(shown(self.driver, "save-video"), f"{formats} but no Save video")
            click(self.driver, "save-video")
            wait_for(self.driver, "the video's replay", lambda d: "video=1" in d.current_url)
            self.assertEqual(wait_exit(self.driver, timeout=60), "0")
            path = wait_download(self.driver, rf"bezier_eight{STAMP}\.(webm|mp4)")
            extension = path.rsplit(".", 1)[1]
            self.assertTrue(formats[0].startswith(f"video/{extension}"),
                            f"a .{extension} file from a recorder that makes {formats[0]}")
            with open(path, "rb") as f:
                self.assertTrue(MAGIC[extension](f.read(64)), f"the file is no {extension}")
            return
        self.assertFalse(shown(self.driver, "save-video"), "Save video offered, and no format")
        for address in ("/test/drag.rec", "/test/drag.rec&video=1"):
            with self.subTest(address):
                self.open("bezier_eight", replay=address)
                self.assertEqual(wait_exit(self.driver, timeout=60), "0", "the replay's end")
                settle(self.driver)
                line = status_text(self.driver)
                self.assertIn("records neither WebM nor MP4", line)
                self.assertNotIn("\n", line)
                self.assertNotEqual(self.driver.execute_script(
                    "return document.body.dataset.video"), "recording")
        self.assertEqual(os.listdir(self.driver.downloads), [], "a file without a video")

    def test_the_pages_in_romanian_and_english(self):
        """?lang= and the switch choose the pages' language and keep it; a page in each shows
        only its catalog's words (i18n_test.py checks every page in Chromium)."""
        name = "cubic_bezier"
        self.driver.get(f"{self.base}/index.html?lang=ro")
        # the other tests find the page in English, as the browser's languages ask
        self.addCleanup(self.driver.execute_script, "localStorage.removeItem('gfx-lang')")
        wait_for(self.driver, "the switch", lambda d: shown(d, "page-language-en"))
        self.assertInLanguage("ro", "index.html?lang=ro")
        self.open(name)
        wait_window(self.driver)
        settle(self.driver)
        self.assertInLanguage("ro", f"{name}.html, Romanian kept")
        click(self.driver, "page-language-en")
        wait_for(self.driver, "the page in English", lambda d: d.execute_script(
            "return document.documentElement.lang === 'en' && !!document.getElementById('screen')"))
        wait_window(self.driver)
        settle(self.driver)
        self.assertInLanguage("en", f"{name}.html, English chosen")
        self.driver.get(f"{self.base}/licences.html")
        wait_for(self.driver, "the switch", lambda d: shown(d, "page-language-ro"))
        self.assertInLanguage("en", "licences.html, English kept")

    def test_the_offline_folder_from_file(self):
        """The offline folder opened from the disk: every page replays a link to the desktop's
        picture, and the index's recordings replay from the folder."""
        if not os.path.isfile(os.path.join(self.offline, "index.html")):
            raise RuntimeError(f"no offline folder at {self.offline}: build the web preset")
        folder = "file://" + self.offline
        self.check_every_page(folder)
        self.check_index_recordings(folder)


def status_or_note(driver):
    return status_text(driver) + " " + driver.execute_script(
        "return document.getElementById('lesson-note').textContent")


if __name__ == "__main__":
    unittest.main(verbosity=2)
