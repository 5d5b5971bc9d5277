#!/usr/bin/python3
"""The programs' own texts in the page: Romanian unless asked (?texts=en, or the choice kept under
localStorage's gfx-texts, the address's first), drawn as the desktop draws them with GFX_LANG;
a session recorded in the page in English says so, and replays in English in the page and on the
desktop with nothing asked; a recording without a language replays in Romanian even when English
is asked."""

import os
import unittest

from selenium.webdriver.common.keys import Keys

from browser import (BrowserTest, before_page_scripts, canvas_rgb, console_text, keys,
                     lesson_text, settle, type_console, wait_exit, wait_for, wait_window,
                     window_open)

# The empty chain's message is cubic_bezier's first picture: the language shows on the page.
PROGRAM = "cubic_bezier"
REST = "400 300 0\n"
HEADER = (f'# recorded session of {PROGRAM} ("X"); replay with GFX_BACKEND=headless '
          "GFX_SCRIPT=<this file>\n")

# A replay source as a teacher's page gives one: a growing recording, nothing of it yet.
LIVE_SOURCE = """
document.addEventListener("DOMContentLoaded", () => {
  window.gfxPage.replaySources.unshift(
      () => Promise.resolve({label: "the live session", bytes: new Uint8Array(0), live: true}));
});
"""


