#!/usr/bin/python3
"""The site in the browser: the index, every program's page (its caption, the legend of its
inputs, a program that opens its window and draws), the server's types, a new start, a bench
run, and every page's content security policy, hosted and from the offline folder."""

import unittest
import urllib.request

from selenium.webdriver.common.by import By

from browser import (BrowserTest, canvas_rgb, console_text, exit_code, keys, pointer,
                     selenium_key, settle, type_console, wait_exit, wait_for, wait_window,
                     window_open)


class Site(BrowserTest):

    def test_index_links_each_program_in_the_table_order(self):
        self.driver.get(f"{self.base}/index.html")
        links = [a.get_attribute("href").rsplit("/", 1)[-1]
                 for a in self.driver.find_elements(By.CSS_SELECTOR, ".programs a")]
        self.assertEqual(links, [f"{p.name}.html" for p in self.programs])

    def test_index_pictures_all_load(self):
        self.driver.get(f"{self.base}/index.html")
        broken = self.driver.execute_script(
            "return [...document.images].filter(i => !(i.complete && i.naturalWidth > 0))"
            ".map(i => i.src)")
        self.assertEqual(broken, [])

    def test_index_lists_the_recordings_folder(self):
        self.driver.get(f"{self.base}/index.html")
        recordings = [a.get_attribute("href")[len(self.base) + 1:]
                      for a in self.driver.find_elements(By.CSS_SELECTOR, ".recordings a")]
        self.assertIn("cubic_bezier.html?replay=recordings/cubic_bezier_wave.rec", recordings)

    def test_every_page_refuses_an_inline_script_and_still_runs(self):
        """The pages carry a content security policy: a script put into a page (as injected
        markup would) does not run. Each page still runs under it, hosted and opened from the
        offline folder, its program too (every other browser test runs under it as well, and
        fails on what it refuses)."""
        inline = """
            const done = arguments[arguments.length - 1];
            document.addEventListener("securitypolicyviolation",
                                      (e) => done("refused by " + e.effectiveDirective));
            const s = document.createElement("script");
            s.textContent = "window.gfxInline = 1";
            document.body.appendChild(s);
            if (window.gfxInline) done("ran");"""
        self.expected_errors.append("Executing inline script violates")
        pages = ["index", "licences"] + [p.name for p in self.programs]
        for where in (self.base, "file://" + self.offline):
            for name in pages:
                with self.subTest(where.split(":")[0], page=name):
                    self.driver.get(f"{where}/{name}.html")
                    self.assertEqual(self.driver.execute_async_script(inline),
                                     "refused by script-src-elem")
                    if name in ("index", "licences"):
                        continue
                    p = self.program(name)
                    if p.console:
                        wait_for(self.driver, "the console's first question", console_text)
                    else:
                        wait_window(self.driver)

    def test_wasm_is_served_as_application_wasm(self):
        # What the README asks of a host; the local server of ./demo web is this one.
        name = self.programs[0].name
        with urllib.request.urlopen(f"{self.base}/{name}.wasm") as r:
            self.assertEqual(r.headers.get("Content-Type"), "application/wasm")

    def test_each_page_has_its_caption_as_title_and_heading(self):
        for p in self.programs:
            with self.subTest(p.name):
                self.open(p.name)
                self.assertEqual(self.driver.title, p.caption)
                self.assertEqual(self.driver.find_element(By.TAG_NAME, "h1").text, p.caption)

    def test_each_page_has_the_legend_of_its_inputs(self):
        for p in self.programs:
            with self.subTest(p.name):
                self.open(p.name)
                rows = self.driver.find_elements(By.CSS_SELECTOR, ".legend tbody tr")
                self.assertGreaterEqual(len(rows), 2)

    def test_each_page_opens_its_window_and_draws(self):
        for p in self.programs:
            with self.subTest(p.name):
                self.open(p.name, seed=11)
                if p.console:  # the questions first, the window after the answers
                    wait_for(self.driver, "the console's first question", console_text)
                    type_console(self.driver, "1")
                    type_console(self.driver, "30")
                wait_window(self.driver)
                if p.loop == "button":  # draws only while a button is held: one click
                    pointer(self.driver, "mousePressed", 300, 200, 1, "left")
                    settle(self.driver)
                    pointer(self.driver, "mouseReleased", 300, 200, 0, "left")
                wait_for(self.driver, "a drawing on the canvas",
                         lambda d: any(canvas_rgb(d)), timeout=10)

    def test_an_ended_program_starts_again(self):
        p = self.program("bspline_curve")
        self.open(p.name)
        wait_window(self.driver)
        keys(self.driver, *map(selenium_key, p.ends))
        self.assertEqual(wait_exit(self.driver), "0")
        button = self.driver.find_element(By.ID, "restart")
        self.assertTrue(button.is_displayed(), "an ended program offers a new start")
        button.click()
        wait_for(self.driver, "the new start",
                 lambda d: window_open(d) and exit_code(d) is None)
        settle(self.driver)
        self.assertIsNone(exit_code(self.driver), "the new start ended at once")
        self.assertTrue(any(canvas_rgb(self.driver)), "the new start draws nothing")

    def test_a_bench_run_times_its_frames_without_showing_them(self):
        """?bench=URL (scripts/bench_web.sh) runs a script as fast as it goes: a time for every
        frame, nothing shown, none of a replay's or a lesson's controls."""
        self.serve_file("bench.script", "400 300 1 x40\n420 310 1 x40\n: 'q'\n")
        self.open("bezier_curve", seed=3, bench="/test/bench.script")
        self.assertEqual(wait_exit(self.driver), "0")
        self.assertEqual(self.driver.execute_script("return document.body.dataset.replay"),
                         "bench")
        self.assertGreaterEqual(
            self.driver.execute_script("return window.gfxBenchTimes.length"), 80)
        self.assertFalse(any(canvas_rgb(self.driver)), "a bench run showed its frames")
        for control in ("replay-controls", "video-controls", "copy-link", "lesson"):
            self.assertFalse(self.driver.find_element(By.ID, control).is_displayed(),
                             f"a bench run shows {control}")


if __name__ == "__main__":
    unittest.main(verbosity=2)
