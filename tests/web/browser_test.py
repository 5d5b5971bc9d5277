#!/usr/bin/python3
"""The web build in a real browser (Debian's headless Chromium, driven by selenium): every page
loads and draws; for a fixed seed and the same input each program's canvas equals the desktop
build's headless picture pixel for pixel; a drag moves a point; the end keys end; regression's
console dialogue, a bad answer included; an ended program offers a new start.

    /usr/bin/python3 tests/web/browser_test.py SITE_DIR DESKTOP_BIN_DIR

Debian's python (/usr/bin/python3) is the one that sees python3-selenium. Prints one line per
check and ends with exit code 1 when any failed.
"""

import base64
import functools
import http.server
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import traceback
import urllib.request

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
PICTURES = os.path.join(ROOT, "docs", "pictures")
PROGRAMS = ["bezier_curve", "cubic_bezier", "bezier_path", "bezier_eight", "bspline_curve",
            "bspline", "circle_three_points", "circle_fit", "lagrange_interpolation", "regression"]
CAPTIONS = {
    "bezier_curve": "CURBA BEZIER", "cubic_bezier": "CURBELE BEZIER CUBICE",
    "bezier_path": "DRUM BEZIER", "bezier_eight": "CURBA BEZIER", "bspline_curve": "CURBA B-SPLINE",
    "bspline": "BSPLINE", "circle_three_points": "CERC PRIN 3 PUNCTE",
    "circle_fit": "APROXIMARE CERC PRIN N PUNCTE",
    "lagrange_interpolation": "INTERPOLARE POLINOMIALA LAGRANGE",
    "regression": "REGRESII MATEMATICE",
}
MENU = ("TIPURI DE REGRESIE MATEMATICA:\n"
        "1 - REGRESIE LINIARA : y=b0+b1*x\n"
        "2 - REGRESIE HIPERBOLICA : y=b0+b1/x\n"
        "3 - REGRESIE CU FUNCTIE PUTERE : y=b0*x^b1\n"
        "4 - REGRESIE EXPONENTIALA : y=b0*b1^X\n"
        "5 - REGRESIE PARABOLICA : y=b0+b1*X+b2*X^2\n")
PROMPT = "Cate perechi (experimentale) x,y ai:"

failures = []


def check(name, ok, detail=""):
    print(f"{'PASS' if ok else 'FAIL'} {name}{': ' + str(detail) if detail else ''}", flush=True)
    if not ok:
        failures.append(name)


# --- the site, served as a static host would, and the test's own files beside it -----------

class Handler(http.server.SimpleHTTPRequestHandler):
    extra = None  # /test/... is served from this folder

    def translate_path(self, path):
        if path.startswith("/test/"):
            return os.path.join(self.extra, path[len("/test/"):].split("?")[0])
        return super().translate_path(path)

    def log_message(self, *args):
        pass


class Server(http.server.ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        # The browser drops connections it no longer needs (a page left mid-download).
        if not isinstance(sys.exc_info()[1], (ConnectionResetError, BrokenPipeError)):
            super().handle_error(request, client_address)


def serve(site, extra):
    Handler.extra = extra
    server = Server(("127.0.0.1", 0), functools.partial(Handler, directory=site))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, f"http://127.0.0.1:{server.server_address[1]}"


def browser(profile):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/lib/chromium/chromium"  # the binary, not the shell wrapper
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    for flag in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-quic",
                 "--no-first-run", "--no-default-browser-check",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--disable-dev-shm-usage", "--window-size=1300,950",
                 f"--user-data-dir={profile}"):
        options.add_argument(flag)
    os.makedirs(profile, exist_ok=True)
    service = Service("/usr/bin/chromedriver", log_path=os.path.join(profile, "chromedriver.log"))
    return webdriver.Chrome(service=service, options=options)


# --- the page --------------------------------------------------------------------------------

def exit_code(driver):
    return driver.execute_script("return document.getElementById('screen').dataset.exitCode ?? null")


def wait_for(driver, what, condition, timeout=20):
    try:
        return WebDriverWait(driver, timeout, poll_frequency=0.02).until(lambda d: condition(d))
    except Exception:
        raise AssertionError(f"timed out waiting for {what}")