class ProgramTexts(BrowserTest):

    def desktop_in(self, lang, script_text, name):
        """The desktop's last picture of SCRIPT_TEXT headless, GFX_LANG=LANG ("" unset)."""
        saved = os.environ.pop("GFX_LANG", None)
        try:
            if lang:
                os.environ["GFX_LANG"] = lang
            rgb, _ = self.desktop(PROGRAM, self.work_file(name, script_text), seed=1)
        finally:
            os.environ.pop("GFX_LANG", None)
            if saved is not None:
                os.environ["GFX_LANG"] = saved
        return rgb

    def keep_choice(self, value):
        """localStorage's gfx-texts on the site's origin: VALUE, or none."""
        self.open(PROGRAM)
        self.driver.execute_script(
            "if (arguments[0] === null) localStorage.removeItem('gfx-texts');"
            "else localStorage.setItem('gfx-texts', arguments[0]);", value)

    def test_the_texts_follow_the_address_then_the_kept_choice(self):
        romanian = self.desktop_in("", REST, "rest_ro.txt")
        english = self.desktop_in("en", REST, "rest_en.txt")
        self.assertNotEqual(romanian, english, "the message is the same in both languages")
        cases = [({}, None, romanian), ({"texts": "en"}, None, english), ({}, "en", english),
                 ({"texts": "ro"}, "en", romanian), ({}, "xx", romanian),
                 # A code the page does not list is no choice: the kept one holds; and a
                 # locale's name is no code in an address.
                 ({"texts": "xx"}, None, romanian), ({"texts": "xx"}, "en", english),
                 ({"texts": "en_GB"}, None, romanian)]
        try:
            for query, kept, want in cases:
                with self.subTest(query=query, kept=kept):
                    self.keep_choice(kept)
                    self.open(PROGRAM, seed=1, **query)
                    wait_window(self.driver)
                    settle(self.driver)
                    self.assertSamePicture(canvas_rgb(self.driver), want,
                                           f"texts-{query.get('texts', '')}-{kept}")
        finally:
            self.keep_choice(None)

    def test_the_console_dialogue_follows_the_choice(self):
        menu = {"ro": "TIPURI DE REGRESIE MATEMATICA:", "en": "TYPES OF MATHEMATICAL REGRESSION:"}
        prompt = {"ro": "Cate perechi (experimentale) x,y ai:",
                  "en": "How many (experimental) x,y pairs do you have:"}
        for lang in ("ro", "en"):
            other = "en" if lang == "ro" else "ro"
            with self.subTest(lang=lang):
                self.open("regression", texts=lang)
                wait_for(self.driver, "the menu", lambda d: menu[lang] in console_text(d))
                type_console(self.driver, "1")
                wait_for(self.driver, "the prompt", lambda d: prompt[lang] in console_text(d))
                said = console_text(self.driver)
                self.assertNotIn(menu[other], said)
                self.assertNotIn(prompt[other], said)

    def test_a_session_recorded_in_english_replays_in_english(self):
        self.open(PROGRAM, record="", texts="en")
        wait_window(self.driver)
        settle(self.driver)
        got = canvas_rgb(self.driver)
        keys(self.driver, Keys.ESCAPE)
        self.assertEqual(wait_exit(self.driver), "0")
        wait_for(self.driver, "the recording offered",
                 lambda d: d.execute_script("return document.body.dataset.recording") == "done")
        text = lesson_text(self.driver)
        lines = text.split("\n")
        self.assertTrue(lines[0].startswith(f'# recorded session of {PROGRAM} ("CUBIC BEZIER '
                                            'CURVES")'), lines[0])
        self.assertEqual(lines[1], "language en")

        # On the desktop, no GFX_LANG: the page's picture, in English.
        want = self.desktop_in("", text, "english.rec")
        self.assertSamePicture(got, want, "english-recorded")
        self.assertNotEqual(want, self.desktop_in("", REST, "rest_ro.txt"))
        # In the page, nothing asked: English again.
        self.serve_file("english.rec", text)
        self.open(PROGRAM, replay="/test/english.rec")
        self.assertEqual(wait_exit(self.driver, timeout=60), "0")
        self.assertSamePicture(canvas_rgb(self.driver), want, "english-replayed")

    def test_a_recording_without_a_language_replays_in_romanian(self):
        old = (f'# recorded session of {PROGRAM} ("CURBELE BEZIER CUBICE"); replay with '
               "GFX_BACKEND=headless GFX_SCRIPT=<this file>\n# t=0\n400 300 0 x5\n"
               "# t=90\n400 300 0 : 27\n")
        want = self.desktop_in("en", old, "old.rec")
        self.assertEqual(want, self.desktop_in("", REST, "rest_ro.txt"), "not Romanian")
        self.serve_file("old.rec", old)
        self.open(PROGRAM, replay="/test/old.rec", texts="en")
        self.assertEqual(wait_exit(self.driver, timeout=60), "0")
        self.assertSamePicture(canvas_rgb(self.driver), want, "old-replayed")

    def test_a_live_replay_waits_for_its_language_only_while_it_cannot_know_it(self):
        """The recording's first line alone does not say the language: the program waits before
        its first text. The line after it, or a held run (the session's first frames, before
        which no language line can come), settles it."""
        cases = [("language line", ["language en\n", REST], [], "en"),
                 ("a frame line", [REST], [], ""),
                 ("a held run", [], ["400 300 0 x5"], "")]
        for what, texts, holds, lang in cases:
            with self.subTest(what):
                stop = before_page_scripts(self.driver, LIVE_SOURCE)
                try:
                    self.open(PROGRAM)
                finally:
                    stop()
                self.driver.execute_script("Module.gfx.replayAppend(arguments[0])", HEADER)
                settle(self.driver, 10)
                self.assertFalse(window_open(self.driver), "opened before its language was known")
                for text in texts:
                    self.driver.execute_script("Module.gfx.replayAppend(arguments[0])", text)
                for line in holds:
                    self.driver.execute_script("Module.gfx.replayHold(arguments[0])", line)
                wait_window(self.driver)
                self.driver.execute_script("Module.gfx.replayEnd()")
                self.assertEqual(wait_exit(self.driver, timeout=60), "3")  # the recording ends
                want = self.desktop_in(lang, REST, f"rest_{lang}.txt")
                self.assertSamePicture(canvas_rgb(self.driver), want, f"live-{lang}")


if __name__ == "__main__":
    unittest.main()
