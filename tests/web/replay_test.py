#!/usr/bin/python3
"""Replays in the page (NAME.html?replay=URL): they end on the very picture the desktop build
draws headless from the same script and seed (the README's picture scripts, the programs with
extended-precision arithmetic over many seeds, a session recorded in a real window); the
controls pause and step, also through a rest longer than a timer holds; a recording that is
malformed, of another program, too large or not there is refused in a line that says so."""

import os
import shutil
import subprocess
import time
import unittest

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from browser import (PICTURES, BrowserTest, before_page_scripts, canvas_rgb, keys, replay_frames,
                     settle, type_console, wait_exit, wait_for)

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
        with open(os.path.join(self.served, "big.rec"), "wb") as f:
            f.truncate(64 * 1024 * 1024 + 1)  # one byte over the reader's limit
        self.expected_errors.append("/test/missing.rec")  # the browser reports the 404 ...
        self.expected_errors.append("127.0.0.1:1/")  # ... and the refused connection
        too_large = "it holds more than 64 MiB, the most a recording may hold."
        unread = "it cannot be read from that address"
        cases = [("/test/bad.rec", "line 2: expected mouse x"),
                 ("/test/other.rec", "a recording of bezier_path"),
                 ("/test/missing.rec", f"Cannot replay /test/missing.rec: {unread} (404"),
                 # It named the page's own copy (/script.txt), or said "Failed to fetch".
                 ("/test/big.rec", f"Cannot replay /test/big.rec: {too_large}"),
                 ("http://127.0.0.1:1/none.rec",
                  f"Cannot replay http://127.0.0.1:1/none.rec: {unread}.")]
        for address, words in cases:
            with self.subTest(address):
                self.open("cubic_bezier", replay=address)
                self.assertRefusedInOneLine(words, "replay")

    def test_a_rest_longer_than_a_timer_holds_is_waited_without_arming_it_again(self):
        """Two frames 3,000,000,000 ms apart (34.7 days): a timer holds no delay from 2^31 ms on
        (the browser fires it at once), and the wait armed one again and again, taking a core's 4
        to 6 %. The page waits in steps a timer holds, arming one; Pause and One frame go on past
        the rest."""
        self.serve_file("long_rest.rec",
                        '# recorded session of cubic_bezier ("CURBELE BEZIER CUBICE")\n'
                        "# t=0\n400 300 0\n# t=3000000000\n400 300 0 : 27\n")
        stop = before_page_scripts(self.driver, """
            window.gfxLongTimers = [];
            const arm = window.setTimeout;
            window.setTimeout = function (f, ms, ...rest) {
              if (ms >= 1e9) window.gfxLongTimers.push(ms);
              return arm.call(this, f, ms, ...rest);
            };""")
        self.addCleanup(stop)
        self.open("cubic_bezier", replay="/test/long_rest.rec")
        long_timers = "return window.gfxLongTimers"
        wait_for(self.driver, "the wait for the second frame",
                 lambda d: d.execute_script(long_timers))
        settle(self.driver, 30)
        delays = self.driver.execute_script(long_timers)
        self.assertEqual(len(delays), 1, f"the wait armed {len(delays)} timers")
        self.assertLessEqual(delays[0], 2 ** 31 - 1, "a delay no timer holds")
        self.assertEqual(replay_frames(self.driver), 1)
        self.driver.find_element(By.ID, "replay-play").click()
        self.driver.find_element(By.ID, "replay-step").click()
        self.assertEqual(wait_exit(self.driver), "0", "the replay past the rest")


if __name__ == "__main__":
    unittest.main(verbosity=2)