def wait_exit(driver, timeout=30):
    return wait_for(driver, "the program's end", lambda d: exit_code(d), timeout)


def window_open(driver):
    return driver.execute_script("return document.body.dataset.windowOpen === '1'")


CANVAS = """
const c = document.getElementById('screen');
const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
let s = '';
for (let i = 0; i < d.length; i += 0x8000) s += String.fromCharCode.apply(null, d.subarray(i, i + 0x8000));
return btoa(s);
"""


def canvas_rgb(driver):
    rgba = base64.b64decode(driver.execute_script(CANVAS))
    return bytes(b for i, b in enumerate(rgba) if i % 4 != 3)


def console_text(driver):
    return driver.execute_script("return document.getElementById('console').textContent")


def type_console(driver, line):
    field = driver.find_element(By.ID, "console-input")
    field.send_keys(line)
    field.send_keys(Keys.RETURN)


def pointer(driver, kind, px, py, buttons=0, button="none"):
    """A mouse event at page pixel (px, py) through the DevTools protocol, which keeps pointer
    capture across calls (a drag past the canvas's edge goes on reporting)."""
    left, top, width, height = driver.execute_script(
        "const r = document.getElementById('screen').getBoundingClientRect();"
        "return [r.left, r.top, r.width, r.height]")
    if kind == "mouseMoved" and buttons & 1:
        button = "left"  # a drag: the button held names itself, or capture is not kept
    event = {"type": kind, "x": left + (px + 0.5) * width / 800,
             "y": top + (py + 0.5) * height / 600, "buttons": buttons, "button": button}
    if kind != "mouseMoved":
        event["clickCount"] = 1
    driver.execute_cdp_cmd("Input.dispatchMouseEvent", event)


def keys(driver, *ks):
    chain = ActionChains(driver)
    for k in ks:
        chain.send_keys(k)
    chain.perform()


def settle(driver, frames=6):
    """Lets the page run a few display frames."""
    driver.execute_async_script(
        "const done = arguments[arguments.length - 1]; let n = arguments[0];"
        "const step = () => (--n > 0 ? requestAnimationFrame(step) : done());"
        "requestAnimationFrame(step);", frames)


# --- the desktop build's pictures --------------------------------------------------------------

def desktop_picture(bin_dir, program, script, seed, stdin_text, work):
    out = tempfile.mkdtemp(dir=work)
    env = dict(os.environ, GFX_BACKEND="headless", GFX_SCRIPT=script, GFX_PNG_DIR=out,
               GFX_PNG_FRAMES="end")
    if seed is not None:
        env["GFX_SEED"] = str(seed)
    run = subprocess.run([os.path.join(bin_dir, program)], input=stdin_text.encode(), env=env,
                         capture_output=True, timeout=120)
    png = os.path.join(out, "end.png")
    if not os.path.exists(png):
        raise AssertionError(f"the desktop build drew no picture (exit {run.returncode}): "
                             f"{run.stderr.decode()[-300:]}")
    rgb = subprocess.run(["convert", png, "-depth", "8", "rgb:-"], check=True,
                         capture_output=True).stdout
    return rgb, run.stdout.decode("latin-1")


def differing_pixels(a, b):
    return sum(1 for i in range(0, min(len(a), len(b)), 3) if a[i:i + 3] != b[i:i + 3])


def save_ppm(path, rgb):
    with open(path, "wb") as f:
        f.write(b"P6 800 600 255\n" + rgb)


def check_same_picture(name, got, want, work, label):
    """Pixel for pixel; pictures that differ are kept in the work folder to look at."""
    diff = differing_pixels(got, want)
    if diff:
        save_ppm(os.path.join(work, f"{label}-browser.ppm"), got)
        save_ppm(os.path.join(work, f"{label}-desktop.ppm"), want)
    check(name, diff == 0, f"{diff} pixels differ" if diff else "")


# --- the checks --------------------------------------------------------------------------------

