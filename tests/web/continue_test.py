#!/usr/bin/python3
"""A replay that ends in the page's input (NAME.html?replay=URL&continue, how a recording sent to a
class opens; and Take over on any replay): the recording plays as a replay does, then the program
is the user's in the same run. What the page records is the whole run, the recording's lines as
the program took them and then the user's, and it replays on the desktop to the user's last
picture. A recording that cannot be continued behaves as any replay."""

import os
import unittest

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from browser import (ROOT, BrowserTest, before_page_scripts, canvas_rgb, keys, pointer, settle,
                     wait_exit, wait_for)

WAVE = os.path.join(ROOT, "web", "recordings", "cubic_bezier_wave.rec")

# Every page keeps what the program records, whole lines and the held run, as a class page or
# Stop recording would.
KEEP_RECORDING = """
document.addEventListener("DOMContentLoaded", () => {
  window.recorded = {text: "", held: ""};
  window.gfxPage.recorders.push({
    write: (t) => { window.recorded.text += window.recorded.held + t; window.recorded.held = ""; },
    hold: (l) => { window.recorded.held = l; },
  });
});
"""

STATUS = "return document.getElementById('status').textContent"


def wave_lines():
    with open(WAVE, encoding="utf-8") as f:
        return f.read().splitlines(keepends=True)


class ContinuedReplay(BrowserTest):

    def setUp(self):
        super().setUp()
        self.addCleanup(before_page_scripts(self.driver, KEEP_RECORDING))
        lines = wave_lines()
        self.assertEqual(lines[-1], "770 560 0 : 27\n", "the wave ends with Esc")
        # The wave without its Esc, which ends the program: it ends with the program running.
        self.start = "".join(lines[:-2])
        self.serve_file("start.rec", self.start)
        self.serve_file("wave.rec", "".join(lines))

    def recorded(self):
        return self.driver.execute_script("return window.recorded.text + window.recorded.held")

    def drag(self, start, end, steps=8):
        (x0, y0), (x1, y1) = start, end
        d = self.driver
        pointer(d, "mousePressed", x0, y0, 1, "left")
        for k in range(1, steps + 1):
            pointer(d, "mouseMoved", x0 + (x1 - x0) * k // steps, y0 + (y1 - y0) * k // steps, 1)
            settle(d, 2)
        pointer(d, "mouseReleased", x1, y1, 0, "left")
        settle(d, 4)

    def use_then_end(self):
        """The user drags a point the recording placed, then ends the program with Esc (the
        labels turn at every frame: the picture holds still only once the program has ended)."""
        self.drag((480, 430), (420, 180))
        keys(self.driver, Keys.ESCAPE)
        self.assertEqual(wait_exit(self.driver, timeout=60), "0", "Esc did not reach the program")

    def assert_recorded_whole(self, what):
        """The page's recording of the whole run holds the user's drag and replays on the
        desktop to the canvas; it is returned."""
        whole = self.recorded()
        self.assertIn("\n420 180 1", whole, f"{what}: the drag was not recorded")
        times = [int(line[4:]) for line in whole.splitlines() if line.startswith("# t=")]
        self.assertEqual(times, sorted(times), f"{what}: the times go back")
        got, _ = self.desktop("cubic_bezier", self.work_file("whole.rec", whole))
        self.assertSamePicture(canvas_rgb(self.driver), got, f"continued-{what}")
        return whole

    def test_the_program_is_the_users_where_the_recording_ends(self):
        d = self.driver
        self.open("cubic_bezier", replay="/test/start.rec", **{"continue": ""})
        wait_for(d, "the replay", lambda d: d.execute_script(
            "return !!(window.gfxPage && window.gfxPage.replay)"), 60)
        d.execute_script("window.gfxPage.replay.speed = 8")
        wait_for(d, "the recording's end", lambda d: d.execute_script(
            "return document.body.dataset.replay") == "continued", 60)
        self.assertEqual(d.execute_script(STATUS),
                         "The recording has ended: the program is yours from here.")
        self.assertFalse(d.find_element(By.ID, "replay-controls").is_displayed(),
                         "the replay's controls stay once it has ended")
        self.use_then_end()
        whole = self.assert_recorded_whole("after the recording's end")
        # The recording's lines as the program took them, then the user's; only its last run
        # may go on counting, where the user held still.
        cut = self.start.rstrip("\n").rsplit("\n", 1)[0] + "\n"
        self.assertTrue(whole.startswith(cut), whole[:len(cut) + 200])
        self.assertGreater(len(whole), len(self.start))
        # The page offers the same whole run as its lesson, at the program's end.
        offered = d.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "fetch(document.getElementById('lesson-download').href).then((r) => r.text()).then(done);")
        self.assertEqual(offered, whole, "the lesson the page offers is not the whole run")

    def test_take_over_ends_a_replay_at_the_frame_in_progress(self):
        """Take over, with and without &continue: the rest of the recording (down to its Esc,
        which would end the program) is not played; the program is the user's."""
        d = self.driver
        for query in ({"continue": ""}, {}):
            with self.subTest(query=query):
                self.open("cubic_bezier", replay="/test/wave.rec", **query)
                # Past the points' placing, before the drags.
                wait_for(d, "the replay under way", lambda d: d.execute_script(
                    "return window.gfxPage && window.gfxPage.replay && window.gfxPage.replay.t > 4000"), 60)
                d.find_element(By.ID, "replay-take-over").click()
                wait_for(d, "the replay taken over", lambda d: d.execute_script(
                    "return document.body.dataset.replay") == "continued", 60)
                self.assertEqual(d.execute_script(STATUS),
                                 "You took over the replay: the program is yours from here.")
                frames = d.execute_script("return window.gfxPage.replay.frames")
                settle(d, 30)
                self.assertEqual(d.execute_script("return window.gfxPage.replay.frames"), frames,
                                 "the replay went on after it was taken over")
                self.use_then_end()
                if query:
                    whole = self.assert_recorded_whole("taken over")
                    # The recording's Esc never played: the only one is the user's, last.
                    self.assertEqual(whole.count(": 27"), 1, whole[-300:])

    def test_what_cannot_be_continued_behaves_as_a_replay(self):
        d = self.driver
        self.serve_file("other.rec", "# recorded session of bezier_path (\"DRUM BEZIER\")\n10 20 0\n")
        with self.subTest("another program's recording"):
            self.open("cubic_bezier", replay="/test/other.rec", **{"continue": ""})
            self.assertRefusedInOneLine("a recording of bezier_path", "replay")
        with self.subTest("a recording whose program ends with it"):
            self.open("cubic_bezier", replay="/test/wave.rec", **{"continue": ""})
            d.execute_script("window.gfxPage.replay.speed = 8")
            self.assertEqual(wait_exit(d, timeout=60), "0")
            self.assertEqual(d.execute_script(STATUS), "The program has ended.")
            self.assertEqual(d.execute_script("return document.body.dataset.replay"), "1")


if __name__ == "__main__":
    unittest.main()
