"""Debian's Firefox ESR driven over WebDriver BiDi, with no geckodriver: the browser is started
with its remote agent on a port of 127.0.0.1, and this speaks the protocol's JSON over the
websocket. Firefox gives the page trusted pointer and key events (input.performActions), so a
click carries the user's gesture as a person's would: the clipboard asks for one. The browser
shows on a private Xvfb display rather than headless, for the system's clipboard: a headless
Firefox keeps its own, which a test could read only by letting pages read it without a gesture,
and that lets them write it without one too.

FirefoxDriver answers the part of selenium's WebDriver the tests use (get, current_url,
execute_script, execute_async_script, quit) with selenium's meaning; browser.py's engine-neutral
functions call its other methods (pointer, keys, set_files, preload scripts, the console's errors,
the clipboard)."""

import itertools
import json
import os
import re
import subprocess
import threading
import time

import websocket

from xdisplay import clipboard, ends_with_parent, xvfb

FIREFOX = "/usr/bin/firefox-esr"

# A profile for tests: downloads go to one folder without asking; no first-run pages, updates,
# telemetry or remote settings, nothing fetched from beyond this machine.
PREFS = {
    "browser.download.folderList": 2,
    "browser.download.useDownloadDir": True,
    "browser.download.always_ask_before_handling_new_types": False,
    "browser.download.start_downloads_in_tmp_dir": False,
    "browser.download.alwaysOpenPanel": False,
    "browser.download.panel.shown": True,
    "browser.helperApps.neverAsk.saveToDisk":
        "image/png,video/webm,video/mp4,text/plain,application/octet-stream",
    "browser.shell.checkDefaultBrowser": False,
    "browser.startup.homepage_override.mstone": "ignore",
    "browser.startup.page": 0,
    "browser.aboutwelcome.enabled": False,
    "browser.newtabpage.enabled": False,
    "startup.homepage_welcome_url": "about:blank",
    "datareporting.policy.dataSubmissionEnabled": False,
    "datareporting.healthreport.uploadEnabled": False,
    "toolkit.telemetry.enabled": False,
    "toolkit.telemetry.unified": False,
    "toolkit.telemetry.server": "",
    "app.update.auto": False,
    "app.update.enabled": False,
    "app.normandy.enabled": False,
    "app.shield.optoutstudies.enabled": False,
    "extensions.update.enabled": False,
    "extensions.getAddons.cache.enabled": False,
    "extensions.blocklist.enabled": False,
    "services.settings.server": "http://127.0.0.1:1/",
    "network.connectivity-service.enabled": False,
    "network.captive-portal-service.enabled": False,
    "network.dns.disablePrefetch": True,
    "network.prefetch-next": False,
    "intl.accept_languages": "en-US, en",  # the pages follow navigator.languages
    "network.http.speculative-parallel-limit": 0,
    "browser.safebrowsing.malware.enabled": False,
    "browser.safebrowsing.phishing.enabled": False,
    "browser.safebrowsing.downloads.enabled": False,
    "browser.safebrowsing.downloads.remote.enabled": False,
    "browser.safebrowsing.blockedURIs.enabled": False,
    "browser.safebrowsing.provider.mozilla.updateURL": "",
    "browser.search.update": False,
    "browser.topsites.contile.enabled": False,
    "browser.newtabpage.activity-stream.feeds.system.topstories": False,
    "browser.ping-centre.telemetry": False,
    "media.gmp-manager.updateEnabled": False,
    "media.gmp-provider.enabled": False,
    "captivedetect.canonicalURL": "",
    # Whatever is left goes to a proxy that is not there: nothing leaves this machine.
    "network.proxy.type": 1,
    "network.proxy.http": "127.0.0.1",
    "network.proxy.http_port": 1,
    "network.proxy.ssl": "127.0.0.1",
    "network.proxy.ssl_port": 1,
    "network.proxy.no_proxies_on": "localhost, 127.0.0.1",
    "network.proxy.allow_hijacking_localhost": False,
    "network.trr.mode": 5,
    "remote.prefs.recommended": True,
}


class JavascriptError(Exception):
    pass


def _local(value):
    """A Python value as a BiDi LocalValue."""
    if value is None:
        return {"type": "null"}
    if isinstance(value, bool):
        return {"type": "boolean", "value": value}
    if isinstance(value, (int, float)):
        return {"type": "number", "value": value}
    if isinstance(value, str):
        return {"type": "string", "value": value}
    if isinstance(value, (list, tuple)):
        return {"type": "array", "value": [_local(v) for v in value]}
    if isinstance(value, dict):
        return {"type": "object", "value": [[k, _local(v)] for k, v in value.items()]}
    raise TypeError(f"cannot pass {type(value).__name__} to the page")


