#!/usr/bin/python3
"""The suite without a network. The offline folder opens from the disk (file://, where a page can
fetch nothing): every page draws the desktop's picture, the index lists and replays its
recordings, a name it does not carry (`constructor`) is refused in one line, a session records,
opens and saves its picture there, and the zip holds the folder. The hosted site after one visit:
installable, and with the server gone and the network off every page still loads and draws the
desktop's picture; after a new build, a returning visitor gets it, whatever the host says of its
files' freshness."""

import os
import re
import shutil
import sys
import time
import urllib.parse
import zipfile
from pathlib import Path

from selenium.webdriver.common.by import By

from browser import (PICTURES, BrowserTest, canvas_rgb, choose, lesson_fragment, lesson_text,
                     pointer, replay_frames, serve, settle, type_console, wait_exit, wait_for,
                     wait_window)

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "cmake"))
import make_offline  # noqa: E402


def read_if_there(path, default=""):
    if not os.path.exists(path):
        return default
    with open(path, encoding="utf-8") as f:
        return f.read()


def picture_case(name):
    """The README's picture of NAME: its script's text, seed and console answers."""
    script = os.path.join(PICTURES, f"{name}.script")
    return (script, read_if_there(script),
            read_if_there(os.path.join(PICTURES, f"{name}.seed"), "1").strip(),
            read_if_there(os.path.join(PICTURES, f"{name}.stdin")))


class PicturesEverywhere(BrowserTest):
    """Each program's README picture replayed from a link under BASE, against the desktop's."""

    def check_every_page(self, base):
        for p in self.programs:
            with self.subTest(p.name):
                script, text, seed, answers = picture_case(p.name)
                want, _ = self.desktop(p.name, script, seed, answers)
                self.driver.get(f"{base}/{p.name}.html?seed={seed}" + lesson_fragment(text))
                for answer in answers.splitlines():
                    type_console(self.driver, answer)
                self.assertEqual(wait_exit(self.driver, timeout=60), "0")
                self.assertSamePicture(canvas_rgb(self.driver), want,
                                       f"{base.split(':')[0]}-{p.name}")

    def check_index_recordings(self, base):
        """The index's pictures load and its recordings replay to the desktop's picture."""
        self.driver.get(f"{base}/index.html")
        broken = self.driver.execute_script(
            "return [...document.images].filter(i => !(i.complete && i.naturalWidth > 0))"
            ".map(i => i.src)")
        self.assertEqual(broken, [])
        links = self.driver.execute_script(
            "return [...document.querySelectorAll('.recordings a')].map((a) => a.href)")
        self.assertTrue(links, "the index lists no recording")
        for link in links:
            url = urllib.parse.urlsplit(link)
            file = urllib.parse.unquote(urllib.parse.parse_qs(url.query)["replay"][0])
            with self.subTest(file):
                rec = os.path.join(ROOT, "web", file)
                name = url.path.rsplit("/", 1)[-1][:-len(".html")]
                want, _ = self.desktop(name, rec)
                self.driver.get(link)
                wait_for(self.driver, "the replay's start", lambda d: replay_frames(d) > 0)
                choose(self.driver, "replay-speed", "2")
                self.assertEqual(wait_exit(self.driver, timeout=90), "0")
                self.assertSamePicture(canvas_rgb(self.driver), want, f"index-{name}")