def every_page_loads_and_draws(driver, base):
    """Each page: its caption as title and heading, the legend of its inputs, a program that
    opens its window and draws (regression after its two answers)."""
    for name in PROGRAMS:
        driver.get(f"{base}/{name}.html?seed=11")
        title = driver.title
        heading = driver.find_element(By.TAG_NAME, "h1").text
        rows = len(driver.find_elements(By.CSS_SELECTOR, ".legend tbody tr"))
        check(f"{name}: title and heading are the caption",
              title == CAPTIONS[name] and heading == CAPTIONS[name], f"{title!r} {heading!r}")
        check(f"{name}: the legend of its inputs", rows >= 2, f"{rows} rows")
        if name == "regression":
            wait_for(driver, "the menu", lambda d: PROMPT not in console_text(d) and
                     console_text(d).startswith(MENU))
            type_console(driver, "1")
            type_console(driver, "30")
        if name == "bezier_path":
            # The editor draws only while a button is held: one click adds a point.
            wait_for(driver, "the window", window_open)
            pointer(driver, "mousePressed", 300, 200, 1, "left")
            settle(driver)
            pointer(driver, "mouseReleased", 300, 200, 0, "left")
        wait_for(driver, "the window", window_open)
        drawn = wait_for(driver, "a drawing on the canvas",
                         lambda d: any(canvas_rgb(d)) or None, timeout=10)
        check(f"{name}: the page loads and draws", bool(drawn))


def replays_equal_the_desktop(driver, base, bin_dir, work, test_dir):
    """The README's picture scripts, replayed in the page with the same seed, end on the very
    picture the desktop build draws headless from the same script."""
    for name in PROGRAMS:
        script = os.path.join(PICTURES, f"{name}.script")
        shutil.copyfile(script, os.path.join(test_dir, f"{name}.script"))
        seed_file = os.path.join(PICTURES, f"{name}.seed")
        seed = open(seed_file).read().strip() if os.path.exists(seed_file) else "1"
        stdin_file = os.path.join(PICTURES, f"{name}.stdin")
        stdin_text = open(stdin_file).read() if os.path.exists(stdin_file) else ""
        want, _ = desktop_picture(bin_dir, name, script, seed, stdin_text, work)
        driver.get(f"{base}/{name}.html?seed={seed}&replay=/test/{name}.script")
        for answer in stdin_text.splitlines():
            type_console(driver, answer)
        code = wait_exit(driver, timeout=60)
        check(f"{name}: the replay ends like the desktop run (exit code 0)", code == "0", code)
        check_same_picture(f"{name}: canvas equals the desktop picture pixel for pixel",
                           canvas_rgb(driver), want, work, name)


def extended_precision_agrees(driver, base, bin_dir, work, test_dir):
    """lagrange_interpolation and regression compute some intermediate results in long double:
    80 bits on the desktop, 128 bits (in software) in WebAssembly. The rounded pictures must
    still agree: Lagrange polynomials from several seeds, each regression model over enough
    pairs that its sums leave the range doubles hold exactly (x^4 summed over 30 000 pairs)."""
    script = os.path.join(test_dir, "one_pass.script")
    with open(script, "w") as f:
        f.write("0 0 0 : 27\n")
    cases = [("lagrange_interpolation", seed, "") for seed in (2, 3, 5, 8, 13, 21, 34, 55)]
    cases += [("regression", seed, f"{model}\n30000\n") for model in (1, 2, 3, 4, 5)
              for seed in (4, 9)]
    for name, seed, answers in cases:
        want, _ = desktop_picture(bin_dir, name, script, seed, answers, work)
        driver.get(f"{base}/{name}.html?seed={seed}&replay=/test/one_pass.script")
        for answer in answers.splitlines():
            type_console(driver, answer)
        wait_exit(driver, timeout=60)
        label = f"{name}-{seed}-{answers.splitlines()[0] if answers else 'pass'}"
        check_same_picture(f"{name}, seed {seed}" + (f", model {answers[0]}" if answers else "") +
                           ": the same picture as on the desktop", canvas_rgb(driver), want, work,
                           label)


