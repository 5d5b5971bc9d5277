#!/usr/bin/python3
"""The page on other screens: on a phone with touch and no keyboard, the on-screen keys each
program's end keys and legend name, which put into the queue what the physical keys do (the
on-screen Esc ends cubic_bezier with 0, Space adds a point); a page usable by finger with no
control over the canvas; full screen for a projector at the largest whole-number scale, the
pointer mapped as in a window and Esc still the program's."""

import unittest

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from browser import (BrowserTest, canvas_rgb, console_text, exit_code, keys, lesson_text,
                     pointer, settle, type_console, wait_exit, wait_for, wait_window)

PHONE = {"width": 390, "height": 844, "deviceScaleFactor": 3, "mobile": True}
# The table's end keys (X names) as the on-screen keys' accessible names.
END_KEY_NAMES = {"any": "Any key (sends Enter)", "Escape": "Esc"}


def rect(driver, element):
    return driver.execute_script(
        "const r = arguments[0].getBoundingClientRect();"
        "return [r.left, r.top, r.width, r.height]", element)


class Device(BrowserTest):

    def setUp(self):
        super().setUp()
        self.addCleanup(self.driver.execute_cdp_cmd, "Emulation.clearDeviceMetricsOverride", {})
        self.addCleanup(self.driver.execute_cdp_cmd, "Emulation.setTouchEmulationEnabled",
                        {"enabled": False})

    def phone(self):
        self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", PHONE)
        self.driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled",
                                    {"enabled": True, "maxTouchPoints": 5})

    def tap_at(self, x, y):
        for kind, points in (("touchStart", [{"x": x, "y": y}]), ("touchEnd", [])):
            self.driver.execute_cdp_cmd("Input.dispatchTouchEvent",
                                        {"type": kind, "touchPoints": points})

    def tap(self, element):
        left, top, width, height = rect(self.driver, element)
        self.tap_at(left + width / 2, top + height / 2)
        settle(self.driver, 3)

    def tap_page(self, px, py):
        """A finger on page pixel (px, py) of the canvas, wherever the page shows it."""
        left, top, width, height = rect(self.driver, self.driver.find_element(By.ID, "screen"))
        self.tap_at(left + (px + 0.5) * width / 800, top + (py + 0.5) * height / 600)
        settle(self.driver, 3)

    def key_button(self, name):
        return self.driver.find_element(By.CSS_SELECTOR,
                                        f"#touch-keys button[aria-label='{name}']")

    def test_each_program_ends_on_its_on_screen_end_keys(self):
        """On a phone: the row shows, with a button for each of the table's end keys, large
        enough for a finger; tapping them in order ends the program with 0, not before."""
        self.phone()
        for p in self.programs:
            with self.subTest(p.name, ends=" ".join(p.ends)):
                self.open(p.name)
                if p.console:
                    wait_for(self.driver, "the console's first question", console_text)
                    type_console(self.driver, "1")
                    type_console(self.driver, "10")
                wait_window(self.driver)
                row = self.driver.find_element(By.ID, "touch-keys")
                self.assertTrue(row.is_displayed(), "no on-screen keys on a phone")
                for button in row.find_elements(By.TAG_NAME, "button"):
                    self.assertTrue(button.get_attribute("aria-label"), "a key without a name")
                    self.assertGreaterEqual(rect(self.driver, button)[3], 44, "a key too small")
                buttons = [self.key_button(END_KEY_NAMES[k]) for k in p.ends]
                for button in buttons[:-1]:
                    self.tap(button)
                    settle(self.driver, 6)
                    self.assertIsNone(exit_code(self.driver), "ended before its last end key")
                self.tap(buttons[-1])
                self.assertEqual(wait_exit(self.driver), "0")

    def test_on_screen_keys_put_the_bytes_of_the_physical_keys(self):
        """cubic_bezier on a phone: Space adds a point where the finger was, Alt+D too, Esc ends
        it with 0. The recording holds the bytes the physical keys give (32; 0 and D's scan code
        32; 27) and replays on the desktop to the page's picture."""
        self.phone()
        self.open("cubic_bezier", record="")
        wait_window(self.driver)
        settle(self.driver)
        near = lambda rgb, x, y: [rgb[(row * 800 + col) * 3:(row * 800 + col) * 3 + 3]
                                  for row in range(y - 3, y + 4) for col in range(x - 12, x + 3)]
        for x, y, key in ((300, 300, "Space"), (550, 180, "Alt+D")):
            self.tap_page(x, y)
            before = near(canvas_rgb(self.driver), x, y)
            self.tap(self.key_button(key))
            settle(self.driver, 6)
            self.assertNotEqual(near(canvas_rgb(self.driver), x, y), before,
                                f"the on-screen {key} added no point at ({x}, {y})")
        self.tap(self.key_button("Esc"))
        self.assertEqual(wait_exit(self.driver), "0", "the on-screen Esc")
        wait_for(self.driver, "the recording", lambda d: d.execute_script(
            "return document.body.dataset.recording") == "done")
        text = lesson_text(self.driver)
        queued = [line.split(" : ")[1] for line in text.splitlines() if " : " in line]
        self.assertEqual(queued, ["32", "0 32", "27"])
        want, _ = self.desktop("cubic_bezier", self.work_file("touch.rec", text))
        self.assertSamePicture(canvas_rgb(self.driver), want, "on-screen-keys")

    def test_a_phone_page_keeps_its_controls_off_the_canvas(self):
        """On a phone every control is outside the canvas and large enough for a finger, and the
        canvas fits the screen's width. Answers typed in the console (the phone's own keyboard)
        keep the on-screen keys; a key pressed on the canvas, a keyboard's, hides them."""
        self.phone()
        self.open("regression")
        wait_for(self.driver, "the console's first question", console_text)
        canvas = rect(self.driver, self.driver.find_element(By.ID, "screen"))
        self.assertLessEqual(canvas[0] + canvas[2], PHONE["width"])
        controls = [c for c in self.driver.find_elements(By.CSS_SELECTOR, "button, select, input")
                    if c.is_displayed()]
        self.assertGreater(len(controls), 3)
        for c in controls:
            left, top, width, height = rect(self.driver, c)
            label = c.get_attribute("id") or c.get_attribute("aria-label")
            overlaps = (left < canvas[0] + canvas[2] and canvas[0] < left + width and
                        top < canvas[1] + canvas[3] and canvas[1] < top + height)
            self.assertFalse(overlaps, f"{label} lies over the canvas")
            if c.tag_name != "input":
                self.assertGreaterEqual(height, 44, f"{label} is too small for a finger")
        type_console(self.driver, "1")
        type_console(self.driver, "10")
        wait_window(self.driver)
        row = self.driver.find_element(By.ID, "touch-keys")
        self.assertTrue(row.is_displayed(), "typing in the console hid the on-screen keys")
        keys(self.driver, "a")  # the canvas has the focus: a keyboard's key
        wait_for(self.driver, "the on-screen keys hidden", lambda d: not row.is_displayed())

    def test_without_touch_there_are_no_on_screen_keys(self):
        self.open("cubic_bezier")
        wait_window(self.driver)
        self.assertFalse(self.driver.find_element(By.ID, "touch-keys").is_displayed())

    def full_screen(self, width, height, ratio):
        self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                    {"width": width, "height": height,
                                     "deviceScaleFactor": ratio, "mobile": False})

    def test_full_screen_scales_by_whole_numbers_and_keeps_the_pointer(self):
        """The canvas at the largest whole-number scale in device pixels, else the largest that
        keeps its shape, centred; a drag there lands where it does in a window."""
        cases = [((1700, 1300, 1), (50, 50, 1600, 1200)),   # 2x
                 ((1000, 700, 1), (100, 50, 800, 600)),     # 1x: 1.16 is no whole number
                 ((900, 700, 2), (50, 50, 800, 600)),       # 2x in device pixels
                 ((640, 400, 1), (53.5, 0, 533, 400))]      # too small: the shape kept
        for screen, want in cases:
            with self.subTest(screen=screen):
                self.full_screen(*screen)
                self.open("bezier_curve", seed=7)
                wait_window(self.driver)
                self.driver.find_element(By.ID, "fullscreen").click()
                wait_for(self.driver, "full screen", lambda d: d.execute_script(
                    "return document.body.dataset.fullscreen === '1'"))
                got = rect(self.driver, self.driver.find_element(By.ID, "screen"))
                self.assertEqual([round(v, 1) for v in got], list(want))
        # A drag at 2x, as input_test drags in a window.
        self.full_screen(1700, 1300, 1)
        self.open("bezier_curve", seed=7)
        wait_window(self.driver)
        self.driver.find_element(By.ID, "fullscreen").click()
        wait_for(self.driver, "full screen", lambda d: d.execute_script(
            "return document.body.dataset.fullscreen === '1'"))
        pointer(self.driver, "mouseMoved", 400, 300)
        pointer(self.driver, "mousePressed", 400, 300, 1, "left")
        settle(self.driver)
        pointer(self.driver, "mouseMoved", 420, 310, 1)
        settle(self.driver)
        pointer(self.driver, "mouseReleased", 420, 310, 0, "left")
        settle(self.driver)
        keys(self.driver, "x")
        self.assertEqual(wait_exit(self.driver), "0")
        script = self.serve_file("drag.script", "400 300 0\n400 300 1 x6\n420 310 1 x6\n"
                                                "420 310 0 x6\n420 310 0 : 'x'\n")
        want, _ = self.desktop("bezier_curve", script, seed=7)
        self.assertSamePicture(canvas_rgb(self.driver), want, "full-screen-drag")

    def test_esc_reaches_the_program_in_full_screen(self):
        """cubic_bezier ends on Esc in full screen; the page says how to leave full screen."""
        self.full_screen(1700, 1300, 1)
        self.open("cubic_bezier")
        wait_window(self.driver)
        self.driver.find_element(By.ID, "fullscreen").click()
        wait_for(self.driver, "full screen", lambda d: d.execute_script(
            "return document.body.dataset.fullscreen === '1'"))
        hint = self.driver.find_element(By.ID, "fullscreen-hint").text
        self.assertIn("Esc", hint)
        keys(self.driver, Keys.ESCAPE)
        self.assertEqual(wait_exit(self.driver), "0")


if __name__ == "__main__":
    unittest.main(verbosity=2)
