"""What the browser tests share, the one driver layer with the engines behind it: the site served
as a static host would; a browser (Debian's Chromium through selenium, by default; Firefox ESR
over WebDriver BiDi, firefox_bidi.py; WebKitGTK through WebKitWebDriver, webkit_x.py) and the
engine-neutral functions that drive it (the page's canvas, keys, pointer, console, buttons, files,
downloads, clipboard); the desktop build's headless pictures to compare with; and BrowserTest,
the base of every test class (one browser and one server per class).

The tests read their inputs from the environment, as ctest gives them (tests/web/CMakeLists.txt);
by hand, from the top of the checkout once the debug and web presets are built:

    /usr/bin/python3 tests/web/site_test.py [-k NAME]

    DEMOS_WEB_ENGINE    chromium (the default), firefox or webkit
    DEMOS_WEB_SITE      the web build's site           (default build/web/site)
    DEMOS_WEB_OFFLINE   the web build's offline folder  (default build/web/offline)
    DEMO_BIN_DIR        the desktop programs            (default build/debug/bin)
    DEMO_PROGRAMS       the table of the programs       (default build/debug/programs.tsv)
    DEMOS_WEB_PICTURES  where pictures that differ go   (default $TMPDIR/web_test_pictures)

Debian's python (/usr/bin/python3) is the one that sees python3-selenium and python3-websocket.
"""

import base64
import functools
import http.server
import math
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest
import zlib

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.common.exceptions import TimeoutException
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
PICTURES = os.path.join(ROOT, "docs", "pictures")
sys.path.insert(0, os.path.join(ROOT, "cmake"))
import programs as program_table  # noqa: E402
from selenium_input import SeleniumInput  # noqa: E402

WIDTH, HEIGHT = 800, 600


def load_table(path=None):
    """The programs in the build's table (programs.tsv), in its order."""
    path = path or os.environ.get("DEMO_PROGRAMS") or os.path.join(ROOT, "build", "debug",
                                                                "programs.tsv")
    if not os.path.isfile(path):
        raise RuntimeError(f"no table of the programs at {path}: configure the debug preset "
                           "(cmake --preset debug)")
    return program_table.load(path)


def selenium_key(x_name, any_key="q"):
    """A key of the table's ends (an X key name) as selenium types it; "any" is a letter."""
    if x_name == "any":
        return any_key
    if len(x_name) == 1:
        return x_name
    key = getattr(Keys, x_name.upper(), None)  # Escape, F1, Up, BackSpace, Page_Up ...
    if key is None:
        raise ValueError(f"no selenium key for the X key name {x_name!r}")
    return key


# --- the site, served as a static host would, and the test's own files beside it -----------