def a_drag_moves_a_point(driver, base, bin_dir, work, test_dir):
    """A real drag with the pointer: the nearest point follows it, the curve with it, exactly
    as the desktop build draws the same drag; a drag past the canvas's edge keeps reporting."""
    driver.get(f"{base}/bezier_curve.html?seed=7")
    wait_for(driver, "the window", window_open)
    settle(driver)
    before = canvas_rgb(driver)
    pointer(driver, "mouseMoved", 400, 300)
    pointer(driver, "mousePressed", 400, 300, 1, "left")
    settle(driver)
    pointer(driver, "mouseMoved", 420, 310, 1)
    settle(driver)
    pointer(driver, "mouseReleased", 420, 310, 0, "left")
    settle(driver)
    after = canvas_rgb(driver)
    check("bezier_curve: a drag changes the picture", after != before)
    keys(driver, "x")
    check("bezier_curve: any key ends it", wait_exit(driver) == "0", exit_code(driver))
    script = os.path.join(test_dir, "drag.script")
    with open(script, "w") as f:
        f.write("400 300 0\n400 300 1 x6\n420 310 1 x6\n420 310 0 x6\n420 310 0 : 'x'\n")
    want, _ = desktop_picture(bin_dir, "bezier_curve", script, 7, "", work)
    check_same_picture("bezier_curve: the dragged picture equals the desktop's for the same drag",
                       canvas_rgb(driver), want, work, "drag")

    # Past the left edge with the button held: the point follows to 65 535 - 2, far right.
    driver.get(f"{base}/bezier_eight.html")
    wait_for(driver, "the window", window_open)
    settle(driver)
    pointer(driver, "mouseMoved", 100, 300)
    pointer(driver, "mousePressed", 100, 300, 1, "left")
    settle(driver)
    pointer(driver, "mouseMoved", -3, 300, 1)
    settle(driver)
    pointer(driver, "mouseReleased", -3, 300, 0, "left")
    settle(driver)
    keys(driver, Keys.SPACE)
    wait_exit(driver)
    script = os.path.join(test_dir, "edge.script")
    with open(script, "w") as f:
        f.write("100 300 0\n100 300 1 x6\n-3 300 1 x6\n-3 300 0 x6\n-3 300 0 : ' '\n")
    want, _ = desktop_picture(bin_dir, "bezier_eight", script, None, "", work)
    check_same_picture("bezier_eight: a drag past the left edge reads as on the desktop (65 533)",
                       canvas_rgb(driver), want, work, "edge")


def end_keys_end(driver, base):
    cases = [("cubic_bezier", [Keys.ESCAPE]), ("bspline", ["q"]), ("circle_three_points", [Keys.F1]),
             ("circle_fit", [Keys.ESCAPE, Keys.ESCAPE]), ("lagrange_interpolation", [Keys.ESCAPE])]
    for name, ks in cases:
        driver.get(f"{base}/{name}.html")
        wait_for(driver, "the window", window_open)
        settle(driver)
        check(f"{name}: still running before its end key", exit_code(driver) is None)
        keys(driver, *ks)
        check(f"{name}: its end key ends it with exit code 0", wait_exit(driver) == "0",
              exit_code(driver))
    # Esc is not any key: lagrange draws a new set on 'a' and goes on (with the clock's seeds:
    # a fixed one would draw the same set again).
    driver.get(f"{base}/lagrange_interpolation.html")
    wait_for(driver, "the window", window_open)
    settle(driver)
    first = canvas_rgb(driver)
    keys(driver, "a")
    wait_for(driver, "a new set", lambda d: canvas_rgb(d) != first)
    check("lagrange_interpolation: another key draws a new set and goes on", exit_code(driver) is None)


