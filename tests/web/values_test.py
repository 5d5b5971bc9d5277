#!/usr/bin/python3
"""The values beside the canvas: each page's panel ends a replay holding the very values the
desktop build writes to GFX_VALUES for the same script (the same rows in the same order, the same
numbers to the last bit); it follows a drag while it happens; Copy gives tab-separated rows; the
panel is a table a screen reader can read and the canvas has a name and a description."""

import os
import subprocess
import unittest

from selenium.webdriver.common.by import By

from browser import (PICTURES, BrowserTest, pointer, settle, type_console, wait_exit, wait_for,
                     wait_window)


def read_if_there(path, default=""):
    if not os.path.exists(path):
        return default
    with open(path, encoding="utf-8") as f:
        return f.read()


def words(line):
    """A line of the values file split as the trace's: quoted texts are one word, unquoted."""
    out, i = [], 0
    while i < len(line):
        if line[i] == " ":
            i += 1
        elif line[i] == '"':
            i += 1
            w = ""
            while i < len(line) and line[i] != '"':
                if line[i] == "\\" and i + 1 < len(line):
                    i += 1
                w += line[i]
                i += 1
            out.append(w)
            i += 1
        else:
            j = line.find(" ", i)
            j = len(line) if j < 0 else j
            out.append(line[i:j])
            i = j
    return out


def last_rows(values_text):
    """The rows as they stand after the file's last line, a hidden one left out:
    [(name, cells)]."""
    order, rows = [], {}
    for line in values_text.splitlines():
        w = words(line)
        if len(w) < 2 or w[0] == "frame":
            continue
        if w[1] not in order:
            order.append(w[1])
        rows[w[1]] = None if w[0] == "hide" else w[2:]
    return [(name, rows[name]) for name in order if rows[name] is not None]


def same_cells(got, want):
    """Numbers equal as numbers (each build writes the shortest form its library has), texts as
    texts."""
    if len(got) != len(want):
        return False
    for g, w in zip(got, want):
        try:
            if float(g) != float(w):
                return False
        except ValueError:
            if g != w:
                return False
    return True


def panel_tsv(driver):
    return driver.execute_script("return window.gfxValues.tsv()")


def panel_rows(driver):
    """The table as shown: [(name, value, note)]."""
    return driver.execute_script(
        "return [...document.querySelectorAll('#values tbody tr')]"
        ".map(tr => [...tr.cells].map(c => c.textContent))")


