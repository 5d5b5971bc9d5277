#!/usr/bin/python3
"""Recordings whose names mean something in an address or to CMake (`a+b.rec`, `curs #3.rec`,
`a&b.rec`, a quote, a semicolon, `%`, `?`): the build takes them, and forgets one that is removed;
the index links each so that it replays, on the hosted site and from the offline folder; the
service worker keeps the site with them. Index links of `+ # &` gave a 404, and a quote stopped
the build with a CMake error that stayed after the file was gone."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import urllib.parse
from pathlib import Path

from selenium.webdriver.common.by import By

from browser import BrowserTest, exit_code, serve, status_text, wait_for

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "cmake"))
import make_offline  # noqa: E402
import make_site  # noqa: E402
import site_templates  # noqa: E402

NAMES = ["a+b.rec", "curs #3.rec", "a&b.rec", 'say "hi".rec', "half;half.rec", "100%.rec",
         "why?.rec", "$HOME.rec"]
# Short, and ended by its own Esc.
RECORDING = ('# recorded session of cubic_bezier ("CURBELE BEZIER CUBICE")\n'
             "# t=0\n400 300 0 x3\n# t=50\n400 300 0 : 27\n")


class TheBuild(unittest.TestCase):
    """The rule of cmake/web.cmake that makes the site's pages again when web/recordings changes,
    in a project of its own: a stand-in for the pages copies the digest."""

    PROJECT = """cmake_minimum_required(VERSION 3.25)
project(recording_names NONE)
include({root}/cmake/recordings_digest.cmake)
recordings_digest({recordings} ${{CMAKE_BINARY_DIR}}/recordings.digest)
add_custom_command(OUTPUT ${{CMAKE_BINARY_DIR}}/pages.txt
  COMMAND ${{CMAKE_COMMAND}} -E copy
          ${{CMAKE_BINARY_DIR}}/recordings.digest ${{CMAKE_BINARY_DIR}}/pages.txt
  DEPENDS ${{CMAKE_BINARY_DIR}}/recordings.digest
  VERBATIM)
add_custom_target(pages ALL DEPENDS ${{CMAKE_BINARY_DIR}}/pages.txt)
add_dependencies(pages recordings_digest)
"""

    def test_any_name_builds_and_a_removed_one_leaves_nothing_behind(self):
        with tempfile.TemporaryDirectory(prefix="recording_names.") as work:
            work = Path(work)
            source, recordings, build = work / "source", work / "recordings", work / "build"
            source.mkdir()
            recordings.mkdir()
            (source / "CMakeLists.txt").write_text(
                self.PROJECT.format(root=ROOT, recordings=recordings), encoding="utf-8")
            (recordings / "plain.rec").write_text(RECORDING, encoding="utf-8")
            pages = build / "pages.txt"

            def run(*command):
                r = subprocess.run(command, capture_output=True, text=True, timeout=120)
                self.assertEqual(r.returncode, 0, f"{' '.join(command)}:\n{r.stdout}{r.stderr}")

            def made():
                run("cmake", "--build", str(build))
                return pages.stat().st_mtime_ns, pages.read_text()

            run("cmake", "-G", "Ninja", "-S", str(source), "-B", str(build))
            before = made()
            for name in NAMES:
                (recordings / name).write_text(RECORDING, encoding="utf-8")
            steps = [("the names added", True), ("nothing changed", False)]
            with_them = None
            for step, remade in steps:
                with self.subTest(step):
                    after = made()
                    self.assertEqual(after != before, remade, "the pages made again")
                    before = with_them = after
            with self.subTest("one of them changed"):
                (recordings / 'say "hi".rec').write_text(RECORDING + ": 32\n", encoding="utf-8")
                after = made()
                self.assertNotEqual(after[1], with_them[1])
                before = after
            with self.subTest("the names removed"):
                for name in NAMES:
                    (recordings / name).unlink()
                after = made()
                self.assertNotEqual(after[1], before[1])
                run("cmake", str(build))  # and the build configures again
                made()

    def test_a_name_no_address_carries_stops_the_build_in_one_line(self):
        for name in NAMES:
            make_site.check_name(Path(name))
        for name in ("two\nlines.rec", "tab\t.rec", "\u202egnp.rec", "bytes\udcff.rec"):
            with self.subTest(ascii(name)), self.assertRaises(SystemExit) as refused:
                make_site.check_name(Path("web/recordings") / name)
            line = str(refused.exception.code)
            self.assertIn("rename the file", line)
            self.assertNotIn("\n", line)


class OnTheSite(BrowserTest):
    """A copy of the site whose index lists the recordings of NAMES, made by the site's own
    generators, hosted and as the offline folder."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        work = Path(cls.work)
        recordings = work / "recordings"
        recordings.mkdir()
        for name in NAMES:
            (recordings / name).write_text(RECORDING, encoding="utf-8")
        cls.names_site = work / "names_site"
        shutil.copytree(cls.site, cls.names_site)
        shutil.rmtree(cls.names_site / "recordings", ignore_errors=True)
        checker = ["node", str(Path(cls.site).parent / "tools" / "recording_check.js")]
        listed = make_site.copy_recordings(recordings, cls.names_site / "recordings",
                                           {p.name: p.caption for p in cls.programs}, checker)
        site_templates.write(cls.names_site / "index.html", "index", programs="",
                             recordings=listed, join="")
        make_offline.write_service_worker(
            cls.names_site, Path(ROOT) / "packaging" / "icons" / "256x256" / "bezier_curve.png")
        cls.names_offline = work / "names_offline"
        make_offline.write_offline(cls.names_site, cls.names_offline)
        server, cls.names_base = serve(str(cls.names_site), cls.served)
        cls.addClassCleanup(server.server_close)
        cls.addClassCleanup(server.shutdown)

    def test_each_name_replays_from_the_index(self):
        for base in (self.names_base, "file://" + str(self.names_offline)):
            self.driver.get(f"{base}/index.html")
            links = {a.text: a.get_attribute("href") for a in
                     self.driver.find_elements(By.CSS_SELECTOR, ".recordings a")}
            self.assertEqual(sorted(links), sorted(NAMES))
            for name, link in links.items():
                with self.subTest(base.split(":")[0], name=name):
                    self.driver.get(link)
                    wait_for(self.driver, "the replay's end or a refusal",
                             lambda d: exit_code(d) is not None or status_text(d))
                    self.assertEqual(exit_code(self.driver), "0", status_text(self.driver))
                    self.assertEqual(self.driver.execute_script(
                        "return document.body.dataset.replay ?? null"), "1")

    def test_the_service_worker_keeps_the_site_with_them(self):
        """The service worker's list names each file by its address: `#` in a name cut the address
        there, and the site was never kept."""
        self.driver.get(f"{self.names_base}/index.html")
        kept = self.driver.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "navigator.serviceWorker.ready.then(async () => {"
            "  const urls = [];"
            "  for (const n of await caches.keys())"
            "    for (const r of await (await caches.open(n)).keys())"
            "      urls.push(new URL(r.url).pathname);"
            "  done(urls); });")
        files = {"/" + p.relative_to(self.names_site).as_posix()
                 for p in self.names_site.rglob("*") if p.is_file()}
        self.assertEqual({urllib.parse.unquote(u) for u in kept}, (files - {"/sw.js"}) | {"/"})


if __name__ == "__main__":
    unittest.main(verbosity=2)