def _python(remote):
    """A BiDi RemoteValue as a Python value (a node as its shared reference)."""
    kind = remote.get("type")
    if kind in ("undefined", "null"):
        return None
    if kind in ("string", "boolean"):
        return remote["value"]
    if kind == "number":
        v = remote["value"]
        return {"NaN": float("nan"), "Infinity": float("inf"), "-Infinity": float("-inf"),
                "-0": 0}.get(v, v) if isinstance(v, str) else v
    if kind == "bigint":
        return int(remote["value"])
    if kind in ("array", "set", "nodelist", "htmlcollection"):
        return [_python(v) for v in remote.get("value", [])]
    if kind in ("object", "map"):
        return {(k if isinstance(k, str) else _python(k)): _python(v)
                for k, v in remote.get("value", [])}
    if kind == "node":
        return {"sharedId": remote["sharedId"]}
    return remote.get("value")


class FirefoxDriver:
    engine = "firefox"

    def __init__(self, profile, width=1300, height=950):
        os.makedirs(profile, exist_ok=True)
        self.profile = profile
        self.downloads = os.path.join(profile, "downloads")
        os.makedirs(self.downloads, exist_ok=True)
        prefs = dict(PREFS, **{"browser.download.dir": self.downloads})
        with open(os.path.join(profile, "user.js"), "w", encoding="utf-8") as f:
            for name, value in prefs.items():
                f.write(f"user_pref({json.dumps(name)}, {json.dumps(value)});\n")
        self._log = open(os.path.join(profile, "firefox.log"), "w+b")
        self._x, display = xvfb()
        self.env = dict(os.environ, MOZ_CRASHREPORTER_DISABLE="1", DISPLAY=display)
        for name in ("MOZ_HEADLESS", "WAYLAND_DISPLAY"):
            self.env.pop(name, None)
        self._process = subprocess.Popen(
            [FIREFOX, "--no-remote", "--remote-debugging-port=0",
             "--profile", profile, f"--width={width}", f"--height={height}", "about:blank"],
            stdout=self._log, stderr=subprocess.STDOUT, env=self.env, start_new_session=True,
            preexec_fn=ends_with_parent)
        self._ids = itertools.count(1)
        self._answers = {}
        self._events = []
        self._lock = threading.Condition()
        self._closed = False
        self._ws = None
        try:
            self._ws = websocket.create_connection(self._address() + "/session", timeout=None,
                                                   suppress_origin=True)
            threading.Thread(target=self._read, daemon=True).start()
            self.command("session.new", {"capabilities": {"alwaysMatch": {
                "acceptInsecureCerts": True, "unhandledPromptBehavior": {"default": "dismiss"}}}})
            self.command("session.subscribe", {"events": ["log.entryAdded"]})
            self.context = self.command("browsingContext.getTree", {})["contexts"][0]["context"]
            self.command("browsingContext.setViewport",
                         {"context": self.context, "viewport": {"width": width,
                                                                "height": height - 130}})
        except Exception:
            self.quit()
            raise
        self._preloads = {}

    def _address(self, timeout=60):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            self._log.seek(0)
            found = re.search(rb"WebDriver BiDi listening on (ws://[\d.:]+)", self._log.read())
            if found:
                return found.group(1).decode()
            if self._process.poll() is not None:
                break
            time.sleep(0.1)
        self._log.seek(0)
        raise RuntimeError("Firefox did not start its WebDriver BiDi agent: " +
                           self._log.read()[-600:].decode(errors="replace"))

    def _read(self):
        while True:
            try:
                message = json.loads(self._ws.recv())
            except Exception:
                with self._lock:
                    self._closed = True
                    self._lock.notify_all()
                return
            with self._lock:
                if "id" in message:
                    self._answers[message["id"]] = message
                elif message.get("type") == "event":
                    self._events.append(message)
                self._lock.notify_all()

    def command(self, method, params, timeout=120):
        number = next(self._ids)
        self._ws.send(json.dumps({"id": number, "method": method, "params": params}))
        deadline = time.monotonic() + timeout
        with self._lock:
            while number not in self._answers:
                left = deadline - time.monotonic()
                if self._closed or left <= 0:
                    raise RuntimeError(f"Firefox gave no answer to {method}" +
                                       (" (the connection closed)" if self._closed else ""))
                self._lock.wait(left)
            answer = self._answers.pop(number)
        if answer.get("type") == "error":
            raise RuntimeError(f"{method}: {answer.get('error')}: {answer.get('message')}")
        return answer["result"]

    # --- selenium's part ---------------------------------------------------------------------

    def get(self, url):
        try:
            self.command("browsingContext.navigate",
                         {"context": self.context, "url": url, "wait": "complete"})
        except RuntimeError as e:
            # Changing only the fragment of the same page is a navigation that loads nothing.
            if "aborted" not in str(e):
                raise

    @property
    def current_url(self):
        return self.command("browsingContext.getTree",
                            {"root": self.context, "maxDepth": 0})["contexts"][0]["url"]

    def _call(self, declaration, args, wait):
        for attempt in range(50):
            try:
                result = self.command("script.callFunction", {
                    "functionDeclaration": declaration, "awaitPromise": wait,
                    "arguments": [_local(a) for a in args], "target": {"context": self.context},
                    "resultOwnership": "none",
                    "serializationOptions": {"maxObjectDepth": 8, "maxDomDepth": 0}})
                break
            except RuntimeError as e:
                # The page went away under the script (a navigation): run it in the next one.
                if attempt < 49 and ("no such frame" in str(e) or "discarded" in str(e)
                                     or "destroyed" in str(e)):
                    time.sleep(0.1)
                    continue
                raise
        if result["type"] == "exception":
            details = result["exceptionDetails"]
            raise JavascriptError(details.get("text", "") or json.dumps(details)[:300])
        return _python(result["result"])

    def execute_script(self, source, *args):
        return self._call("function () {\n" + source + "\n}", args, False)

    def execute_async_script(self, source, *args):
        # selenium's form: the script ends by calling its last argument with the result.
        return self._call(
            "function (...given) { return new Promise((done) => { (function () {\n" + source +
            "\n}).apply(this, [...given, done]); }); }", args, True)

    def quit(self):
        try:
            if self._ws is not None:
                try:
                    self.command("browser.close", {}, timeout=10)
                except Exception:
                    pass
                self._ws.close()
        finally:
            try:
                self._process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(self._process.pid, 9)
                self._process.wait()
            self._log.close()
            self._x.kill()
            self._x.wait()

    # --- the engine-neutral layer's part ----------------------------------------------------

    def perform(self, source):
        self.command("input.performActions", {"context": self.context, "actions": [source]})

    def pointer(self, kind, x, y, buttons, button):
        """A mouse event at viewport pixel (X, Y): mouseMoved, mousePressed or mouseReleased (the
        DevTools protocol's names); the button stays down across calls, as a person's would."""
        actions = [{"type": "pointerMove", "x": x, "y": y, "origin": "viewport"}]
        number = {"left": 0, "middle": 1, "right": 2}.get(button, 0)
        if kind == "mousePressed":
            actions.append({"type": "pointerDown", "button": number})
        elif kind == "mouseReleased":
            actions.append({"type": "pointerUp", "button": number})
        self.perform({"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
                      "actions": actions})

    def keys(self, text):
        """Keys typed to the focus: each character (selenium's codes for the special keys, which
        are WebDriver's) pressed and released."""
        actions = []
        for k in text:
            actions += [{"type": "keyDown", "value": k}, {"type": "keyUp", "value": k}]
        self.perform({"type": "key", "id": "keyboard", "actions": actions})

    def element(self, element_id):
        result = self.command("script.evaluate", {
            "expression": f"document.getElementById({json.dumps(element_id)})",
            "target": {"context": self.context}, "awaitPromise": False,
            "resultOwnership": "none"})
        if result["type"] == "exception" or result["result"]["type"] != "node":
            raise JavascriptError(f"no element #{element_id}")
        return {"sharedId": result["result"]["sharedId"]}

    def click(self, element_id):
        """A person's click in the middle of the element, brought into view first."""
        x, y = self.execute_script(
            "const e = document.getElementById(arguments[0]);"
            "e.scrollIntoView({block: 'center', inline: 'center'});"
            "const r = e.getBoundingClientRect();"
            "return [r.left + r.width / 2, r.top + r.height / 2]", element_id)
        self.pointer("mousePressed", x, y, 1, "left")
        self.pointer("mouseReleased", x, y, 0, "left")

    def type_into(self, element_id, text):
        self.execute_script("document.getElementById(arguments[0]).focus()", element_id)
        self.keys(text)

    def set_files(self, element_id, paths):
        self.command("input.setFiles", {"context": self.context,
                                        "element": self.element(element_id), "files": paths})

    def add_preload(self, source):
        added = self.command("script.addPreloadScript",
                             {"functionDeclaration": "() => {\n" + source + "\n}"})["script"]
        return lambda: self.command("script.removePreloadScript", {"script": added})

    def console_errors(self):
        """The errors the pages logged since last asked."""
        with self._lock:
            events, self._events = self._events, []
        return [e["params"].get("text") or "" for e in events
                if e.get("method") == "log.entryAdded" and e["params"].get("level") == "error"]

    def clipboard_text(self):
        return clipboard(self.env)