class Values(BrowserTest):

    def desktop_values(self, name, script, seed, answers):
        path = os.path.join(self.work, f"{name}.values")
        env = dict(os.environ, GFX_BACKEND="headless", GFX_SCRIPT=script, GFX_VALUES=path,
                   GFX_SEED=str(seed))
        run = subprocess.run([os.path.join(self.bin_dir, name)], input=answers.encode(), env=env,
                             capture_output=True, timeout=120)
        self.assertEqual(run.returncode, 0, run.stderr.decode()[-300:])
        return read_if_there(path)

    def test_each_page_ends_a_replay_with_the_desktops_values(self):
        """The README picture scripts: the panel's rows, copied, are the desktop's last values."""
        for p in self.programs:
            with self.subTest(p.name):
                script = os.path.join(PICTURES, f"{p.name}.script")
                seed = read_if_there(os.path.join(PICTURES, f"{p.name}.seed"), "1").strip()
                answers = read_if_there(os.path.join(PICTURES, f"{p.name}.stdin"))
                want = last_rows(self.desktop_values(p.name, script, seed, answers))
                self.assertTrue(want, f"{p.name} publishes nothing")
                with open(script, encoding="utf-8") as f:
                    self.serve_file(f"{p.name}.script", f.read())
                self.open(p.name, seed=seed, replay=f"/test/{p.name}.script")
                for answer in answers.splitlines():
                    type_console(self.driver, answer)
                self.assertEqual(wait_exit(self.driver, timeout=60), "0")
                settle(self.driver, 3)  # the table is drawn at the next paint
                got = [line.split("\t") for line in panel_tsv(self.driver).splitlines()]
                # The same rows; their order is the program's, which the file does not keep (a
                # row hidden before it was ever shown has its place already).
                self.assertEqual(sorted(g[0] for g in got), sorted(name for name, _ in want))
                for name, cells in want:
                    g = next((g for g in got if g[0] == name), [name])
                    self.assertTrue(same_cells(g[1:], cells), f"{name}: {g[1:]} != {cells}")
                shown = panel_rows(self.driver)
                self.assertEqual([s[0] for s in shown], [g[0] for g in got])

    def test_the_panel_follows_a_drag(self):
        self.open("bezier_eight")
        wait_window(self.driver)
        wait_for(self.driver, "the first values", lambda d: len(panel_rows(d)) == 8)
        self.assertEqual(panel_rows(self.driver)[0], ["P0", "(79.9, 59.9)", ""])
        pointer(self.driver, "mousePressed", 80, 60, 1, "left")
        # In steps that keep point 0 the nearest one, so that it is the one carried on.
        for x, y in ((100, 75), (140, 105), (180, 135), (200, 150)):
            pointer(self.driver, "mouseMoved", x, y, 1)
            wait_for(self.driver, f"P0 at {x}, {y}",
                     lambda d: panel_rows(d)[0] == ["P0", f"({x}.0, {y}.0)", "dragged"])
        marked = self.driver.find_elements(By.CSS_SELECTOR, "#values tbody tr.noted")
        self.assertEqual([tr.find_element(By.TAG_NAME, "th").text for tr in marked], ["P0"])
        pointer(self.driver, "mouseReleased", 200, 150, 0, "left")
        pointer(self.driver, "mouseMoved", 500, 400, 0)
        wait_for(self.driver, "the mark to go",
                 lambda d: panel_rows(d)[0] == ["P0", "(200.0, 150.0)", ""])
        self.assertEqual(panel_rows(self.driver)[1], ["P1", "(239.7, 59.9)", ""])

    def test_copy_puts_tab_separated_rows_on_the_clipboard(self):
        self.open("circle_fit", seed=3)
        wait_window(self.driver)
        self.driver.find_element(By.ID, "screen").send_keys(" ")  # the circle
        wait_for(self.driver, "the circle's values", lambda d: len(panel_rows(d)) == 3)
        # The clipboard itself needs a person's permission in a headless browser: what the page
        # hands it is caught instead.
        self.driver.execute_script(
            "window.copiedText = null;"
            "navigator.clipboard.writeText = (t) => { window.copiedText = t; "
            "return Promise.resolve(); };")
        self.driver.find_element(By.ID, "values-copy").click()
        copied = wait_for(self.driver, "the copy",
                          lambda d: d.execute_script("return window.copiedText"))
        lines = copied.splitlines()
        self.assertEqual([line.split("\t")[0] for line in lines], ["points", "centre", "radius"])
        points, centre, radius = (line.split("\t")[1:] for line in lines)
        self.assertEqual(len(centre), 2)
        shown = panel_rows(self.driver)
        self.assertEqual(shown[0][1], points[0])
        # The table rounds for reading; the copy keeps every digit.
        self.assertEqual(shown[1][1], "(%.1f, %.1f)" % (float(centre[0]), float(centre[1])))
        self.assertEqual(shown[2][1], "%.1f" % float(radius[0]))
        self.assertGreater(len(radius[0]), 6)
        wait_for(self.driver, "the copy confirmed",
                 lambda d: "Copied 3 rows" in d.find_element(By.ID, "values-copied").text)

    def test_the_panel_is_a_table_and_the_canvas_has_a_name_and_a_description(self):
        p = self.program("cubic_bezier")
        self.open(p.name)
        wait_window(self.driver)
        canvas = self.driver.find_element(By.ID, "screen")
        self.assertEqual(canvas.accessible_name, p.caption)
        self.assertEqual(canvas.aria_role, "application")
        described = canvas.get_attribute("aria-describedby").split()
        for ref in described:
            text = self.driver.find_element(By.ID, ref).text
            self.assertTrue(text.strip(), f"the canvas's description #{ref} is empty")
        self.assertIn("values-caption", described)
        table = self.driver.find_element(By.ID, "values")
        self.assertEqual(table.aria_role, "table")
        self.assertTrue(table.accessible_name, "the table has no name")
        scopes = self.driver.execute_script(
            "return [...document.querySelectorAll('#values thead th')].map(th => th.scope)")
        self.assertEqual(scopes, ["col", "col", "col"])
        wait_for(self.driver, "the first row", lambda d: len(panel_rows(d)) >= 1)
        header = self.driver.find_element(By.CSS_SELECTOR, "#values tbody tr th")
        self.assertEqual(header.get_attribute("scope"), "row")
        self.assertEqual(header.aria_role, "rowheader")


if __name__ == "__main__":
    unittest.main(verbosity=2)
