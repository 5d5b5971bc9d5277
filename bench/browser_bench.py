#!/usr/bin/python3
"""The browser build's speed, beside the desktop's: every case of bench/frames_bench run in
headless Chromium as the desktop runs it headless (the page's bench mode: the same script, as
fast as it goes, nothing shown), each page's start, and what each page downloads.

    /usr/bin/python3 bench/browser_bench.py SITE_DIR CASES_DIR DESKTOP_TABLE PROGRAMS_TSV [RUNS]

CASES_DIR is what `frames_bench --export=DIR --frames=N` writes; DESKTOP_TABLE the frames table
of the same run of frames_bench (its --table file), whose figures stand beside the browser's;
PROGRAMS_TSV the web build's table of the programs (build/web/programs.tsv). Prints three
Markdown tables.

A case's time per frame: its script brings the program into the state, then N measured frames,
then the key that ends it. The page notes the time at every frame's start; the time per frame
is that of the last N/2 measured frames (the first half lets the browser's compiler settle),
the median of RUNS runs (default 3). Wall time: a page has one thread, and nothing else runs
in it while a bench script plays.
"""

import gzip
import os
import re
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "cmake"))
import browser as bt  # noqa: E402  (the same server and browser as the browser tests)
import programs as program_table  # noqa: E402

from selenium.webdriver.common.by import By  # noqa: E402

TARGET_RATIO = 2.0
START_TARGET_MS = 1000
SIZE_TARGET = 2 * 1024 * 1024


def desktop_figures(table):
    """(program, state) -> ms per frame from frames_bench's table."""
    figures = {}
    for line in open(table, encoding="utf-8"):
        m = re.match(r"\| `([a-z_]+)` \| (.*?) \| ([0-9.]+) \|", line)
        if m:
            figures[(m.group(1), m.group(2))] = float(m.group(3))
    return figures


def read(path):
    return open(path, encoding="utf-8").read().strip() if os.path.exists(path) else ""


def time_case(driver, base, case_dir, name):
    program = read(os.path.join(case_dir, "program"))
    seed = read(os.path.join(case_dir, "seed"))
    answers = read(os.path.join(case_dir, "stdin"))
    measured = int(read(os.path.join(case_dir, "measured")))
    url = f"{base}/{program}.html?bench=/test/{name}/script" + (f"&seed={seed}" if seed else "")
    driver.get(url)
    for answer in answers.splitlines():
        bt.type_console(driver, answer)
    code = bt.wait_exit(driver, timeout=600)
    if code != "0":
        raise AssertionError(f"{name} ended with exit code {code}")
    times = driver.execute_script("return window.gfxBenchTimes")
    half = measured // 2
    if len(times) <= half:
        raise AssertionError(f"{name}: only {len(times)} frames")
    return (times[-1] - times[-1 - half]) / half


def frames_table(driver, base, cases_dir, figures, runs):
    rows = ["| program | state | desktop ms per frame | browser ms per frame | browser / desktop | "
            f"target {TARGET_RATIO:g}× |", "|---|---|--:|--:|--:|---|"]
    for name in sorted(os.listdir(cases_dir)):
        case_dir = os.path.join(cases_dir, name)
        program = read(os.path.join(case_dir, "program"))
        state = read(os.path.join(case_dir, "state"))
        try:
            ms = statistics.median(time_case(driver, base, case_dir, name) for _ in range(runs))
        except Exception as e:  # one case must not hide the others
            print(f"{name}: {str(e).strip().splitlines()[0] if str(e).strip() else type(e).__name__}", file=sys.stderr)
            rows.append(f"| `{program}` | {state} | | not run | | |")
            continue
        desktop = figures.get((program, state))
        if desktop is None or desktop <= 0:
            rows.append(f"| `{program}` | {state} | | {ms:.3f} | | |")
            continue
        ratio = ms / desktop
        rows.append(f"| `{program}` | {state} | {desktop:.3f} | {ms:.3f} | {ratio:.2f} | "
                    f"{'met' if ratio <= TARGET_RATIO else '**not met**'} |")
    return "\n".join(rows)


