#!/usr/bin/python3
"""The browser build's speed, beside the desktop's: every case of bench/frames_bench run in
headless Chromium as the desktop runs it headless (the page's bench mode: the same script, as
fast as it goes, nothing shown), each page's start, and what each page downloads.

    /usr/bin/python3 bench/browser_bench.py SITE_DIR CASES_DIR DESKTOP_TABLE PROGRAMS_TSV [RUNS]

CASES_DIR is what `frames_bench --export=DIR --frames=N` writes; DESKTOP_TABLE the frames table
of the same run of frames_bench (its --table file), whose figures stand beside the browser's;
PROGRAMS_TSV the web build's table of the programs (build/web/programs.tsv). Prints four
Markdown tables.

The pass programs' cases are also run six times slower with every flip shown, noting when the
page puts pixels on the canvas and when it yields to the browser (which paints them): how soon
after a key its pass shows its first drawn pixels, and how long the whole pass takes.

Every case and every start is timed twice: as the browser runs, and with its CPU slowed six
times by the DevTools protocol (Emulation.setCPUThrottlingRate, rate 6: the "low-end mobile" of
the browser's developer tools). Chromium slows the page's thread by suspending it: a throttled
millisecond is one of wall time on a machine whose CPU does a sixth of the work in it. The
factor really reached (a fixed JavaScript loop timed both ways) is printed with the tables.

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

TARGET_RATIO = 1.5
THROTTLE_RATE = 6
THROTTLED_FRAME_TARGET_MS = 1000 / 60
START_TARGET_MS = 1000
SIZE_TARGET = 2 * 1024 * 1024
MEMORY_BUDGET = 32 * 1024 * 1024
FIRST_PIXELS_TARGET_MS = 100
WHOLE_PASS_TARGET_MS = 300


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


def throttle(driver, rate):
    """Slows the page's CPU RATE times (1: not at all); it holds across the tab's navigations."""
    driver.execute_cdp_cmd("Emulation.setCPUThrottlingRate", {"rate": rate})


_SPIN = """
const t0 = performance.now();
let x = 0;
for (let i = 0; i < 20000000; ++i) x = (x * 31 + i) | 0;
return [performance.now() - t0, x];
"""


def measured_factor(driver):
    """How much slower a fixed JavaScript loop runs throttled than not (median of 3 each)."""
    driver.get("about:blank")
    times = {}
    for rate in (1, THROTTLE_RATE):
        throttle(driver, rate)
        times[rate] = statistics.median(driver.execute_script(_SPIN)[0] for _ in range(3))
    throttle(driver, 1)
    return times[THROTTLE_RATE] / times[1]


def run_case(driver, base, case_dir, name, shown=False):
    """Plays the case in the page's bench mode to its end; the number of its measured frames.
    SHOWN: every flip shown on the canvas and yielded to the browser, as a live page does."""
    program = read(os.path.join(case_dir, "program"))
    seed = read(os.path.join(case_dir, "seed"))
    answers = read(os.path.join(case_dir, "stdin"))
    url = (f"{base}/{program}.html?bench=/test/{name}/script" + (f"&seed={seed}" if seed else "") +
           ("&show=1" if shown else ""))
    driver.get(url)
    for answer in answers.splitlines():
        bt.type_console(driver, answer)
    code = bt.wait_exit(driver, timeout=600)
    if code != "0":
        raise AssertionError(f"{name} ended with exit code {code}")
    return int(read(os.path.join(case_dir, "measured")))


def time_case(driver, base, case_dir, name, shown=False):
    """(ms per frame, bytes of WebAssembly memory at the end) of one run of the case."""
    measured = run_case(driver, base, case_dir, name, shown)
    times = driver.execute_script("return window.gfxBenchTimes")
    half = measured // 2
    if len(times) <= half:
        raise AssertionError(f"{name}: only {len(times)} frames")
    memory = driver.execute_script("return Module.memoryBytes ? Module.memoryBytes() : null")
    return (times[-1] - times[-1 - half]) / half, memory


def warm(driver, base, case_dir, name):
    """One untimed run, so that the timed ones start with the page's optimised code. The bench
    mode never leaves the program's main routine, and V8 gives a WebAssembly function its
    optimised code only at its next call: a page's first run in a browser plays its whole frame
    loop in the baseline compiler's code, up to twice as slow. The later runs start with the
    optimised code the browser keeps, and a live page leaves main at every flip (ASYNCIFY)."""
    run_case(driver, base, case_dir, name)


def timed(driver, base, case_dir, name, runs, rate, shown=False):
    throttle(driver, rate)
    try:
        results = [time_case(driver, base, case_dir, name, shown) for _ in range(runs)]
    finally:
        throttle(driver, 1)
    return statistics.median(r[0] for r in results), max((r[1] or 0) for r in results)


def frames_table(driver, base, cases_dir, figures, runs, programs):
    rows = ["| program | state | desktop ms per frame | browser ms per frame | browser / desktop | "
            f"target {TARGET_RATIO:g}× | browser {THROTTLE_RATE}× slower, ms | target 16.7 ms | "
            "browser, every flip shown, ms | peak wasm memory, MB | budget 32 MB |",
            "|---|---|--:|--:|--:|---|--:|---|--:|--:|---|"]
    met = lambda ok: "met" if ok else "**not met**"
    # The frame targets are a frame loop's; a pass program's case times one pass, whose targets
    # are in the table of the passes.
    kinds = {p.name: p.loop for p in programs}
    for name in sorted(os.listdir(cases_dir)):
        case_dir = os.path.join(cases_dir, name)
        program = read(os.path.join(case_dir, "program"))
        state = read(os.path.join(case_dir, "state"))
        try:
            warm(driver, base, case_dir, name)
            ms, memory = timed(driver, base, case_dir, name, runs, 1)
            slow, _ = timed(driver, base, case_dir, name, runs, THROTTLE_RATE)
            shown, _ = timed(driver, base, case_dir, name, runs, 1, shown=True)
        except Exception as e:  # one case must not hide the others
            print(f"{name}: {str(e).strip().splitlines()[0] if str(e).strip() else type(e).__name__}", file=sys.stderr)
            rows.append(f"| `{program}` | {state} | | not run | | | | | | | |")
            continue
        desktop = figures.get((program, state))
        ratio = ms / desktop if desktop else None
        frame_loop = kinds.get(program) != "pass"
        a_pass = "a pass"
        rows.append(f"| `{program}` | {state} | {f'{desktop:.3f}' if desktop else ''} | {ms:.3f} | "
                    f"{f'{ratio:.2f}' if ratio else ''} | "
                    f"{(met(ratio <= TARGET_RATIO) if frame_loop else a_pass) if ratio else ''} | "
                    f"{slow:.3f} | "
                    f"{met(slow <= THROTTLED_FRAME_TARGET_MS) if frame_loop else a_pass} | "
                    f"{shown:.3f} | {memory / 2**20:.1f} | "
                    f"{met(memory <= MEMORY_BUDGET)} |")
    return "\n".join(rows)


def pass_latencies(driver, base, case_dir, name):
    """One run of a pass program's case, six times slower, every flip shown: per measured pass,
    (ms from its start to its first drawn pixels on the screen, ms of the whole pass). Pixels are
    on the screen once the page has put them on the canvas and yielded to the browser, which then
    paints; a pass that ends first shows them at its end, where the program waits for a key."""
    throttle(driver, THROTTLE_RATE)
    try:
        measured = run_case(driver, base, case_dir, name, shown=True)
    finally:
        throttle(driver, 1)
    starts, puts, yields = (driver.execute_script(f"return window.{v}") for v in
                            ("gfxBenchTimes", "gfxBenchPuts", "gfxBenchYields"))
    # A pass that draws the picture already shown (the same seed again) puts nothing: there is
    # nothing for it to show, and it is left out of the first pixels.
    passes = []
    for begin, end in list(zip(starts, starts[1:]))[-(measured // 2):]:
        put = next((t for t in puts if begin <= t < end), None)
        shown = None if put is None else next((t for t in yields if put <= t < end), end)
        passes.append((None if shown is None else shown - begin, end - begin))
    return passes


def pass_table(driver, base, cases_dir, programs):
    """The pass programs' cases (a key draws the whole figure onto the visible page), six times
    slower with every flip shown: how soon a key's pass shows its first pixels, and how long the
    whole pass takes."""
    rows = [f"| program | state | first drawn pixels, {THROTTLE_RATE}× slower, ms (median, "
            f"worst) | target {FIRST_PIXELS_TARGET_MS} ms | whole pass, {THROTTLE_RATE}× slower, "
            f"shown, ms | target {WHOLE_PASS_TARGET_MS} ms (100 000 pairs) |",
            "|---|---|--:|---|--:|---|"]
    kinds = {p.name: p.loop for p in programs}
    for name in sorted(os.listdir(cases_dir)):
        case_dir = os.path.join(cases_dir, name)
        program = read(os.path.join(case_dir, "program"))
        if kinds.get(program) != "pass":
            continue
        state = read(os.path.join(case_dir, "state"))
        try:
            passes = pass_latencies(driver, base, case_dir, name)
        except Exception as e:  # one case must not hide the others
            print(f"{name}: {str(e).strip().splitlines()[0] if str(e).strip() else type(e).__name__}", file=sys.stderr)
            rows.append(f"| `{program}` | {state} | not run | | | |")
            continue
        drawn = [p for p in passes if p[0] is not None] or passes
        first = [p[0] for p in drawn if p[0] is not None]
        whole = statistics.median(p[1] for p in drawn)
        big = "100 000" in state
        first_cells = (f"{statistics.median(first):.1f}, {max(first):.1f} | "
                       f"{'met' if max(first) <= FIRST_PIXELS_TARGET_MS else '**not met**'}"
                       if first else "(every pass drew the picture shown) | met")
        rows.append(f"| `{program}` | {state} | {first_cells} | "
                    f"{whole:.1f} | "
                    f"{('met' if whole <= WHOLE_PASS_TARGET_MS else '**not met**') if big else ''} |")
    return "\n".join(rows)


def first_frame_ms(driver, base, p):
    driver.execute_cdp_cmd("Network.clearBrowserCache", {})
    driver.get(f"{base}/{p.name}.html")
    # Such a program begins on its console: its first output there is its first frame.
    mark = "firstOutputMs" if p.console else "firstFrameMs"
    return float(bt.wait_for(driver, "the first frame", lambda d: d.execute_script(
        f"return document.getElementById('screen').dataset.{mark} ?? null"), timeout=60))


def start_table(driver, base, programs):
    """Each page loaded with an empty cache: the time from the start of the navigation to the
    program's first frame on the canvas (a program that asks on the console first: to its first
    output there, regression's menu), as the browser runs and six times slower."""
    rows = [f"| page | first frame after, ms | {THROTTLE_RATE}× slower, ms | target 1 000 ms |",
            "|---|--:|--:|---|"]
    # The site's service worker would answer from what an earlier page kept.
    driver.execute_cdp_cmd("Network.enable", {})
    driver.execute_cdp_cmd("Network.setBypassServiceWorker", {"bypass": True})
    for p in programs:
        ms = first_frame_ms(driver, base, p)
        throttle(driver, THROTTLE_RATE)
        try:
            slow = first_frame_ms(driver, base, p)
        finally:
            throttle(driver, 1)
        menu = " (its menu)" if p.console else ""
        rows.append(f"| `{p.name}.html` | {ms:.0f}{menu} | {slow:.0f}{menu} | "
                    f"{'met' if slow <= START_TARGET_MS else '**not met**'} |")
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
        print(f"CPU throttling at rate {THROTTLE_RATE}: a JavaScript loop ran "
              f"{measured_factor(driver):.1f} times slower\n", flush=True)
        print("### Frames in the browser, beside the desktop (ms per frame)\n")
        print(frames_table(driver, base, cases_dir, desktop_figures(table), runs, programs), "\n",
              flush=True)
        print(f"### Key-press passes, {THROTTLE_RATE} times slower, every flip shown\n")
        print(pass_table(driver, base, cases_dir, programs), "\n", flush=True)
        print("### Start of each page (localhost, empty cache)\n")
        print(start_table(driver, base, programs), "\n", flush=True)
        print("### What each page downloads (gzip -9)\n")
        print(size_table(site, programs))
    finally:
        driver.quit()
        server.shutdown()


if __name__ == "__main__":
    main()