class _Server(http.server.ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        # The browser drops connections it no longer needs (a page left mid-download).
        if not isinstance(sys.exc_info()[1], (ConnectionResetError, BrokenPipeError)):
            super().handle_error(request, client_address)


def serve(site, extra, headers=None):
    """Serves SITE on a free port of 127.0.0.1, and the folder EXTRA under /test/, with HEADERS
    (a dict) on every answer besides the server's own. Returns the server and its base address."""
    class Handler(http.server.SimpleHTTPRequestHandler):
        def end_headers(self):
            for name, value in (headers or {}).items():
                self.send_header(name, value)
            super().end_headers()

        def translate_path(self, path):
            if path.startswith("/test/"):
                return os.path.join(extra, path[len("/test/"):].split("?")[0])
            return super().translate_path(path)

        def log_message(self, *args):
            pass

    server = _Server(("127.0.0.1", 0), functools.partial(Handler, directory=site))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, f"http://127.0.0.1:{server.server_address[1]}"


ENGINES = ("chromium", "firefox", "webkit")


def engine_name():
    """The engine the tests run in: DEMOS_WEB_ENGINE, Chromium by default."""
    engine = os.environ.get("DEMOS_WEB_ENGINE") or "chromium"
    if engine not in ENGINES:
        raise RuntimeError(f"DEMOS_WEB_ENGINE={engine}: the engines are {', '.join(ENGINES)}")
    return engine


class ChromiumDriver(SeleniumInput, webdriver.Chrome):
    """Debian's Chromium through chromedriver, with the DevTools protocol for what WebDriver
    lacks (pointer capture across calls, scripts before a page's own, downloads)."""
    engine = "chromium"

    def pointer(self, kind, x, y, buttons, button):
        if kind == "mouseMoved" and buttons & 1:
            button = "left"  # a drag: the button held names itself, or capture is not kept
        event = {"type": kind, "x": x, "y": y, "buttons": buttons, "button": button}
        if kind != "mouseMoved":
            event["clickCount"] = 1
        self.execute_cdp_cmd("Input.dispatchMouseEvent", event)

    def add_preload(self, source):
        added = self.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": source})
        return lambda: self.execute_cdp_cmd("Page.removeScriptToEvaluateOnNewDocument",
                                            {"identifier": added["identifier"]})

    def console_errors(self):
        return [e["message"] for e in self.get_log("browser") if e["level"] == "SEVERE"]

    def clipboard_text(self):
        origin = self.execute_script("return location.origin")
        self.execute_cdp_cmd("Browser.grantPermissions", {
            "origin": origin, "permissions": ["clipboardReadWrite", "clipboardSanitizedWrite"]})
        return self.execute_async_script(
            "const done = arguments[0];"
            "navigator.clipboard.readText().then(done, (e) => done('error: ' + e.message));")


def chromium(profile, flags=()):
    """Debian's Chromium, headless and kept off the network, its profile in PROFILE; what the
    pages download goes to PROFILE/downloads. FLAGS: more of Chromium's command line."""
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/lib/chromium/chromium"  # the binary, not the shell wrapper
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    # An English-speaking user's browser, whatever the machine's locale: the pages follow
    # navigator.languages (i18n_test.py chooses other languages page by page).
    options.add_experimental_option("prefs", {"intl.accept_languages": "en-US,en"})
    for flag in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-quic",
                 "--no-first-run", "--no-default-browser-check",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--disable-dev-shm-usage", "--window-size=1300,950",
                 "--lang=en-US",
                 f"--user-data-dir={profile}", *flags):
        options.add_argument(flag)
    os.makedirs(profile, exist_ok=True)
    service = Service("/usr/bin/chromedriver", log_path=os.path.join(profile, "chromedriver.log"))
    driver = ChromiumDriver(service=service, options=options)
    downloads = os.path.join(profile, "downloads")
    os.makedirs(downloads, exist_ok=True)
    driver.execute_cdp_cmd("Browser.setDownloadBehavior",
                           {"behavior": "allow", "downloadPath": downloads})
    driver.downloads = downloads
    return driver


def browser(profile, engine=None):
    """The engine's browser (DEMOS_WEB_ENGINE by default), its profile in PROFILE, what the pages
    download in its folder `downloads`. Every engine's driver answers selenium's get,
    current_url, execute_script, execute_async_script and quit, and the methods the functions
    below call (pointer, keys, click, type_into, set_files, add_preload, console_errors,
    clipboard_text)."""
    engine = engine or engine_name()
    if engine == "firefox":
        from firefox_bidi import FirefoxDriver
        return FirefoxDriver(profile)
    if engine == "webkit":
        from webkit_x import WebKitDriver
        return WebKitDriver(profile)
    return chromium(profile)


# --- the page --------------------------------------------------------------------------------

def exit_code(driver):
    """The program's exit code, or None while it runs (or while its page is still loading: a
    button that loads the page again leaves a moment without the canvas)."""
    return driver.execute_script(
        "return document.getElementById('screen')?.dataset.exitCode ?? null")


def body_data(driver, name):
    """The page's document.body.dataset.NAME (what a page says of its state), or None."""
    return driver.execute_script(f"return document.body.dataset.{name} ?? null")