class Folder(PicturesEverywhere):

    def folder(self):
        if not os.path.isfile(os.path.join(self.offline, "index.html")):
            raise RuntimeError(f"no offline folder at {self.offline}: build the web preset")
        return "file://" + self.offline

    def test_every_page_opened_from_the_folder_draws_the_desktops_picture(self):
        self.check_every_page(self.folder())

    def test_the_index_opened_from_the_folder_replays_its_recordings(self):
        self.check_index_recordings(self.folder())

    def test_a_lesson_is_recorded_opened_and_saved_from_the_folder(self):
        """Recording, opening a file and saving a picture need no fetch either: the session
        recorded from the folder opens there again and its picture is the desktop's file."""
        self.driver.get(f"{self.folder()}/bezier_curve.html?record&seed=4")
        wait_window(self.driver)
        pointer(self.driver, "mouseMoved", 400, 300)
        pointer(self.driver, "mousePressed", 400, 300, 1, "left")
        settle(self.driver)
        pointer(self.driver, "mouseMoved", 250, 150, 1)
        settle(self.driver)
        pointer(self.driver, "mouseReleased", 250, 150, 0, "left")
        settle(self.driver)
        self.driver.find_element(By.ID, "record-stop").click()
        wait_for(self.driver, "the recording", lambda d: d.execute_script(
            "return document.body.dataset.recording") == "done")
        rec = self.work_file("folder.rec", lesson_text(self.driver))
        want, _ = self.desktop_png("bezier_curve", rec, code=3)
        self.driver.find_element(By.ID, "open-file-input").send_keys(rec)
        wait_for(self.driver, "the page started anew for the file",
                 lambda d: "open=folder.rec" in d.current_url and d.execute_script(
                     "return document.readyState === 'complete'"))
        self.assertEqual(wait_exit(self.driver, timeout=60), "3", "the stopped session's replay")
        png = self.driver.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "gfxPage.picturePng().then(p => done(Array.from(p)), e => done(String(e)));")
        self.assertIsInstance(png, list, png)
        self.assertEqual(bytes(png), want, "the picture saved from the folder")

    def test_a_name_the_folder_does_not_carry_is_refused_in_one_line(self):
        """The recordings it carries were looked up as an object's keys: `constructor` found the
        object's own, and the page stayed black and silent."""
        for name in ("constructor", "__proto__", "toString", "recordings/none.rec"):
            with self.subTest(name):
                self.driver.get(f"{self.folder()}/cubic_bezier.html?replay={name}")
                self.assertRefusedInOneLine(
                    f"Cannot replay {name}: a page opened from a folder can replay only the "
                    "recordings it carries, a link or a file.", "name")

    def test_the_zip_holds_the_folder(self):
        """geometry-demos-web-VERSION.zip, which the web build makes (and --target package):
        the offline folder inside one folder of the zip, file for file."""
        build = os.path.dirname(self.offline)
        zips = [f for f in os.listdir(build) if f.startswith("geometry-demos-web-") and
                f.endswith(".zip")]
        self.assertEqual(len(zips), 1, f"no zip of the offline folder in {build}: build the "
                                       "web preset")
        top = zips[0][:-len(".zip")]
        with zipfile.ZipFile(os.path.join(build, zips[0])) as z:
            held = {i.filename[len(top) + 1:]: i.file_size for i in z.infolist()
                    if not i.is_dir()}
            self.assertTrue(all(i.filename.startswith(top + "/") for i in z.infolist()))
        want = {}
        for folder, _, files in os.walk(self.offline):
            for f in files:
                path = os.path.join(folder, f)
                want[os.path.relpath(path, self.offline)] = os.path.getsize(path)
        self.assertEqual(held, want)


