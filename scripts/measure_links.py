#!/usr/bin/python3
"""How long a lesson fits in a link: sessions recorded in the page (NAME.html?record) in Debian's
headless Chromium, each as a file and as the page's link (#rec=, deflate then base64url), with
the link's length beside the limits the page names (web/lesson.js: mail 1,024, Discord 2,000, the
link's limit 4,096 characters). Prints a Markdown table for docs/lessons.md. Takes as long as the sessions it records (about three
minutes); not run by ./test.

    /usr/bin/python3 scripts/measure_links.py [SITE_DIR]     (default build/web/site)

The sessions: three points placed; a drag that never rests (the pointer moves in every frame, the worst case of a
recording: one line per frame) for 10, 30 and 60 seconds; a minute of a lesson as a teacher gives
it (points placed, one dragged for a few seconds, pauses to talk, the marker swept); and a
minute of the mouse at rest.
"""

import math
import os
import re
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
import browser as bt  # noqa: E402  (the same server and browser as the browser tests)

from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402

FRAME = 1 / 60


def limits():
    """The page's own limits, read from web/lesson.js: (mail, chat, link)."""
    source = open(os.path.join(bt.ROOT, "web", "lesson.js"), encoding="utf-8").read()
    return tuple(int(re.search(rf"const {n} = (\d+);", source).group(1))
                 for n in ("MAIL_LINK", "CHAT_LINK", "LINK_LIMIT"))


def drag(driver, seconds, start=0.0):
    """The left button held and the pointer moving along a loop for SECONDS, in every frame."""
    t0 = time.monotonic()
    bt.pointer(driver, "mouseMoved", 400, 300)
    bt.pointer(driver, "mousePressed", 400, 300, 1, "left")
    while (t := time.monotonic() - t0) < seconds:
        a = start + t * 0.9
        bt.pointer(driver, "mouseMoved", int(400 + 250 * math.cos(a)),
                   int(300 + 180 * math.sin(2 * a)), 1)
        time.sleep(max(0.0, FRAME - (time.monotonic() - t0 - t)))
    bt.pointer(driver, "mouseReleased", 400, 300, 0, "left")


def rest(driver, seconds):
    time.sleep(seconds)


def three_points(driver):
    """cubic_bezier: three points placed with the space bar, then Esc, in about a second."""
    for x, y in ((150, 420), (300, 180), (480, 430)):
        bt.pointer(driver, "mouseMoved", x, y)
        time.sleep(0.1)
        bt.keys(driver, Keys.SPACE)
        time.sleep(0.1)
    bt.keys(driver, Keys.ESCAPE)
    bt.wait_exit(driver)


def lesson(driver):
    """A minute of cubic_bezier as a lesson: six points placed with pauses, one dragged for five
    seconds, the marker swept slowly, talk in between."""
    for i, (x, y) in enumerate(((120, 450), (250, 150), (400, 420), (520, 160), (640, 430),
                                (720, 200))):
        bt.pointer(driver, "mouseMoved", x, y)
        time.sleep(0.3)
        bt.keys(driver, Keys.SPACE)
        time.sleep(2.5)
    t0 = time.monotonic()
    bt.pointer(driver, "mousePressed", 400, 420, 1, "left")
    while (t := time.monotonic() - t0) < 5:
        bt.pointer(driver, "mouseMoved", int(400 + 60 * math.sin(t * 2)), int(420 - 40 * t), 1)
        time.sleep(FRAME)
    bt.pointer(driver, "mouseReleased", 400, 220, 0, "left")
    time.sleep(10)
    for x in range(0, 800, 8):  # the marker swept in ten seconds
        bt.pointer(driver, "mouseMoved", x, 560)
        time.sleep(0.1)
    time.sleep(60 - 6 * 2.8 - 5 - 10 - 10)


SESSIONS = [
    ("three points placed with the space bar, then Esc, 1 s", "cubic_bezier", three_points),
    ("a drag that never rests, 10 s", "bezier_curve", lambda d: drag(d, 10)),
    ("a drag that never rests, 30 s", "bezier_curve", lambda d: drag(d, 30)),
    ("a drag that never rests, 60 s", "bezier_curve", lambda d: drag(d, 60)),
    ("a lesson: points placed, one dragged 5 s, the marker swept, talk; 60 s", "cubic_bezier",
     lesson),
    ("the same lesson twice over, 120 s", "cubic_bezier", lambda d: (lesson(d), lesson(d))),
    ("the mouse at rest, 60 s", "bezier_curve", lambda d: rest(d, 60)),
]


def measure(driver, base, name, drive):
    driver.get(f"{base}/{name}.html?record")
    bt.wait_window(driver)
    drive(driver)
    if bt.exit_code(driver) is None:
        driver.find_element(By.ID, "record-stop").click()
    bt.wait_for(driver, "the recording", lambda d: d.execute_script(
        "return document.body.dataset.recording") == "done")
    text = bt.lesson_text(driver)
    driver.find_element(By.ID, "copy-link").click()
    length = int(bt.wait_for(driver, "the link", lambda d: d.execute_script(
        "return document.body.dataset.linkLength")))
    return len(text.encode()), length


def main():
    site = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                           os.path.join(bt.ROOT, "build", "web", "site"))
    work = tempfile.mkdtemp(prefix="measure_links.")
    server, base = bt.serve(site, work)
    driver = bt.browser(os.path.join(work, "profile"))
    try:
        mail, chat, limit = limits()
        print(f"| session | recording | link (characters) | mail ({mail:,}) | "
              f"Discord ({chat:,}) | the page's limit ({limit:,}) |")
        print("|---|--:|--:|---|---|---|")
        fits = lambda n, most: "fits" if n <= most else "too long"
        for what, name, drive in SESSIONS:
            size, length = measure(driver, base, name, drive)
            print(f"| {what} (`{name}`) | {size / 1024:.1f} KB | {length:,} | "
                  f"{fits(length, mail)} | {fits(length, chat)} | "
                  f"{'a link' if length <= limit else 'the file'} |", flush=True)
    finally:
        driver.quit()
        server.shutdown()


if __name__ == "__main__":
    main()
