#!/usr/bin/python3
"""The teacher's page with live tiles, measured: a real demos-hub serving the site, class.html in
headless Chromium, and STUDENTS simulated students (raw WebSockets) each sending a drag's lines
and a picture of their canvas every second, as a student's page does. The page's frames per
second are counted (requestAnimationFrame) over SECONDS, without and with Chromium's CPU
throttle (6x: a school's old computer). A benchmark: it prints figures, it asserts no timing.

    scripts/bench_class_page.py [STUDENTS] [SECONDS]       (after the debug and web builds)

DEMO_BIN_DIR (default build/release/bin, else build/debug/bin) holds demos-hub; DEMOS_WEB_SITE
the site (default build/web/site).
"""
import os
import shutil
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "web"))
sys.path.insert(0, os.path.join(ROOT, "tests", "hub"))
bins = [os.environ.get("DEMO_BIN_DIR", ""), os.path.join(ROOT, "build", "release", "bin"),
        os.path.join(ROOT, "build", "debug", "bin")]
os.environ["DEMO_BIN_DIR"] = next(b for b in bins if b and os.access(os.path.join(b, "demos-hub"), os.X_OK))

import websocket  # noqa: E402
from browser import chromium, wait_for  # noqa: E402
from hub_process import HEADER, Hub  # noqa: E402

STUDENTS = int(sys.argv[1]) if len(sys.argv) > 1 else 30
SECONDS = int(sys.argv[2]) if len(sys.argv) > 2 else 10
SITE = os.environ.get("DEMOS_WEB_SITE") or os.path.join(ROOT, "build", "web", "site")
PROGRAMS = ["bezier_curve", "cubic_bezier", "bspline_curve", "circle_fit", "regression"]

FPS = """
const done = arguments[arguments.length - 1];
const ms = arguments[0] * 1000;
let frames = 0;
const start = performance.now();
const step = (t) => { frames++; if (t - start < ms) requestAnimationFrame(step); else done(frames * 1000 / (t - start)); };
requestAnimationFrame(step);
"""


def student(port, code, i, stop):
    """A student's page, as the hub sees it: 60 frame lines a second in messages every 50 ms,
    a picture every second."""
    program = PROGRAMS[i % len(PROGRAMS)]
    picture = open(os.path.join(ROOT, "docs", "pictures", program + ".png"), "rb").read()
    ws = websocket.create_connection(f"ws://127.0.0.1:{port}/hub", timeout=10)
    ws.send(f'join {code} {program} "Student {i + 1}"')
    ws.recv()  # welcome
    ws.send("lines 1\n" + HEADER.format(program) + "\n")
    seq, frame, last_picture = 2, 0, 0.0
    while not stop.is_set():
        lines = []
        for _ in range(3):
            frame += 1
            lines.append("%d %d 1" % (100 + frame % 600, 100 + (frame * 7) % 400))
        ws.send(f"lines {seq}\n" + "".join(line + "\n" for line in lines))
        seq += len(lines)
        if time.monotonic() - last_picture >= 1.05:
            ws.send_binary(picture)
            last_picture = time.monotonic()
        time.sleep(0.05)
    ws.close()


def main():
    work = tempfile.mkdtemp(prefix="bench_class_page.")
    hub = Hub(os.path.join(work, "data"), "--site", SITE, "--per-address", "100000")
    stop = threading.Event()
    driver = chromium(os.path.join(work, "teacher"))
    try:
        driver.get(f"http://127.0.0.1:{hub.port}/class.html")
        driver.find_element("id", "start-class").click()
        code = wait_for(driver, "the code", lambda d: d.execute_script("return document.body.dataset.classCode ?? null"))
        threads = [threading.Thread(target=student, args=(hub.port, code, i, stop), daemon=True)
                   for i in range(STUDENTS)]
        for t in threads:
            t.start()
        wait_for(driver, "the tiles", lambda d: d.execute_script(
            "return document.querySelectorAll('.student[data-pictures]').length") == STUDENTS, 60)
        print(f"teacher's page, {STUDENTS} live tiles, {SECONDS} s each:")
        for rate in (1, 6):
            driver.execute_cdp_cmd("Emulation.setCPUThrottlingRate", {"rate": rate})
            fps = driver.execute_async_script(FPS, SECONDS)
            print(f"  CPU throttle {rate}x: {fps:.1f} frames a second")
    finally:
        stop.set()
        driver.quit()
        hub.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