# For before_page_scripts: everything a program page records, as a class hub receives it (a held
# run is sent with the write after it), kept in window.recordedForTest; recorded_lines reads it.
RECORDED_PRELOAD = """
let page;
window.recordedForTest = "";
let held = "";
Object.defineProperty(window, "gfxPage", {configurable: true, get: () => page, set: (v) => {
  page = v;
  v.recorders.push({write: (t) => { window.recordedForTest += held + t; held = ""; },
                    hold: (t) => { held = t; }});
}});
"""


def recorded_lines(driver):
    """The lines the page has recorded so far (RECORDED_PRELOAD), in order."""
    return driver.execute_script("return window.recordedForTest").split("\n")[:-1]


def wait_for(driver, what, condition, timeout=20):
    try:
        return WebDriverWait(driver, timeout, poll_frequency=0.02).until(lambda d: condition(d))
    except TimeoutException:
        raise AssertionError(f"timed out after {timeout} s waiting for {what}") from None
    except Exception as e:  # the condition failed otherwise: say how, not "timed out"
        raise AssertionError(f"waiting for {what}: {type(e).__name__}: "
                             f"{str(e).strip().splitlines()[0] if str(e).strip() else ''}") from None


def wait_exit(driver, timeout=30):
    return wait_for(driver, "the program's end", exit_code, timeout)


def window_open(driver):
    return driver.execute_script("return document.body.dataset.windowOpen === '1'")


def wait_window(driver):
    wait_for(driver, "the window", window_open)


_CANVAS = """
const c = document.getElementById('screen');
const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
let s = '';
for (let i = 0; i < d.length; i += 0x8000) s += String.fromCharCode.apply(null, d.subarray(i, i + 0x8000));
return btoa(s);
"""