class AfterOneVisit(PicturesEverywhere):

    def test_every_page_works_offline_after_one_visit(self):
        """One visit to the index keeps the site (its service worker, installable as an app);
        with the server stopped and the network emulated as off, every page and the index's
        recordings still load and draw the desktop's pictures."""
        self.driver.get(f"{self.base}/index.html")
        self.assertEqual(
            self.driver.execute_cdp_cmd("Page.getInstallabilityErrors", {})["installabilityErrors"],
            [], "the site is not installable")
        kept = self.driver.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "navigator.serviceWorker.ready.then(async () => {"
            "  const names = await caches.keys();"
            "  const urls = [];"
            "  for (const n of names) for (const r of await (await caches.open(n)).keys())"
            "    urls.push(new URL(r.url).pathname);"
            "  done(urls); });")
        site_files = {"/" + os.path.relpath(os.path.join(folder, f), self.site)
                      for folder, _, files in os.walk(self.site) for f in files}
        self.assertEqual(set(kept), (site_files - {"/sw.js"}) | {"/"},
                         "the service worker keeps another set of files than the site's")
        self.server.shutdown()
        self.server.server_close()
        self.driver.execute_cdp_cmd("Network.enable", {})
        self.driver.execute_cdp_cmd("Network.emulateNetworkConditions",
                                    {"offline": True, "latency": 0, "downloadThroughput": -1,
                                     "uploadThroughput": -1})
        self.addCleanup(self.driver.execute_cdp_cmd, "Network.emulateNetworkConditions",
                        {"offline": False, "latency": 0, "downloadThroughput": -1,
                         "uploadThroughput": -1})
        self.check_every_page(self.base)
        self.check_index_recordings(self.base)


# What a page's service worker keeps: the names of the caches, and a file's text in one of them.
CACHES = """
const done = arguments[arguments.length - 1];
navigator.serviceWorker.ready.then(() => caches.keys()).then(done, (e) => done(String(e)));
"""
CACHED_TEXT = """
const [cache, file, done] = arguments;
caches.open(cache).then((c) => c.match(file)).then((r) => (r ? r.text() : null))
  .then(done, (e) => done(String(e)));
"""


class AfterARebuild(BrowserTest):

    def test_a_returning_visitor_gets_the_new_build(self):
        """A visitor keeps the site, the site is built again with a change and deployed, and the
        visitor comes back: the service worker's new cache holds the new build's files, and the
        next visit runs them. The new cache was filled from the browser's own cache, so a host
        that lets it keep files (max-age) or whose files look old enough to be fresh (a month-old
        Last-Modified) left the old files in it for good."""
        month_ago = time.time() - 30 * 24 * 3600
        icon = os.path.join(ROOT, "packaging", "icons", "256x256", "bezier_curve.png")
        cases = [("Cache-Control: max-age=600", {"Cache-Control": "max-age=600"}, None),
                 ("a month-old Last-Modified", {}, month_ago)]
        for what, headers, dated in cases:
            with self.subTest(what):
                site = os.path.join(self.work, f"deployed-{len(headers)}")
                shutil.copytree(self.site, site)
                if dated:
                    for folder, _, files in os.walk(site):
                        for f in files:
                            os.utime(os.path.join(folder, f), (dated, dated))
                server, base = serve(site, self.served, headers)
                self.addCleanup(server.server_close)
                self.addCleanup(server.shutdown)
                self.driver.get(f"{base}/index.html")
                first = wait_for(self.driver, "the site kept",
                                 lambda d: d.execute_async_script(CACHES))
                self.assertEqual(len(first), 1, first)
                # The new build: a change in a page's script, and its service worker.
                with open(os.path.join(site, "offline.js"), "a", encoding="utf-8") as f:
                    f.write("window.gfxBuild = 2;\n")
                make_offline.write_service_worker(Path(site), Path(icon))
                with open(os.path.join(site, "sw.js"), encoding="utf-8") as f:
                    new = re.search(r'const CACHE = "([^"]+)"', f.read()).group(1)
                self.assertNotIn(new, first)
                self.driver.get(f"{base}/index.html")  # the return, still to the old build
                wait_for(self.driver, "the new build kept instead of the old",
                         lambda d: d.execute_async_script(CACHES) == [new], timeout=60)
                kept = self.driver.execute_async_script(CACHED_TEXT, new, "offline.js")
                self.assertIn("window.gfxBuild = 2;", kept or "",
                              "the new build's cache holds the old build's offline.js")
                self.driver.get(f"{base}/index.html")
                self.assertEqual(self.driver.execute_script("return window.gfxBuild ?? null"), 2,
                                 "the next visit runs the old build")


if __name__ == "__main__":
    import unittest
    unittest.main(verbosity=2)
