#!/usr/bin/python3
"""A live replay: a recording that grows as its session goes on, its text brought by the page in
pieces (Module.gfx.replayAppend, replayHold, replayEnd), plays the frames a whole replay of the
same text plays and ends on the same picture; while the text has no more yet the program waits
for it instead of ending as a used-up recording does."""

import os
import random
import re
import time
import unittest

from browser import (ROOT, BrowserTest, before_page_scripts, canvas_rgb, exit_code,
                     replay_frames, wait_exit, wait_for)

RECORDING = os.path.join(ROOT, "web", "recordings", "cubic_bezier_wave.rec")

# A replay source, as a teacher's page gives one: the start of a growing recording (nothing yet).
LIVE_SOURCE = """
document.addEventListener("DOMContentLoaded", () => {
  window.gfxPage.replaySources.unshift(
      () => Promise.resolve({label: "the live session", bytes: new Uint8Array(0), live: true}));
});
"""

CHUNK_SIZES = (1, 5, 17, 64, 300, 2048)
RUN = re.compile(r"^(-?\d+ -?\d+ \d+) x(\d+)$")


def feed(text, seed):
    """The recording as a page brings it: pieces of text of sizes drawn from CHUNK_SIZES, and
    before some runs of equal frames, the held line of that run at a smaller count (as the
    student's recorder holds it while it counts), given where a whole line has ended."""
    rng = random.Random(seed)
    items, pending = [], ""
    for line in text.splitlines(keepends=True):
        run = RUN.match(line.rstrip("\n"))
        if run and rng.random() < 0.5:
            items.append(("text", pending))
            pending = ""
            items.append(("hold", f"{run.group(1)} x{rng.randint(1, int(run.group(2)))}"))
        pending += line
    items.append(("text", pending))
    out = []
    for kind, part in items:
        if kind == "hold":
            out.append((kind, part))
            continue
        at = 0
        while at < len(part):
            n = rng.choice(CHUNK_SIZES)
            out.append(("text", part[at:at + n]))
            at += n
    return out


def frames_in(text):
    """The frames a script's lines stand for."""
    n = 0
    for line in text.splitlines():
        line = line.split("#", 1)[0].split()
        if not line or line[0] in ("seed", "console"):
            continue
        n += int(line[3][1:]) if len(line) > 3 and line[3].startswith("x") else 1
    return n


class LiveReplay(BrowserTest):

    whole = None

    def whole_replay(self):
        """The picture and the frames of the recording replayed whole."""
        if LiveReplay.whole is None:
            self.open("cubic_bezier", replay="recordings/cubic_bezier_wave.rec")
            self.driver.execute_script("window.gfxPage.replay.speed = 8")
            self.assertEqual(wait_exit(self.driver, timeout=60), "0", "the whole replay's code")
            LiveReplay.whole = canvas_rgb(self.driver), replay_frames(self.driver)
        return LiveReplay.whole

    def start_live(self):
        stop = before_page_scripts(self.driver, LIVE_SOURCE)
        try:
            self.open("cubic_bezier")  # the page queues what comes before the program
        finally:
            stop()
        self.driver.execute_script("window.gfxPage.replay.speed = 8")

    def test_a_recording_fed_in_pieces_plays_as_a_whole_replay(self):
        with open(RECORDING, encoding="utf-8") as f:
            text = f.read()
        want, want_frames = self.whole_replay()
        self.assertGreater(want_frames, 100)

        for seed in (1, 2):
            with self.subTest(seed=seed):
                self.start_live()
                items = feed(text, seed)
                for i, (kind, part) in enumerate(items):
                    call = "replayAppend" if kind == "text" else "replayHold"
                    self.driver.execute_script(f"Module.gfx.{call}(arguments[0])", part)
                    if i == len(items) // 2:
                        # Half the session has come: the program waits for the rest, it does
                        # not end as a recording used up would.
                        time.sleep(1.5)
                        self.assertIsNone(exit_code(self.driver), "a live replay ended early")
                        self.assertGreater(replay_frames(self.driver), 0, "nothing was played")
                self.driver.execute_script("Module.gfx.replayEnd()")
                self.assertEqual(wait_exit(self.driver, timeout=60), "0", "the live exit code")
                self.assertEqual(replay_frames(self.driver), want_frames, "frames played")
                self.assertSamePicture(canvas_rgb(self.driver), want, f"live-replay-{seed}")

    def test_a_live_replay_ends_as_a_whole_one_once_its_text_is_whole(self):
        """A session that stopped before its program ended: once the page says the text is whole,
        the recording is used up (exit code 3) and the page says the recording ends there."""
        with open(RECORDING, encoding="utf-8") as f:
            text = f.read()
        cut = text[:text.index("# t=5")]  # before the Esc that ends the program
        self.start_live()
        self.driver.execute_script("Module.gfx.replayAppend(arguments[0])", cut)
        frames = frames_in(cut)
        wait_for(self.driver, "the frames of the text so far",
                 lambda d: replay_frames(d) == frames, timeout=30)
        time.sleep(1)
        self.assertIsNone(exit_code(self.driver), "a live replay ended before its text did")
        self.assertEqual(replay_frames(self.driver), frames, "frames beyond the text")
        self.driver.execute_script("Module.gfx.replayEnd()")
        self.assertEqual(wait_exit(self.driver, timeout=30), "3")

    def test_the_frames_of_a_held_run_play_before_its_line_comes(self):
        """The student's recorder holds the run it is counting: the live replay plays the frames
        the held line announces at once, and passes them when the run's own line comes."""
        with open(RECORDING, encoding="utf-8") as f:
            text = f.read()
        want, want_frames = self.whole_replay()
        run = text.index("770 560 0 x17\n")
        before, after = text[:run], text[run:]
        self.start_live()
        self.driver.execute_script("Module.gfx.replayAppend(arguments[0])", before)
        self.driver.execute_script("Module.gfx.replayHold('770 560 0 x9')")
        frames = frames_in(before) + 9
        wait_for(self.driver, "the frames of the held line",
                 lambda d: replay_frames(d) == frames, timeout=30)
        time.sleep(0.5)
        self.assertEqual(replay_frames(self.driver), frames, "frames beyond the held line")
        self.driver.execute_script("Module.gfx.replayAppend(arguments[0])", after)
        self.driver.execute_script("Module.gfx.replayEnd()")
        self.assertEqual(wait_exit(self.driver, timeout=60), "0", "the live exit code")
        self.assertEqual(replay_frames(self.driver), want_frames, "frames played")
        self.assertSamePicture(canvas_rgb(self.driver), want, "live-replay-held")


if __name__ == "__main__":
    unittest.main()