def console_dialogue(driver, base, bin_dir, work, test_dir):
    """The six menu lines and the prompt byte for byte, the answers as typed; keys typed in the
    console field stay there; a bad answer silences the console and leaves no pairs."""
    driver.get(f"{base}/regression.html?seed=5")
    wait_for(driver, "the menu", lambda d: console_text(d) == MENU)
    check("regression: the menu, byte for byte", console_text(driver) == MENU)
    check("regression: the window waits for the answers", not window_open(driver))
    type_console(driver, "5")
    wait_for(driver, "the prompt", lambda d: console_text(d) == MENU + "5\n" + PROMPT)
    check("regression: the answer as typed, then the prompt without a newline",
          console_text(driver) == MENU + "5\n" + PROMPT)
    type_console(driver, "60 and the rest of the line")
    wait_for(driver, "the window", window_open)
    settle(driver)
    script = os.path.join(test_dir, "console.script")
    with open(script, "w") as f:
        f.write("0 0 0 : 27\n")
    want, stdout = desktop_picture(bin_dir, "regression", script, 5,
                                   "5\n60 and the rest of the line\n", work)
    check("regression: the console's output is the desktop's", stdout == MENU + PROMPT,
          repr(stdout[-60:]))
    check_same_picture("regression: the pairs and the parabola as on the desktop",
                       canvas_rgb(driver), want, work, "console")
    keys(driver, Keys.ESCAPE)
    check("regression: Esc on the canvas ends it", wait_exit(driver) == "0", exit_code(driver))

    # A reply that is no whole number: 0, the error state, no prompt, no pairs.
    driver.get(f"{base}/regression.html")
    wait_for(driver, "the menu", lambda d: console_text(d) == MENU)
    type_console(driver, "x")
    wait_for(driver, "the window", window_open)
    settle(driver)
    check("regression: after a bad answer the prompt is not shown", console_text(driver) == MENU + "x\n",
          repr(console_text(driver)[-40:]))
    check("regression: after a bad answer the window stays empty", not any(canvas_rgb(driver)))
    keys(driver, "a")
    settle(driver)
    check("regression: another key leaves it running", exit_code(driver) is None)
    keys(driver, Keys.ESCAPE)
    check("regression: Esc ends it", wait_exit(driver) == "0", exit_code(driver))


def keys_in_the_console_stay_there(driver, base):
    driver.get(f"{base}/regression.html")
    wait_for(driver, "the menu", lambda d: console_text(d) == MENU)
    field = driver.find_element(By.ID, "console-input")
    field.send_keys(Keys.ESCAPE)  # typed into the field: no key for the program
    type_console(driver, "1")
    type_console(driver, "10")
    wait_for(driver, "the window", window_open)
    settle(driver, 10)
    check("regression: Esc typed in the console field does not end it", exit_code(driver) is None)
    keys(driver, Keys.ESCAPE)  # the canvas has the focus once the window is open
    check("regression: Esc on the canvas does", wait_exit(driver) == "0", exit_code(driver))


def an_ended_program_starts_again(driver, base):
    driver.get(f"{base}/bspline_curve.html")
    wait_for(driver, "the window", window_open)
    keys(driver, "z")
    wait_exit(driver)
    button = driver.find_element(By.ID, "restart")
    check("an ended program offers a new start", button.is_displayed())
    button.click()
    wait_for(driver, "the new start", lambda d: window_open(d) and exit_code(d) is None)
    settle(driver)
    check("the new start runs the program again", exit_code(driver) is None and any(canvas_rgb(driver)))


def status_text(driver):
    return driver.find_element(By.ID, "status").text


def replay_frames(driver):
    text = driver.find_element(By.ID, "replay-position").text
    return int(text.rsplit(" ", 1)[-1]) if text else 0


