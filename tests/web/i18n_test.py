#!/usr/bin/python3
"""The pages in Romanian and in English (web/i18n.js, po/ro.po): every word a page shows, written
in it or by its scripts, comes from the catalog, so that a page in Romanian shows no English
message and a page in English no Romanian one, on the hosted site and in the offline folder; the
language is chosen by ?lang=, then the kept choice, then navigator.languages, the switch keeps it,
and <html lang> follows; the programs' own texts have a choice of their own."""

import json
import re
import unittest
from pathlib import Path

from browser import (BrowserTest, before_page_scripts, click, console_text, keys, selenium_key,
                     settle, status_text, wait_exit, wait_for, wait_window)
from languages import LanguageChecks


class Languages(LanguageChecks, BrowserTest):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.load_catalogs()
        cls.pages = (["index", "licences", "join", "class"] + [p.name for p in cls.programs])

    def open_page(self, where, name, query):
        self.driver.get(f"{where}/{name}.html?{query}")
        wait_for(self.driver, "the page's words", lambda d: d.execute_script(
            "return document.readyState === 'complete' && !!document.getElementById('page-language')"))
        if name in {p.name for p in self.programs}:
            if self.program(name).console:  # it asks on its console before it opens a window
                wait_for(self.driver, "the console's question", lambda d: console_text(d) != "")
            else:
                wait_window(self.driver)
            settle(self.driver)

    def test_every_page_shows_only_its_languages_words(self):
        for where in (self.base, "file://" + self.offline):
            for lang in ("ro", "en"):
                for name in self.pages:
                    if where.startswith("file:") and name in ("class", "join"):
                        continue  # the class pages need the hub; a folder has none
                    with self.subTest(where.split(":")[0], lang=lang, page=name):
                        self.open_page(where, name, f"lang={lang}")
                        self.assertInLanguage(lang, f"{name}.html?lang={lang}")

    def test_what_the_scripts_write_is_in_the_pages_language(self):
        """The status line at a program's end, the values the program hands over and the note of
        the values' Copy, in both languages."""
        p = self.program("circle_three_points")
        for lang, ended in (("ro", "Programul s-a încheiat."), ("en", "The program has ended.")):
            with self.subTest(lang):
                self.open_page(self.base, p.name, f"lang={lang}")
                wait_for(self.driver, "the values", lambda d: d.execute_script(
                    "return document.querySelectorAll('#values tbody tr').length > 3"))
                click(self.driver, "values-copy")
                wait_for(self.driver, "the copy's note", lambda d: d.execute_script(
                    "return document.getElementById('values-copied').textContent !== ''"))
                self.assertInLanguage(lang, f"{p.name} with its values")
                self.driver.execute_script("document.getElementById('screen').focus()")
                keys(self.driver, selenium_key(p.ends[0]))
                wait_exit(self.driver)
                self.assertEqual(status_text(self.driver), ended)
                self.assertInLanguage(lang, f"{p.name} ended")

    def test_the_hubs_words_are_found_whatever_their_values(self):
        """A refusal of the class hub (hub/page_words.hpp) reaches the page with its values in it:
        the page finds its message by the message's %s, and leaves unknown words as sent."""
        cases = [  # sent, shown in Romanian
            ("no class with the code ABC-DEF is open", "nicio clasă cu codul ABC-DEF nu este deschisă"),
            ("the class is full: it has 200 students", "clasa este plină: are 200 de elevi"),
            ("the class has ended", "ora s-a încheiat"),
            ("Look at the board", "Priviți la tablă"),
            ("a reason nobody wrote down", "a reason nobody wrote down"),
            ("no class with the code %s is open", "nicio clasă cu codul %s nu este deschisă"),
        ]
        self.driver.get(f"{self.base}/join.html?lang=ro")
        shown = self.driver.execute_script(
            "return arguments[0].map((t) => gfxI18n.received(t))", [sent for sent, _ in cases])
        self.assertEqual(shown, [ro for _, ro in cases])

    def clear(self):
        self.driver.get(f"{self.base}/licences.html?lang=en")
        self.driver.execute_script("localStorage.clear()")

    def page_language(self, query=""):
        self.driver.get(f"{self.base}/licences.html{query}")
        wait_for(self.driver, "the switch", lambda d: d.execute_script(
            "return !!document.getElementById('page-language')"))
        return self.driver.execute_script(
            "return [document.documentElement.lang, localStorage.getItem('gfx-lang'),"
            " document.querySelector('#page-language [aria-pressed=true]').dataset.lang]")

    def test_the_browsers_languages_choose_until_a_choice_is_kept(self):
        cases = [  # navigator.languages, the page's language
            (["ro-RO", "en-US"], "ro"),
            (["ro"], "ro"),
            (["fr-FR", "ro-MD", "en"], "ro"),
            (["en-GB", "ro"], "en"),
            (["de-DE", "fr"], "en"),
            ([], "en"),
        ]
        for languages, expected in cases:
            with self.subTest(languages=languages):
                self.clear()
                remove = before_page_scripts(
                    self.driver, "Object.defineProperty(Navigator.prototype, 'languages', "
                    "{get: () => %s, configurable: true});" % json.dumps(languages))
                try:
                    self.assertEqual(self.page_language(), [expected, None, expected])
                    # A kept choice wins over the browser's languages, ?lang= over both.
                    other = "en" if expected == "ro" else "ro"
                    self.assertEqual(self.page_language(f"?lang={other}"), [other, other, other])
                    self.assertEqual(self.page_language(), [other, other, other])
                    self.assertEqual(self.page_language("?lang=xx"), [other, other, other])
                finally:
                    remove()

    def test_the_switch_keeps_the_choice_on_every_page(self):
        self.clear()
        self.assertEqual(self.page_language("?lang=en"), ["en", "en", "en"])
        click(self.driver, "page-language-ro")
        wait_for(self.driver, "the page in Romanian", lambda d: d.execute_script(
            "return document.documentElement.lang === 'ro' && "
            "!!document.getElementById('page-language')"))
        self.assertNotIn("lang=", self.driver.current_url)  # the choice is kept, not the query
        self.assertEqual(self.driver.execute_script("return localStorage.getItem('gfx-lang')"),
                         "ro")
        self.driver.get(f"{self.base}/index.html")
        wait_for(self.driver, "the index", lambda d: d.execute_script(
            "return !!document.getElementById('page-language')"))
        self.assertEqual(self.driver.execute_script("return document.documentElement.lang"), "ro")
        self.assertEqual(self.driver.execute_script(
            "return document.querySelector('h1').textContent"), self.ro["Numerical geometry demos"])

    def test_the_programs_texts_have_a_choice_of_their_own(self):
        """The program pages' second switch keeps the programs' language apart from the page's:
        Romanian unless asked, ?texts= or the switch keep the choice. It lists Romanian and every
        language the build compiled (po/programs/LINGUAS), each by the name its catalog gives."""
        self.clear()
        name = self.programs[0].name
        pressed = ("return [document.querySelector('#program-texts [aria-pressed=true]').dataset"
                   ".lang, localStorage.getItem('gfx-texts'), localStorage.getItem('gfx-lang'),"
                   " document.documentElement.lang]")
        self.open_page(self.base, name, "lang=en")
        self.assertEqual(self.driver.execute_script(pressed), ["ro", None, "en", "en"])
        listed = self.driver.execute_script(
            "return [...document.querySelectorAll('#program-texts button')]"
            ".map((b) => [b.dataset.lang, b.textContent])")
        self.assertEqual(listed, [["ro", "Română"]] + program_languages())
        click(self.driver, "program-texts-en")
        wait_for(self.driver, "the page again", lambda d: d.execute_script(
            "return localStorage.getItem('gfx-texts') === 'en' && "
            "!!document.getElementById('program-texts')"))
        self.assertEqual(self.driver.execute_script(pressed), ["en", "en", "en", "en"])
        self.open_page(self.base, name, "texts=ro&lang=ro")
        self.assertEqual(self.driver.execute_script(pressed), ["ro", "ro", "ro", "ro"])
        self.page_language()  # a page without a program has no such choice
        self.assertFalse(self.driver.execute_script(
            "return !!document.getElementById('program-texts')"))


def program_languages():
    """[code, name] of each language of po/programs/LINGUAS, in its order, from its catalog."""
    here = Path(__file__).resolve().parents[2] / "po" / "programs"
    languages = []
    lines = (here / "LINGUAS").read_text(encoding="utf-8").splitlines()
    for code in [word for line in lines for word in line.split("#")[0].split()]:
        header = (here / f"{code}.po").read_text(encoding="utf-8")
        languages.append([code, re.search(r'"X-Language-Name: (.*)\\n"', header).group(1)])
    return languages


if __name__ == "__main__":
    unittest.main()
