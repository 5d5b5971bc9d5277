"""Debian's WebKitGTK driven by its WebKitWebDriver (selenium's Remote driver), the MiniBrowser it
automates shown on a private Xvfb display. The driver's simulated right button never comes back
up, so the pointer is real X input (xdotool) on the browser's window; the clipboard is read from
the display's (xclip); downloads go to the downloads folder of the browser's own home."""

import os
import subprocess
import time

from selenium import webdriver
from selenium.webdriver.remote.file_detector import UselessFileDetector
from selenium.webdriver.webkitgtk.options import Options
from selenium.webdriver.webkitgtk.service import Service

from xdisplay import clipboard, xvfb
from selenium_input import SeleniumInput

DRIVER = "/usr/bin/WebKitWebDriver"
MINIBROWSER = ("/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser",
               "/usr/libexec/webkit2gtk-4.1/MiniBrowser")


def _minibrowser():
    for path in MINIBROWSER:
        if os.access(path, os.X_OK):
            return path
    raise RuntimeError("no MiniBrowser: install webkit2gtk-driver (scripts/deps.sh all)")


class WebKitDriver(SeleniumInput, webdriver.Remote):
    engine = "webkit"

    def __init__(self, profile, width=1300, height=950):
        home = os.path.join(profile, "home")
        self.downloads = os.path.join(home, "downloads")
        os.makedirs(os.path.join(home, ".config"), exist_ok=True)
        os.makedirs(self.downloads, exist_ok=True)
        with open(os.path.join(home, ".config", "user-dirs.dirs"), "w", encoding="utf-8") as f:
            f.write('XDG_DOWNLOAD_DIR="$HOME/downloads"\n')
        self._x, self.display = xvfb()
        self._service = None
        try:
            self.env = dict(os.environ, DISPLAY=self.display, HOME=home,
                            XDG_CONFIG_HOME=os.path.join(home, ".config"),
                            XDG_CACHE_HOME=os.path.join(home, ".cache"),
                            XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                            LANGUAGE="en_US:en")  # navigator.languages: the pages follow it
            self.env.pop("WAYLAND_DISPLAY", None)
            self._service = Service(DRIVER, log_path=os.path.join(profile, "webkitwebdriver.log"),
                                    env=self.env)
            self._service.start()
            options = Options()
            options.binary_location = _minibrowser()
            options.add_argument("--automation")
            super().__init__(command_executor=self._service.service_url, options=options)
            # The files a test picks are on this machine: their paths, not uploads.
            self.file_detector = UselessFileDetector()
            self.set_window_size(width, height)
        except Exception:
            self._stop()
            raise
        self._offset = None
        self._geometry = None

    def _stop(self):
        if self._service is not None:
            self._service.stop()
        self._x.kill()
        self._x.wait()

    def quit(self):
        try:
            super().quit()
        finally:
            self._stop()

    def _xdotool(self, *args):
        subprocess.run(["xdotool", *map(str, args)], env=self.env, check=True, timeout=20)

    def _screen(self, x, y):
        """Where the viewport's pixel (X, Y) is on the display. The window has no frame (no
        window manager); the browser's bars (its toolbar, and a download's bar once there has
        been one) sit above the viewport. Each time the window's geometry changes, the first
        move checks where the page sees the pointer arrive."""
        geometry = tuple(self.execute_script(
            "return [screenX, screenY, outerWidth, outerHeight, innerWidth, innerHeight]"))
        if geometry != self._geometry:
            sx, sy, ow, oh, iw, ih = geometry
            offset = (sx + ow - iw, sy + oh - ih)
            self.execute_script(
                "window.gfxPointerSeen = null;"
                "addEventListener('mousemove', (e) => { window.gfxPointerSeen ="
                "  [e.screenX - e.clientX, e.screenY - e.clientY]; }, {capture: true, once: true});")
            self._xdotool("mousemove", int(x + offset[0]), int(y + offset[1]))
            deadline = time.monotonic() + 5
            seen = None
            while seen is None and time.monotonic() < deadline:
                seen = self.execute_script("return window.gfxPointerSeen")
                time.sleep(0.02)
            self._offset = tuple(seen) if seen else offset
            self._geometry = geometry
        return int(x + self._offset[0]), int(y + self._offset[1])

    def pointer(self, kind, x, y, buttons, button):
        self._xdotool("mousemove", *self._screen(x, y))
        number = {"left": 1, "middle": 2, "right": 3}.get(button, 1)
        if kind == "mousePressed":
            self._xdotool("mousedown", number)
        elif kind == "mouseReleased":
            self._xdotool("mouseup", number)

    def add_preload(self, source):
        raise NotImplementedError("WebKitWebDriver runs no script before a page's own")

    def console_errors(self):
        return []  # WebKitWebDriver gives no access to the console

    def clipboard_text(self):
        return clipboard(self.env)