def canvas_rgb(driver):
    """The canvas as RGB bytes, row by row."""
    rgba = base64.b64decode(driver.execute_script(_CANVAS))
    rgb = bytearray(len(rgba) // 4 * 3)
    for c in range(3):
        rgb[c::3] = rgba[c::4]
    return bytes(rgb)


def console_text(driver):
    return driver.execute_script("return document.getElementById('console').textContent")


def type_console(driver, line):
    driver.type_into("console-input", line + Keys.RETURN)


def status_text(driver):
    return driver.execute_script("return document.getElementById('status').innerText.trim()")


def click(driver, element_id):
    """A person's click on the page's element ELEMENT_ID (a button, a link)."""
    driver.click(element_id)


def shown(driver, element_id):
    """Whether the element is on the page and drawn."""
    return driver.execute_script(
        "const e = document.getElementById(arguments[0]);"
        "return !!e && e.getClientRects().length > 0 && getComputedStyle(e).visibility !== 'hidden'",
        element_id)


def choose(driver, select_id, value):
    """VALUE chosen in the page's list SELECT_ID, as the list tells the page of a choice."""
    driver.execute_script(
        "const s = document.getElementById(arguments[0]); s.value = arguments[1];"
        "s.dispatchEvent(new Event('input', {bubbles: true}));"
        "s.dispatchEvent(new Event('change', {bubbles: true}));", select_id, value)


def choose_files(driver, element_id, *paths):
    """Files picked in the page's file input ELEMENT_ID, as from the browser's file dialog."""
    driver.set_files(element_id, list(paths))


def clipboard_text(driver):
    """The text the system's clipboard holds (what the page copied)."""
    return driver.clipboard_text()


def console_errors(driver):
    """The errors the browser's console received since last asked (none known in WebKit, whose
    driver does not give the console)."""
    return driver.console_errors()


def lesson_fragment(text):
    """A recording as the page puts it in a link (#rec=...): deflate in the zlib format (the
    browser's CompressionStream "deflate"), then base64url without padding."""
    data = base64.urlsafe_b64encode(zlib.compress(text.encode("utf-8"), 9)).decode()
    return "#rec=" + data.rstrip("=")


def lesson_text(driver):
    """The text of the lesson the page offers for download (a recording made or replayed)."""
    return driver.execute_async_script(
        "const done = arguments[arguments.length - 1];"
        "fetch(document.getElementById('lesson-download').href).then(r => r.text()).then(done)")


def wait_download(driver, pattern, timeout=30):
    """The path of the first file in the browser's downloads whose name matches PATTERN (a
    regular expression), once it is complete: no partial file beside it (Firefox makes the name
    empty first and writes NAME.part), and its size unchanged for a moment."""
    import re
    import time
    seen = {}

    def done(_):
        names = os.listdir(driver.downloads)
        if any(n.endswith((".part", ".crdownload", ".wkdownload", ".download")) for n in names):
            return None
        for name in names:
            if re.fullmatch(pattern, name):
                path = os.path.join(driver.downloads, name)
                size = os.path.getsize(path)
                if size == 0 or seen.get(path, (None,))[0] != size:
                    seen[path] = (size, time.monotonic())
                    return None
                return path if time.monotonic() - seen[path][1] > 0.3 else None
        return None
    return wait_for(driver, f"a download named {pattern}", done, timeout)


def clear_downloads(driver):
    for name in os.listdir(driver.downloads):
        os.remove(os.path.join(driver.downloads, name))


def replay_frames(driver):
    # Read in one step: a page that navigates meanwhile has no element to go stale.
    text = driver.execute_script(
        "const p = document.getElementById('replay-position'); return p ? p.textContent : ''")
    return int(text.rsplit(" ", 1)[-1]) if text else 0


def pointer(driver, kind, px, py, buttons=0, button="none"):
    """A mouse event at the canvas's pixel (px, py): KIND mouseMoved, mousePressed or
    mouseReleased, BUTTONS held (1 left, 2 right) and the BUTTON pressed or released. Pointer
    capture holds across calls (a drag past the canvas's edge goes on reporting): Chromium's
    DevTools protocol, Firefox's WebDriver BiDi actions, real X input in WebKit."""
    left, top, width, height, ratio = driver.execute_script(
        "const r = document.getElementById('screen').getBoundingClientRect();"
        "return [r.left, r.top, r.width, r.height, window.devicePixelRatio || 1]")
    x, y = viewport_point(px, py, left, top, width, height, ratio)
    driver.pointer(kind, x, y, buttons, button)


def viewport_point(px, py, left, top, width, height, ratio=1):
    """The whole viewport pixel at which the page (web/program.js and the layer) reads
    the canvas's page pixel (PX, PY), the canvas being at LEFT, TOP, WIDTH x HEIGHT in CSS pixels.
    Whole, because Firefox and WebKit report the pointer in whole CSS pixels: the canvas seldom
    shows the page at exactly 1:1, and a pixel's middle may read as its neighbour there."""
    # The layer (common/backends/web/dom_input.cpp) takes the canvas as the page's rectangle:
    # the page's column is the floor of the scaled distance. The first canvas pixel on PX:
    view_w, view_h = max(1, round(width * ratio)), max(1, round(height * ratio))
    wx = -(-px * view_w // WIDTH)
    wy = -(-py * view_h // HEIGHT)
    # The page rounds (client - left) * ratio: the first whole client position that rounds to it.
    return math.ceil(left + (wx - 0.5) / ratio), math.ceil(top + (wy - 0.5) / ratio)


def before_page_scripts(driver, source):
    """Runs the script SOURCE in every page opened from now on, before the page's own scripts
    (to watch what they call). Returns the function that stops it. WebKit's driver has no
    such scripts: the test is skipped there."""
    try:
        return driver.add_preload(source)
    except NotImplementedError as e:
        raise unittest.SkipTest(f"{driver.engine}: {e}") from None


def keys(driver, *ks):
    """Keys typed to whatever has the focus (the canvas, once the window is open)."""
    driver.keys("".join(ks))


def settle(driver, frames=6):
    """Lets the page run a few display frames."""
    driver.execute_async_script(
        "const done = arguments[arguments.length - 1]; let n = arguments[0];"
        "const step = () => (--n > 0 ? requestAnimationFrame(step) : done());"
        "requestAnimationFrame(step);", frames)


# --- the desktop build's pictures --------------------------------------------------------------


def drag(driver, start, end, steps=8, midway=None):
    """A drag on the page's canvas from START to END, in page pixels, a frame or two a step;
    MIDWAY, when given, is called halfway with the button held."""
    (x0, y0), (x1, y1) = start, end
    pointer(driver, "mousePressed", x0, y0, 1, "left")
    for k in range(1, steps + 1):
        pointer(driver, "mouseMoved", x0 + (x1 - x0) * k // steps, y0 + (y1 - y0) * k // steps, 1)
        settle(driver, 2)
        if midway and k == steps // 2:
            midway()
    pointer(driver, "mouseReleased", x1, y1, 0, "left")
    settle(driver, 4)

def desktop_picture(bin_dir, program, script, seed, stdin_text, work):
    """The desktop program run headless on SCRIPT: its last picture as RGB bytes and its
    standard output."""
    png, stdout = desktop_png(bin_dir, program, script, seed, stdin_text, work)
    rgb = subprocess.run(["convert", "png:-", "-depth", "8", "rgb:-"], input=png, check=True,
                         capture_output=True).stdout
    return rgb, stdout


def desktop_png(bin_dir, program, script, seed, stdin_text, work, code=None):
    """The desktop program run headless on SCRIPT: the file GFX_PNG_DIR holds for its end
    (end.png) and its standard output. CODE, when given, is the exit code it must end with."""
    out = tempfile.mkdtemp(dir=work)
    env = dict(os.environ, GFX_BACKEND="headless", GFX_SCRIPT=script, GFX_PNG_DIR=out,
               GFX_PNG_FRAMES="end")
    if seed is not None:
        env["GFX_SEED"] = str(seed)
    run = subprocess.run([os.path.join(bin_dir, program)], input=stdin_text.encode(), env=env,
                         capture_output=True, timeout=120)
    png = os.path.join(out, "end.png")
    if not os.path.exists(png):
        raise AssertionError(f"the desktop's {program} drew no picture (exit {run.returncode}): "
                             f"{run.stderr.decode()[-300:]}")
    if code is not None and run.returncode != code:
        raise AssertionError(f"the desktop's {program} ended with {run.returncode}, not {code}: "
                             f"{run.stderr.decode()[-300:]}")
    with open(png, "rb") as f:
        return f.read(), run.stdout.decode("latin-1")


def _save_png(path, rgb):
    subprocess.run(["convert", "-size", f"{WIDTH}x{HEIGHT}", "-depth", "8", "rgb:-", path],
                   input=rgb, check=True, capture_output=True)


def picture_difference(got, want):
    """None when equal, else a sentence on how they differ."""
    if got == want:
        return None
    if len(got) != len(want):
        return f"the canvas holds {len(got) // 3} pixels, the desktop's picture {len(want) // 3}"
    differing = [i for i in range(0, len(got), 3) if got[i:i + 3] != want[i:i + 3]]
    first = differing[0]
    x, y = first // 3 % WIDTH, first // 3 // WIDTH
    return (f"{len(differing)} pixels differ, the first at ({x}, {y}): "
            f"browser {tuple(got[first:first + 3])}, desktop {tuple(want[first:first + 3])}")


# --- the test classes' base ----------------------------------------------------------------------

class BrowserTest(unittest.TestCase):
    """One browser and one local server for all the tests of a class; every test fails on an
    error in the browser's console."""

    @classmethod
    def setUpClass(cls):
        cls.site = os.path.abspath(os.environ.get("DEMOS_WEB_SITE") or
                                   os.path.join(ROOT, "build", "web", "site"))
        cls.bin_dir = os.path.abspath(os.environ.get("DEMO_BIN_DIR") or
                                      os.path.join(ROOT, "build", "debug", "bin"))
        cls.pictures = os.path.abspath(os.environ.get("DEMOS_WEB_PICTURES") or
                                       os.path.join(tempfile.gettempdir(), "web_test_pictures"))
        # Missing inputs fail the run plainly: a browser test that cannot run must not pass.
        if not os.path.isfile(os.path.join(cls.site, "index.html")):
            raise RuntimeError(f"no site at {cls.site}: build it first "
                               "(cmake --preset web && cmake --build --preset web)")
        cls.programs = load_table()
        for p in cls.programs:
            if not os.access(os.path.join(cls.bin_dir, p.name), os.X_OK):
                raise RuntimeError(f"{p.name} is not built in {cls.bin_dir}")
        cls.work = tempfile.mkdtemp(prefix="web_test.")
        cls.addClassCleanup(shutil.rmtree, cls.work, ignore_errors=True)
        cls.served = os.path.join(cls.work, "served")  # the site's /test/
        os.makedirs(cls.served)
        cls.offline = os.path.abspath(os.environ.get("DEMOS_WEB_OFFLINE") or
                                      os.path.join(os.path.dirname(cls.site), "offline"))
        server, cls.base = serve(cls.site, cls.served)
        cls.server = server
        cls.addClassCleanup(server.server_close)
        cls.addClassCleanup(server.shutdown)
        cls.driver = browser(os.path.join(cls.work, "profile"))
        cls.addClassCleanup(cls.driver.quit)

    def setUp(self):
        self.expected_errors = []  # console errors a test asks for on purpose

    def tearDown(self):
        severe = [e for e in console_errors(self.driver)
                  if not any(x in e for x in self.expected_errors)]
        self.assertEqual(severe, [], "errors in the browser's console")

    def program(self, name):
        return next(p for p in self.programs if p.name == name)

    def open(self, name, **query):
        """NAME.html with the query (seed=N, replay=URL)."""
        q = "&".join(f"{k}={v}" for k, v in query.items())
        self.driver.get(f"{self.base}/{name}.html" + (f"?{q}" if q else ""))

    def serve_file(self, name, text):
        """Puts TEXT at /test/NAME; returns its path on disk."""
        path = os.path.join(self.served, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return path

    def desktop(self, program, script, seed=None, stdin_text=""):
        return desktop_picture(self.bin_dir, program, script, seed, stdin_text, self.work)

    def desktop_png(self, program, script, seed=None, stdin_text="", code=None):
        return desktop_png(self.bin_dir, program, script, seed, stdin_text, self.work, code)

    def work_file(self, name, text):
        """Puts TEXT in the test's own folder (not served); returns its path."""
        path = os.path.join(self.work, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return path

    def assertRefusedInOneLine(self, words, what):
        """The page refused to replay WHAT: one line holding WORDS, and neither the window nor
        the program started."""
        wait_for(self.driver, "the refusal", lambda d: d.execute_script(
            "return document.body.dataset.replayRefused === '1'"))
        settle(self.driver, 10)
        line = status_text(self.driver)
        self.assertIn(words, line)
        self.assertNotIn("\n", line, "the refusal is more than one line")
        self.assertFalse(window_open(self.driver), f"a refused {what} opened the window")
        self.assertIsNone(exit_code(self.driver), f"a refused {what} ran the program")

    def assertSamePicture(self, got, want, label):
        """Pixel for pixel. Pictures that differ are kept as DEMOS_WEB_PICTURES/LABEL/browser.png
        and desktop.png, and the failure names the folder; a label that matches again loses
        what an earlier run kept."""
        folder = os.path.join(self.pictures, label)
        shutil.rmtree(folder, ignore_errors=True)
        difference = picture_difference(got, want)
        if difference is None:
            return
        if len(got) == len(want) == WIDTH * HEIGHT * 3:
            os.makedirs(folder)
            _save_png(os.path.join(folder, "browser.png"), got)
            _save_png(os.path.join(folder, "desktop.png"), want)
            difference += f"; both pictures are in {folder}"
        self.fail(difference)
