#!/usr/bin/python3
"""Input in the page as a person gives it: the keys that end each program (from the table's
ends), other keys that do not, a drag with the pointer (past the canvas's edge too), and
regression's console dialogue; the pictures that input leaves equal the desktop's for the
same input; the keys still the program's after a click on one of the page's buttons."""

import os
import unittest

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from browser import (BrowserTest, canvas_rgb, clear_downloads, console_text, exit_code, keys,
                     lesson_text, pointer, selenium_key, settle, type_console, wait_download,
                     wait_exit, wait_for, wait_window, window_open)

MENU = ("TIPURI DE REGRESIE MATEMATICA:\n"
        "1 - REGRESIE LINIARA : y=b0+b1*x\n"
        "2 - REGRESIE HIPERBOLICA : y=b0+b1/x\n"
        "3 - REGRESIE CU FUNCTIE PUTERE : y=b0*x^b1\n"
        "4 - REGRESIE EXPONENTIALA : y=b0*b1^X\n"
        "5 - REGRESIE PARABOLICA : y=b0+b1*X+b2*X^2\n")
PROMPT = "Cate perechi (experimentale) x,y ai:"


class Input(BrowserTest):

    def start(self, p, **query):
        """P's page with its window open and drawn (a console program answered first)."""
        self.open(p.name, **query)
        if p.console:
            wait_for(self.driver, "the console's first question", console_text)
            type_console(self.driver, "1")
            type_console(self.driver, "10")
        wait_window(self.driver)
        settle(self.driver)

    def end_key_cases(self):
        """(program, what "any" stands for, the keys): "any" is a letter, and where it is any key
        also Esc and a special key."""
        for p in self.programs:
            yield p, "a letter", [selenium_key(k, "q") for k in p.ends]
            if "any" in p.ends:
                yield p, "Esc", [selenium_key(k, Keys.ESCAPE) for k in p.ends]
            if p.ends == ("any",):  # F1 is two key bytes: for circle_fit a fit and a new pass
                yield p, "F1", [selenium_key(k, Keys.F1) for k in p.ends]

    def test_the_end_keys_end_each_program(self):
        for p, any_key, ends in self.end_key_cases():
            with self.subTest(p.name, ends=" ".join(p.ends), any=any_key):
                self.start(p)
                self.assertIsNone(exit_code(self.driver), "ended before any key")
                if "any" not in p.ends:
                    keys(self.driver, "a")
                    settle(self.driver)
                    self.assertIsNone(exit_code(self.driver), "ended on a key that is not its end")
                for k in ends[:-1]:
                    keys(self.driver, k)
                    settle(self.driver)
                    self.assertIsNone(exit_code(self.driver), "ended before its last end key")
                keys(self.driver, ends[-1])
                self.assertEqual(wait_exit(self.driver), "0")

    def test_lagrange_draws_a_new_set_on_another_key(self):
        # Without a fixed seed: the clock's seeds differ, a fixed one would draw the same set.
        self.start(self.program("lagrange_interpolation"))
        first = canvas_rgb(self.driver)
        keys(self.driver, "a")
        wait_for(self.driver, "a new set", lambda d: canvas_rgb(d) != first)
        self.assertIsNone(exit_code(self.driver))

    def drag(self, start, end):
        """Press at START, move to END with the button held, release there."""
        pointer(self.driver, "mouseMoved", *start)
        pointer(self.driver, "mousePressed", *start, 1, "left")
        settle(self.driver)
        pointer(self.driver, "mouseMoved", *end, 1)
        settle(self.driver)
        pointer(self.driver, "mouseReleased", *end, 0, "left")
        settle(self.driver)

    def test_a_drag_moves_the_nearest_point_as_on_the_desktop(self):
        self.start(self.program("bezier_curve"), seed=7)
        before = canvas_rgb(self.driver)
        self.drag((400, 300), (420, 310))
        self.assertNotEqual(canvas_rgb(self.driver), before, "the drag changed nothing")
        keys(self.driver, "x")
        self.assertEqual(wait_exit(self.driver), "0")
        script = self.serve_file("drag.script", "400 300 0\n400 300 1 x6\n420 310 1 x6\n"
                                                "420 310 0 x6\n420 310 0 : 'x'\n")
        want, _ = self.desktop("bezier_curve", script, seed=7)
        self.assertSamePicture(canvas_rgb(self.driver), want, "drag")

    def test_a_drag_past_the_left_edge_reads_as_on_the_desktop(self):
        # With the button held the pointer goes on reporting: x = -3 reads as 65 533, far right.
        self.start(self.program("bezier_eight"))
        self.drag((100, 300), (-3, 300))
        keys(self.driver, Keys.SPACE)
        self.assertEqual(wait_exit(self.driver), "0")
        script = self.serve_file("edge.script", "100 300 0\n100 300 1 x6\n-3 300 1 x6\n"
                                                "-3 300 0 x6\n-3 300 0 : ' '\n")
        want, _ = self.desktop("bezier_eight", script)
        self.assertSamePicture(canvas_rgb(self.driver), want, "drag-past-the-edge")

    def test_regression_console_dialogue_as_on_the_desktop(self):
        """regression's console and picture are the desktop's.

        The six menu lines and the prompt byte for byte, the answers as typed, the rest of an
        answer's line ignored; the pairs and the curve as the desktop draws them."""
        self.open("regression", seed=5)
        wait_for(self.driver, "the menu", lambda d: console_text(d) == MENU)
        self.assertFalse(window_open(self.driver), "the window opened before the answers")
        type_console(self.driver, "5")
        wait_for(self.driver, "the answer and the prompt, no newline after it",
                 lambda d: console_text(d) == MENU + "5\n" + PROMPT)
        type_console(self.driver, "60 and the rest of the line")
        wait_window(self.driver)
        settle(self.driver)
        script = self.serve_file("console.script", "0 0 0 : 27\n")
        want, stdout = self.desktop("regression", script, seed=5,
                                    stdin_text="5\n60 and the rest of the line\n")
        self.assertEqual(stdout, MENU + PROMPT, "the desktop's console output")
        self.assertSamePicture(canvas_rgb(self.driver), want, "console")
        keys(self.driver, Keys.ESCAPE)
        self.assertEqual(wait_exit(self.driver), "0")

    def test_regression_bad_answer_silences_the_console(self):
        """A reply that is no whole number: 0, no prompt, no pairs; other keys go on, Esc ends."""
        self.open("regression")
        wait_for(self.driver, "the menu", lambda d: console_text(d) == MENU)
        type_console(self.driver, "x")
        wait_window(self.driver)
        settle(self.driver)
        self.assertEqual(console_text(self.driver), MENU + "x\n", "a prompt after a bad answer")
        self.assertFalse(any(canvas_rgb(self.driver)), "pairs drawn after a bad answer")
        keys(self.driver, "a")
        settle(self.driver)
        self.assertIsNone(exit_code(self.driver), "another key ended it")
        keys(self.driver, Keys.ESCAPE)
        self.assertEqual(wait_exit(self.driver), "0")

    def test_keys_typed_in_the_console_stay_there(self):
        self.open("regression")
        wait_for(self.driver, "the menu", lambda d: console_text(d) == MENU)
        self.driver.find_element(By.ID, "console-input").send_keys(Keys.ESCAPE)
        type_console(self.driver, "1")
        type_console(self.driver, "10")
        wait_window(self.driver)
        settle(self.driver, 10)
        self.assertIsNone(exit_code(self.driver), "Esc typed in the console field ended it")
        keys(self.driver, Keys.ESCAPE)  # the canvas has the focus once the window is open
        self.assertEqual(wait_exit(self.driver), "0", "Esc on the canvas")

    def test_keys_reach_the_program_after_a_click_on_a_control(self):
        """A click on one of the page's buttons leaves the keyboard with the program: Space then
        adds cubic_bezier's point (the recording holds its byte) instead of pressing the button
        again, and Esc ends the program."""
        self.open("cubic_bezier", record="")
        wait_window(self.driver)
        pointer(self.driver, "mouseMoved", 300, 300)
        settle(self.driver)
        clear_downloads(self.driver)
        self.driver.find_element(By.ID, "save-picture").click()
        wait_download(self.driver, r"cubic_bezier-\d{8}-\d{4}\.png")
        keys(self.driver, Keys.SPACE)
        settle(self.driver)
        keys(self.driver, Keys.ESCAPE)
        self.assertEqual(wait_exit(self.driver), "0", "Esc after the click")
        wait_for(self.driver, "the recording", lambda d: d.execute_script(
            "return document.body.dataset.recording") == "done")
        queued = [line.split(" : ")[1] for line in lesson_text(self.driver).splitlines()
                  if " : " in line]
        self.assertEqual(queued, ["32", "27"], "the keys the program took")
        settle(self.driver)
        self.assertEqual(len(os.listdir(self.driver.downloads)), 1,
                         "Space pressed the button again")


if __name__ == "__main__":
    unittest.main(verbosity=2)
