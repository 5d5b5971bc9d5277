#!/usr/bin/python3
"""Replays in the page (NAME.html?replay=URL): they end on the very picture the desktop build
draws headless from the same script and seed (the README's picture scripts, the programs with
extended-precision arithmetic over many seeds, a session recorded in a real window); the
controls pause and step; a recording that is malformed or of another program is refused."""

import os
import shutil
import subprocess
import time
import unittest

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from browser import (PICTURES, BrowserTest, canvas_rgb, keys, replay_frames, settle, type_console,
                     wait_exit, wait_for)

HERE = os.path.dirname(os.path.abspath(__file__))


def read_if_there(path, default=""):
    if not os.path.exists(path):
        return default
    with open(path, encoding="utf-8") as f:
        return f.read()


class Replay(BrowserTest):

    def replay(self, name, script, seed=None, answers=""):
        """NAME replaying /test/SCRIPT in the page to its end; the canvas then."""
        self.open(name, **({"seed": seed} if seed is not None else {}), replay=f"/test/{script}")
        for answer in answers.splitlines():  # a console is not recorded: asked again
            type_console(self.driver, answer)
        with self.subTest(check="exit code"):  # the picture is compared all the same
            self.assertEqual(wait_exit(self.driver, timeout=60), "0")
        return canvas_rgb(self.driver)

    def test_picture_scripts_replay_to_the_desktop_pictures(self):
        """Each program's README picture script replays to the desktop's picture.

        docs/pictures/NAME.script, with NAME.seed and NAME.stdin where they are."""
        for p in self.programs:
            with self.subTest(p.name):
                script = os.path.join(PICTURES, f"{p.name}.script")
                self.assertTrue(os.path.exists(script), f"no picture script {script}")
                shutil.copyfile(script, os.path.join(self.served, f"{p.name}.script"))
                seed = read_if_there(os.path.join(PICTURES, f"{p.name}.seed"), "1").strip()
                answers = read_if_there(os.path.join(PICTURES, f"{p.name}.stdin"))
                want, _ = self.desktop(p.name, script, seed, answers)
                got = self.replay(p.name, f"{p.name}.script", seed, answers)
                self.assertSamePicture(got, want, f"replay-{p.name}")

    def test_extended_precision_pictures_agree(self):
        """Extended precision: the x87's 80 bits, in hardware and in software, the same pictures.

        lagrange_interpolation and regression keep some intermediate results in gfx::Extended,
        the desktop's long double and WebAssembly's software x87. The pictures agree: Lagrange
        polynomials from several seeds, each regression model over enough pairs that its sums
        leave the range doubles hold exactly (x^4 summed over 30 000 pairs)."""
        script = self.serve_file("one_pass.script", "0 0 0 : 27\n")
        cases = [("lagrange_interpolation", seed, None) for seed in (2, 3, 5, 8, 13, 21, 34, 55)]
        cases += [("regression", seed, model) for model in (1, 2, 3, 4, 5) for seed in (4, 9)]
        for name, seed, model in cases:
            with self.subTest(name, seed=seed, model=model):
                answers = f"{model}\n30000\n" if model else ""
                want, _ = self.desktop(name, script, seed, answers)
                got = self.replay(name, "one_pass.script", seed, answers)
                label = f"{name}-seed{seed}" + (f"-model{model}" if model else "")
                self.assertSamePicture(got, want, label)

    def test_a_window_recording_replays_to_the_desktop_replay(self):
        """A session recorded in a real window replays in the page as on the desktop.

        Recorded under Xvfb by record_in_a_window.sh, replayed at twice its pace, it ends on the
        very picture the desktop's replay of the same file ends on; the page's own keys do not
        reach the program meanwhile."""
        rec = os.path.join(self.served, "window.rec")
        p = self.program("cubic_bezier")
        run = subprocess.run(["bash", os.path.join(HERE, "record_in_a_window.sh"), rec],
                             env=dict(os.environ, DEMO_BIN_DIR=self.bin_dir),
                             capture_output=True, text=True, timeout=180)
        self.assertEqual(run.returncode, 0, f"recording in a window failed: {run.stderr[-600:]}")
        self.assertGreater(os.path.getsize(rec), 0, "the recording is empty")
        want, _ = self.desktop(p.name, rec)
        self.open(p.name, replay="/test/window.rec")
        wait_for(self.driver, "the replay's start", lambda d: replay_frames(d) > 0)
        self.assertTrue(self.driver.find_element(By.ID, "replay-controls").is_displayed(),
                        "the replay controls are hidden")
        self.driver.find_element(By.CSS_SELECTOR, "#replay-speed option[value='2']").click()
        keys(self.driver, Keys.ESCAPE)
        self.assertEqual(wait_exit(self.driver, timeout=60), "0", "the replay's exit code")
        self.assertSamePicture(canvas_rgb(self.driver), want, "window-recording")

    def test_a_replay_pauses_and_steps(self):
        self.open("cubic_bezier", replay="recordings/cubic_bezier_wave.rec")
        wait_for(self.driver, "the replay's start", lambda d: replay_frames(d) > 2)
        self.driver.find_element(By.ID, "replay-play").click()
        paused_at = replay_frames(self.driver)
        time.sleep(0.5)  # a paused replay must hold its frame however long it waits
        held = replay_frames(self.driver)
        self.assertEqual(held, paused_at, "a paused replay went on")
        for _ in range(3):
            self.driver.find_element(By.ID, "replay-step").click()
        wait_for(self.driver, "three frames forward", lambda d: replay_frames(d) == held + 3,
                 timeout=5)
        time.sleep(0.3)  # and no further
        self.assertEqual(replay_frames(self.driver), held + 3, "three steps forward")
        before = canvas_rgb(self.driver)
        for _ in range(40):
            self.driver.find_element(By.ID, "replay-step").click()
        wait_for(self.driver, "forty frames more", lambda d: replay_frames(d) == held + 43,
                 timeout=10)
        settle(self.driver, 3)
        self.assertNotEqual(canvas_rgb(self.driver), before, "the steps showed nothing new")
        self.driver.find_element(By.ID, "replay-play").click()
        self.driver.find_element(By.CSS_SELECTOR, "#replay-speed option[value='2']").click()
        self.assertEqual(wait_exit(self.driver, timeout=60), "0", "the replay's exit code")

    def test_refused_recordings_say_why_and_start_nothing(self):
        self.serve_file("bad.rec", "# recorded session of cubic_bezier (\"CURBELE BEZIER CUBICE\")\n"
                                   "10 20\n")
        self.serve_file("other.rec", "# recorded session of bezier_path (\"DRUM BEZIER\")\n"
                                     "10 20 0\n")
        self.expected_errors.append("/test/missing.rec")  # the browser reports the 404
        cases = [("bad.rec", "line 2: expected mouse x"),
                 ("other.rec", "a recording of bezier_path"),
                 ("missing.rec", "404")]
        for file, words in cases:
            with self.subTest(file):
                self.open("cubic_bezier", replay=f"/test/{file}")
                self.assertRefusedInOneLine(words, "replay")


if __name__ == "__main__":
    unittest.main(verbosity=2)