def record_in_a_window(bin_dir, work, rec):
    """cubic_bezier in a real window under a private Xvfb, driven by xdotool, recorded with
    GFX_RECORD: points placed with the space bar, one dragged, the marker swept, Esc."""
    display_file = os.path.join(work, "display")
    with open(display_file, "w") as fd:
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(fd.fileno()), "-screen", "0",
                                 "1024x768x24", "-nolisten", "tcp", "-noreset"],
                                pass_fds=(fd.fileno(),), stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
    try:
        number = ""
        for _ in range(100):
            line = open(display_file).read()
            if line.endswith("\n"):  # the server writes its number once it takes connections
                number = line.strip()
                break
            time.sleep(0.05)
        if not number:
            raise RuntimeError("Xvfb did not start")
        env = dict(os.environ, DISPLAY=":" + number, GFX_RECORD=rec)
        program = subprocess.Popen([os.path.join(bin_dir, "cubic_bezier")], env=env,
                                   stdin=subprocess.DEVNULL, stderr=subprocess.PIPE)
        x = lambda *args: subprocess.run(["xdotool", *args], env=env, check=True, timeout=15,
                                         capture_output=True).stdout.decode().strip()
        win = x("search", "--sync", "--onlyvisible", "--name", "^CURBELE BEZIER CUBICE$").split()[0]
        x("windowfocus", "--sync", win)
        geometry = subprocess.run(["xwininfo", "-id", win], env=env, capture_output=True,
                                  text=True).stdout
        wx = int(geometry.split("Absolute upper-left X:")[1].split()[0])
        wy = int(geometry.split("Absolute upper-left Y:")[1].split()[0])
        move = lambda px, py: x("mousemove", "--sync", str(wx + px), str(wy + py))
        time.sleep(0.3)
        for px, py in ((150, 420), (300, 180), (480, 430), (650, 200)):
            move(px, py)
            time.sleep(0.15)
            x("key", "space")
            time.sleep(0.15)
        move(300, 180)
        x("mousedown", "1")
        for i in range(1, 11):
            move(300 + i * 5, 180 - i * 6)
            time.sleep(0.03)
        x("mouseup", "1")
        for px in range(40, 780, 60):
            move(px, 560)
            time.sleep(0.03)
        time.sleep(0.2)
        x("key", "Escape")
        program.wait(timeout=20)
        return program.returncode, program.stderr.read().decode()
    finally:
        xvfb.kill()
        xvfb.wait()


def a_window_recording_replays_in_the_page(driver, base, bin_dir, work, test_dir):
    """A session recorded in a real window replays in the page, at twice its pace, to the very
    picture the desktop's replay of the same file ends on; the page's own keys do not reach the
    program meanwhile."""
    rec = os.path.join(test_dir, "window.rec")
    code, err = record_in_a_window(bin_dir, work, rec)
    check("a session recorded in a window under Xvfb", code == 0 and os.path.getsize(rec) > 0,
          f"exit {code} {err[-200:]}")
    want, _ = desktop_picture(bin_dir, "cubic_bezier", rec, None, "", work)
    driver.get(f"{base}/cubic_bezier.html?replay=/test/window.rec")
    wait_for(driver, "the replay's start", lambda d: replay_frames(d) > 0)
    check("the replay controls show", driver.find_element(By.ID, "replay-controls").is_displayed())
    driver.find_element(By.CSS_SELECTOR, "#replay-speed option[value='2']").click()
    keys(driver, Keys.ESCAPE)  # the page's keys do not reach a replaying program
    code = wait_exit(driver, timeout=60)
    check("the window's recording replays to its end (exit code 0)", code == "0", code)
    check_same_picture("the window's recording ends on the desktop replay's picture",
                       canvas_rgb(driver), want, work, "window-recording")


def a_replay_pauses_and_steps(driver, base, test_dir):
    driver.get(f"{base}/cubic_bezier.html?replay=recordings/cubic_bezier_wave.rec")
    wait_for(driver, "the replay's start", lambda d: replay_frames(d) > 2)
    driver.find_element(By.ID, "replay-play").click()
    paused_at = replay_frames(driver)
    time.sleep(0.5)
    held = replay_frames(driver)
    check("a paused replay holds its frame", held == paused_at, f"{paused_at} then {held}")
    for _ in range(3):
        driver.find_element(By.ID, "replay-step").click()
    wait_for(driver, "three frames forward", lambda d: replay_frames(d) == held + 3, timeout=5)
    time.sleep(0.3)
    check("one frame forward, three times: three frames", replay_frames(driver) == held + 3,
          f"{held} then {replay_frames(driver)}")
    before = canvas_rgb(driver)
    for _ in range(40):
        driver.find_element(By.ID, "replay-step").click()
    wait_for(driver, "forty frames more", lambda d: replay_frames(d) == held + 43, timeout=10)
    settle(driver, 3)
    check("stepping shows the frames it steps to", canvas_rgb(driver) != before)
    driver.find_element(By.ID, "replay-play").click()
    driver.find_element(By.CSS_SELECTOR, "#replay-speed option[value='2']").click()
    check("the example recording plays to its end", wait_exit(driver, timeout=60) == "0")