def start_table(driver, base, programs):
    """Each page loaded with an empty cache: the time from the start of the navigation to the
    program's first frame on the canvas (a program that asks on the console first: to its first
    output there, regression's menu)."""
    rows = ["| page | first frame after, ms | target 1 000 ms |", "|---|--:|---|"]
    # The site's service worker would answer from what an earlier page kept.
    driver.execute_cdp_cmd("Network.enable", {})
    driver.execute_cdp_cmd("Network.setBypassServiceWorker", {"bypass": True})
    for p in programs:
        name = p.name
        driver.execute_cdp_cmd("Network.clearBrowserCache", {})
        driver.get(f"{base}/{name}.html")
        # Such a program begins on its console: its first output there is its first frame.
        mark = "firstOutputMs" if p.console else "firstFrameMs"
        ms = float(bt.wait_for(driver, "the first frame", lambda d: d.execute_script(
            f"return document.getElementById('screen').dataset.{mark} ?? null")))
        what = f"{ms:.0f}" + (" (its menu)" if p.console else "")
        rows.append(f"| `{name}.html` | {what} | {'met' if ms <= START_TARGET_MS else '**not met**'} |")
    return "\n".join(rows)


def gzipped(path):
    with open(path, "rb") as f:
        return len(gzip.compress(f.read(), compresslevel=9))


def size_table(site, programs):
    """What each page downloads, compressed as a web server would send it (gzip -9)."""
    rows = ["| page | program .wasm | program .js | fonts | page, scripts, style, icon | total | "
            "target 2 MB |", "|---|--:|--:|--:|--:|--:|---|"]
    kb = lambda n: f"{n / 1024:.0f} KB"
    for name in (p.name for p in programs):
        html = open(os.path.join(site, f"{name}.html"), encoding="utf-8").read()
        fonts = (gzipped(os.path.join(site, "fonts.data")) + gzipped(os.path.join(site, "fonts.js"))
                 if 'data-fonts="1"' in html else 0)
        wasm = gzipped(os.path.join(site, f"{name}.wasm"))
        js = gzipped(os.path.join(site, f"{name}.js"))
        scripts = re.findall(r'<script src="([^"]+)"', html)
        page = sum(gzipped(os.path.join(site, f)) for f in
                   (f"{name}.html", *scripts, "style.css", f"icons/{name}.png"))
        total = wasm + js + fonts + page
        rows.append(f"| `{name}.html` | {kb(wasm)} | {kb(js)} | {kb(fonts) if fonts else '-'} | "
                    f"{kb(page)} | {kb(total)} | {'met' if total <= SIZE_TARGET else '**not met**'} |")
    return "\n".join(rows)


def main():
    if len(sys.argv) not in (5, 6):
        raise SystemExit(__doc__)
    site, cases_dir, table, programs_tsv = (os.path.abspath(a) for a in sys.argv[1:5])
    runs = int(sys.argv[5]) if len(sys.argv) == 6 else 3
    programs = program_table.load(programs_tsv)
    work = tempfile.mkdtemp(prefix="browser_bench.")
    server, base = bt.serve(site, cases_dir)
    driver = bt.browser(os.path.join(work, "profile"))
    driver.set_script_timeout(600)
    try:
        print("### Frames in the browser, beside the desktop (ms per frame)\n")
        print(frames_table(driver, base, cases_dir, desktop_figures(table), runs), "\n", flush=True)
        print("### Start of each page (localhost, empty cache)\n")
        print(start_table(driver, base, programs), "\n", flush=True)
        print("### What each page downloads (gzip -9)\n")
        print(size_table(site, programs))
    finally:
        driver.quit()
        server.shutdown()


if __name__ == "__main__":
    main()