def refused_recordings(driver, base, test_dir):
    """A recording that is malformed or of another program: one clear line, nothing starts."""
    with open(os.path.join(test_dir, "bad.rec"), "w") as f:
        f.write("# recorded session of cubic_bezier (\"CURBELE BEZIER CUBICE\")\n10 20\n")
    with open(os.path.join(test_dir, "other.rec"), "w") as f:
        f.write("# recorded session of bezier_path (\"DRUM BEZIER\")\n10 20 0\n")
    cases = [("bad.rec", "line 2: expected mouse x"), ("other.rec", "a recording of bezier_path"),
             ("missing.rec", "404")]
    for file, words in cases:
        driver.get(f"{base}/cubic_bezier.html?replay=/test/{file}")
        wait_for(driver, "the refusal", lambda d: d.execute_script(
            "return document.body.dataset.replayRefused === '1'"))
        settle(driver, 10)
        line = status_text(driver)
        check(f"a refused recording ({file}) says why in one line", words in line and "\n" not in line,
              line)
        check(f"a refused recording ({file}) starts nothing",
              not window_open(driver) and exit_code(driver) is None)


def index_lists_the_programs(driver, base):
    driver.get(f"{base}/index.html")
    links = [a.get_attribute("href").rsplit("/", 1)[-1]
             for a in driver.find_elements(By.CSS_SELECTOR, ".programs a")]
    check("index: a link to each program's page", links == [f"{n}.html" for n in PROGRAMS], links)
    broken = driver.execute_script(
        "return [...document.images].filter(i => !(i.complete && i.naturalWidth > 0)).length")
    check("index: every picture loads", broken == 0, f"{broken} broken")
    recordings = [a.get_attribute("href")[len(base) + 1:]
                  for a in driver.find_elements(By.CSS_SELECTOR, ".recordings a")]
    check("index: the recordings of the site's recordings/ folder",
          "cubic_bezier.html?replay=recordings/cubic_bezier_wave.rec" in recordings, recordings)
    with urllib.request.urlopen(f"{base}/bezier_curve.wasm") as r:
        mime = r.headers.get("Content-Type")
    check("the server gives .wasm the type application/wasm", mime == "application/wasm", mime)


def no_errors_in_the_console(driver):
    severe = [e["message"] for e in driver.get_log("browser") if e["level"] == "SEVERE"
              and "/test/missing.rec" not in e["message"]]  # asked for on purpose
    check("no errors in the browser's console", not severe, severe[:3])


def brief(e):
    """An exception in a line or two: where in this file, and what (no browser stack trace)."""
    here = [f for f in traceback.extract_tb(e.__traceback__) if f.filename == __file__]
    where = f" (line {here[-1].lineno}, {here[-1].name})" if here else ""
    return str(e).strip().splitlines()[0] + where


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    site, bin_dir = (os.path.abspath(a) for a in sys.argv[1:])
    work = tempfile.mkdtemp(prefix="browser_test.")
    test_dir = os.path.join(work, "served")
    os.makedirs(test_dir)
    server, base = serve(site, test_dir)
    driver = browser(os.path.join(work, "profile"))
    try:
        for step in (every_page_loads_and_draws, index_lists_the_programs, end_keys_end,
                     an_ended_program_starts_again, keys_in_the_console_stay_there):
            try:
                step(driver, base)
            except Exception as e:  # one step's failure must not hide the others
                check(step.__name__, False, brief(e))
        for step in (a_replay_pauses_and_steps, refused_recordings):
            try:
                step(driver, base, test_dir)
            except Exception as e:
                check(step.__name__, False, brief(e))
        for step in (replays_equal_the_desktop, extended_precision_agrees, a_drag_moves_a_point,
                     console_dialogue, a_window_recording_replays_in_the_page):
            try:
                step(driver, base, bin_dir, work, test_dir)
            except Exception as e:
                check(step.__name__, False, brief(e))
        no_errors_in_the_console(driver)
    finally:
        driver.quit()
        server.shutdown()
    if failures:
        print(f"{len(failures)} failed; pictures that differ are in {work}")
        sys.exit(1)
    shutil.rmtree(work, ignore_errors=True)
    print("browser tests: ok")


if __name__ == "__main__":
    main()
