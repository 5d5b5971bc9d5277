#!/usr/bin/python3
"""What the package and the site say beside the programs, as the build writes it: the reader of
the README they all come from, the manual pages (they render without a warning and say what the
README says) and their translations (po4a: found by man -L, rendered without a warning), the AppStream metadata (it validates and carries the table), the copyright file
(it holds LICENSE) and the site's licences page (make_site writes it and the index links it).

Environment: SOURCE_DIR (the checkout), BUILD_DIR (a configured and built tree),
APPSTREAM_ID_PREFIX (the prefix of the AppStream IDs).
"""
import gzip
import html
import os
import re
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET
from pathlib import Path
from unittest import mock

SOURCE = Path(os.environ["SOURCE_DIR"])
BUILD = Path(os.environ["BUILD_DIR"])
sys.path.insert(0, str(SOURCE / "cmake"))
import programs as program_table  # noqa: E402
import readme  # noqa: E402
import site_templates  # noqa: E402

PROGRAMS = program_table.load(BUILD / "programs.tsv")
DOC = readme.Readme((SOURCE / "README.md").read_text(encoding="utf-8"))
FONTS_COPYRIGHT = Path("/usr/share/doc/fonts-liberation/copyright")


def words(text):
    return " ".join(text.split())


class ReadmeReader(unittest.TestCase):
    SAMPLE = """# Title

## Part

### first

![first](first.png)

What it shows, on
two lines.

```
# not a heading
```

| input | what it does |
|---|---|
| left button | drags `a` point |

A note with **bold**.

### second

Second.

## Next part

Other.
"""

    def test_spans(self):
        cases = [
            ("plain", [("text", "plain", "")]),
            ("a `b-c` d", [("text", "a ", ""), ("code", "b-c", ""), ("text", " d", "")]),
            ("**Esc** ends", [("bold", "Esc", ""), ("text", " ends", "")]),
            ("[`x`](#x) and [doc](docs/d.md)",
             [("link", "`x`", "#x"), ("text", " and ", ""), ("link", "doc", "docs/d.md")]),
            ("an unclosed ` stays text", [("text", "an unclosed ` stays text", "")]),
        ]
        for md, expected in cases:
            with self.subTest(md):
                self.assertEqual([(s.kind, s.text, s.target) for s in readme.spans(md)], expected)

    def test_inline_html(self):
        # The site's rendering: a section's link goes to its page, a link into the README's
        # folder keeps only its text (the site has none of those files), text is escaped.
        page = lambda name: f"{name}.html"
        cases = [("**Esc** ends `a<b`", "<strong>Esc</strong> ends <code>a&lt;b</code>"),
                 ("[`x`](#cubic_bezier) & [doc](docs/d.md)",
                  '<a href="cubic_bezier.html">`x`</a> &amp; doc')]
        for md, expected in cases:
            with self.subTest(md):
                self.assertEqual(readme.inline_html(md, page), expected)

    def test_a_section_ends_at_a_heading_of_its_level_or_above_and_not_in_code(self):
        doc = readme.Readme(self.SAMPLE)
        first = doc.section("first")
        self.assertIn("# not a heading", first)
        self.assertIn("A note with", first)
        self.assertNotIn("Second.", first)
        part = doc.section("Part")
        self.assertIn("Second.", part)  # a ## section keeps its ### ones
        self.assertNotIn("Other.", part)

    def test_a_program_in_its_three_parts(self):
        text = readme.Readme(self.SAMPLE).program("first")
        self.assertEqual([(b.kind, b.text) for b in text.intro],
                         [("paragraph", "What it shows, on two lines."), ("code", "# not a heading")])
        self.assertEqual(text.inputs, [("left button", "drags `a` point")])
        self.assertEqual([b.text for b in text.notes], ["A note with **bold**."])

    def test_what_the_generators_cannot_do_without_is_named(self):
        cases = [
            ("a missing section", lambda d: d.section("third"), "no section 'third'"),
            ("no table of inputs", lambda d: d.program("second"), "no table '| input | what it does |'"),
            ("no table of that header", lambda d: d.table("first", ["exit code", "meaning"]),
             "no table '| exit code | meaning |'"),
        ]
        doc = readme.Readme(self.SAMPLE)
        for name, call, message in cases:
            with self.subTest(name), self.assertRaisesRegex(readme.ReadmeError, re.escape(message)):
                call(doc)

    def test_malformed_blocks_are_refused(self):
        cases = [("```\nnever closed\n", "never closed"),
                 ("| a | b |\n| c | d |\n", "no line of dashes")]
        for text, message in cases:
            with self.subTest(message), self.assertRaisesRegex(readme.ReadmeError, message):
                readme.blocks(text)

    def test_every_program_of_the_table_has_its_row_and_section(self):
        overview = DOC.overview()
        for p in PROGRAMS:
            with self.subTest(p.name):
                self.assertIn(p.name, overview)
                self.assertTrue(DOC.program(p.name).inputs)


def render(page, width=2000):
    """The page as text, and what man and groff warned of: man as lintian runs it (at its own
    width), groff at this width. A wide page without hyphenation keeps the README's sentences
    whole, so they can be looked for."""
    env = {"PATH": os.environ["PATH"], "LC_ALL": "C.UTF-8"}
    man = subprocess.run(["man", "--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z", str(page)],
                         capture_output=True, text=True, env=env)
    groff = subprocess.run(["groff", "-k", "-ww", "-man", "-Tutf8", f"-rLL={width}n", "-rHY=0",
                            "-P-cbou", str(page)], capture_output=True, text=True, env=env)
    return groff.stdout, man.returncode + groff.returncode, man.stderr + groff.stderr


class ManualPages(unittest.TestCase):
    MAN = BUILD / "packaging" / "man"

    def test_pages_render_without_warnings_at_any_width(self):
        pages = [self.MAN / f"{p.name}.1" for p in PROGRAMS] + [self.MAN / "geometry-demos.7"]
        for page in pages:
            for width in (78, 2000):
                with self.subTest(page=page.name, width=width):
                    _, code, warnings = render(page, width)
                    self.assertEqual(code, 0)
                    self.assertEqual(warnings, "")

    def test_each_page_says_what_the_readme_says(self):
        overview = DOC.overview()
        for p in PROGRAMS:
            with self.subTest(p.name):
                text, _, _ = render(self.MAN / f"{p.name}.1")
                flat = words(text)
                self.assertIn(f"{p.name} - {readme.plain(overview[p.name].shows)}", flat)
                self.assertIn(f"ends on {readme.plain(overview[p.name].ends)}.", flat)
                self.assertIn(p.caption, flat)
                program = DOC.program(p.name)
                for block in program.intro + program.notes:
                    if block.kind == "paragraph":
                        self.assertIn(words(readme.plain(block.text)), flat)
                for what, does in program.inputs:
                    # The input as a tag, what it does beside it or under it.
                    tagged = (r"^\s+" + re.escape(words(readme.plain(what))) + r"(\n\s+|\s\s+)"
                              + re.escape(words(readme.plain(does))) + "$")
                    self.assertTrue(re.search(tagged, text, re.M), f"no input '{what}: {does}'")
                for section in ("INPUTS", "ENVIRONMENT", "EXIT STATUS", "SEE ALSO"):
                    self.assertRegex(text, re.compile(f"^{section}$", re.M))
                self.assertIn("GFX_SCRIPT=FILE", text)
                self.assertIn("geometry-demos(7)", flat)

    def test_whatis_names_each_program(self):
        # mandb takes the NAME line through lexgrog: what apropos shows must be the README's words.
        overview = DOC.overview()
        for p in PROGRAMS:
            with self.subTest(p.name):
                out = subprocess.run(["lexgrog", str(self.MAN / f"{p.name}.1")],
                                     capture_output=True, text=True, check=True).stdout
                self.assertEqual(out.split(": ", 1)[1].strip(),
                                 f'"{p.name} - {readme.plain(overview[p.name].shows)}"')

    def test_the_suite_page_lists_every_program_and_says_what_the_readme_says(self):
        text, _, _ = render(self.MAN / "geometry-demos.7")
        flat = words(text)
        for p in PROGRAMS:
            self.assertRegex(text, re.compile(f"^\\s+{p.name}$", re.M))
        for title in ("Recording a session", "The values beside the picture",
                      "Running a program without a window"):
            self.assertRegex(text, re.compile(f"^{title.upper()}$", re.M))
            for block in readme.blocks(DOC.section(title)):
                with self.subTest(title=title, block=(block.text or str(block.rows))[:40]):
                    if block.kind == "paragraph":
                        self.assertIn(words(readme.plain(block.text)), flat)
                    elif block.kind == "code":
                        for code in block.text.splitlines():
                            self.assertIn(code.strip(), text)
                    elif block.kind == "table":
                        for row in block.rows:
                            self.assertIn(words(" ".join(readme.plain(c) for c in row)), flat)

    def test_compressed_as_debian_asks(self):
        # gzip -9n: the page itself, no name, no time, maximum compression.
        for p in PROGRAMS:
            with self.subTest(p.name):
                packed = (self.MAN / f"{p.name}.1.gz").read_bytes()
                self.assertEqual(gzip.decompress(packed), (self.MAN / f"{p.name}.1").read_bytes())
                flags, mtime, xfl = packed[3], packed[4:8], packed[8]
                self.assertEqual((flags & 0x08, mtime, xfl), (0, b"\0\0\0\0", 2))


class AppStream(unittest.TestCase):
    DIR = BUILD / "packaging" / "metainfo"
    PREFIX = os.environ["APPSTREAM_ID_PREFIX"]

    def test_one_file_per_program_and_no_other(self):
        self.assertEqual(sorted(f.name for f in self.DIR.iterdir()),
                         sorted(f"{self.PREFIX}.{p.name}.metainfo.xml" for p in PROGRAMS))

    def test_each_validates_without_errors_or_warnings(self):
        for p in PROGRAMS:
            with self.subTest(p.name):
                r = subprocess.run(["appstreamcli", "validate", "--no-net", "--no-color",
                                    str(self.DIR / f"{self.PREFIX}.{p.name}.metainfo.xml")],
                                   capture_output=True, text=True)
                self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
                self.assertNotRegex(r.stdout, re.compile(r"^\s*[EW]: ", re.M))

    def test_each_carries_the_table(self):
        version = re.search(r"project\(\S+ VERSION (\S+)", (SOURCE / "CMakeLists.txt").read_text()).group(1)
        for p in PROGRAMS:
            with self.subTest(p.name):
                c = ET.parse(self.DIR / f"{self.PREFIX}.{p.name}.metainfo.xml").getroot()
                self.assertEqual(c.get("type"), "desktop-application")
                self.assertEqual(c.findtext("id"), f"{self.PREFIX}.{p.name}")
                self.assertEqual(c.findtext("name"), p.title)
                self.assertEqual(c.findtext("summary"), p.summary)
                # msgfmt --xml put po/ro.po's translations beside them, and the manual pages'
                # (po/man/ro.po) beside each paragraph of the description, with their markup.
                lang = "{http://www.w3.org/XML/1998/namespace}lang"
                romanian = {e.tag: e.text for e in c if e.get(lang) == "ro"}
                self.assertEqual(sorted(romanian), ["developer_name", "name", "summary"])
                self.assertNotIn(p.title, romanian.values())
                paragraphs = list(c.find("description"))
                english = [e for e in paragraphs if e.get(lang) is None]
                translated = [e for e in paragraphs if e.get(lang) == "ro"]
                self.assertEqual([e.tag for e in translated], [e.tag for e in english])
                for en, ro in zip(english, translated):
                    self.assertNotEqual("".join(ro.itertext()), "".join(en.itertext()))
                    # The same code (gettext folds runs of blanks into one).
                    code = lambda e: [" ".join(x.text.split()) for x in e if x.tag == "code"]
                    self.assertEqual(code(ro), code(en))
                    self.assertNotIn("<", "".join(ro.itertext()))
                self.assertEqual((c.findtext("metadata_license"), c.findtext("project_license")),
                                 ("MIT", "MIT"))
                self.assertIn("Education", [e.text for e in c.iter("category")])
                launchable = c.findtext("launchable")
                self.assertTrue((BUILD / "packaging" / launchable).is_file(), launchable)
                self.assertEqual(c.findtext("provides/binary"), p.name)
                self.assertEqual(c.find("releases/release").get("version"), version)
                first = "".join(c.find("description/p").itertext())
                intro = next(b for b in DOC.program(p.name).intro if b.kind == "paragraph")
                self.assertEqual(first, readme.plain(intro.text))


def man_languages():
    line = next(l for l in (SOURCE / "po" / "man" / "po4a.cfg").read_text(encoding="utf-8").splitlines()
                if l.startswith("[po4a_langs]"))
    return line.split()[1:]


class TranslatedManualPages(unittest.TestCase):
    """The pages po4a translated (po/man/LL.po): as man finds them for a reader of that language
    in a tree laid out as installed, rendered without a warning by man and by groff -ww."""
    L10N = BUILD / "packaging" / "man-l10n"

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.manpath = Path(cls.tmp.name)
        for lang in man_languages():
            for page in (cls.L10N / lang).glob("*.gz"):
                section = page.name[:-len(".gz")].rsplit(".", 1)[1]
                folder = cls.manpath / lang / f"man{section}"
                folder.mkdir(parents=True, exist_ok=True)
                (folder / page.name).write_bytes(page.read_bytes())

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def man(self, lang, *args):
        env = {"PATH": os.environ["PATH"], "LC_ALL": "C.UTF-8", "MANPATH": str(self.manpath),
               "MANWIDTH": "2000", "MAN_KEEP_FORMATTING": ""}
        return subprocess.run(["man", "-L", lang, "--warnings", "-E", "UTF-8", *args],
                              capture_output=True, text=True, env=env)

    def test_every_page_is_translated_and_renders_without_warnings(self):
        english = {p.name: p.caption for p in PROGRAMS}
        for lang in man_languages():
            for name, section in [(n, "1") for n in english] + [("geometry-demos", "7")]:
                with self.subTest(lang=lang, page=name):
                    plain = self.L10N / lang / f"{name}.{section}"
                    self.assertEqual(gzip.decompress((self.L10N / lang / f"{name}.{section}.gz").read_bytes()),
                                     plain.read_bytes())
                    r = self.man(lang, section, name)
                    self.assertEqual((r.returncode, r.stderr), (0, ""))
                    # man found the translation, not the English page beside it.
                    where = self.man(lang, "-w", section, name).stdout.strip()
                    self.assertEqual(where, str(self.manpath / lang / f"man{section}" / f"{name}.{section}.gz"))
                    for width in (78, 2000):
                        _, code, warnings = render(plain, width)
                        self.assertEqual((code, warnings), (0, ""))
                    if name in english:
                        self.assertIn(english[name], r.stdout)  # the caption, as the window has it
                        english_page, _, _ = render(ManualPages.MAN / f"{name}.{section}")
                        self.assertNotIn("DESCRIPTION", r.stdout)
                        self.assertNotEqual(words(r.stdout), words(english_page))

    def test_the_guide_is_translated(self):
        guide = (SOURCE / "docs" / "guide.md").read_text(encoding="utf-8")
        for lang in man_languages():
            with self.subTest(lang=lang):
                translated = (self.L10N / f"guide.{lang}.md").read_text(encoding="utf-8")
                # The same shape (headings, the list of the programs), other words.
                shape = lambda t: [l.split(" ", 1)[0] for l in t.splitlines() if l.startswith(("#", "- `"))]
                self.assertEqual(shape(translated), shape(guide))
                self.assertNotEqual(translated.splitlines()[0], guide.splitlines()[0])


class Copyright(unittest.TestCase):
    def test_the_copyright_file_holds_the_licence_of_the_checkout(self):
        text = (BUILD / "packaging" / "copyright").read_text(encoding="utf-8")
        licence = (SOURCE / "LICENSE").read_text(encoding="utf-8")
        holder = re.search(r"^Copyright \(c\) (.+)$", licence, re.M).group(1)
        self.assertRegex(text, re.compile(f"^Copyright: {re.escape(holder)}$", re.M))
        body = text.split("\n\nLicense: Expat\n", 1)[1]
        unfolded = "\n".join("" if line == " ." else line[1:] for line in body.rstrip("\n").split("\n"))
        self.assertEqual(unfolded, licence.split(holder + "\n\n", 1)[1].rstrip("\n"))


class SiteLicences(unittest.TestCase):
    """make_site's licences page, on a FreeType source of a few lines (the real one is in the web
    build only) and the fonts' copyright file as Debian installs it."""

    FTL = '''                    The FreeType Project LICENSE

  Credit line, as asked:

   """
    Portions of this software are copyright © <year> The FreeType
    Project (www.freetype.org).  All rights reserved.
   """

  Please replace <year> with the value from the FreeType version.
'''

    ZLIB = "Files: *\nCopyright: 1995-2022 Jean-loup Gailly and Mark Adler\nLicense: Zlib\n"
    LIBPNG = "Files: *\nCopyright: 1995-2018 The PNG Reference Library Authors\nLicense: libpng-2.0\n"
    PNG_VERSIONS = "zlib 1:1.2.13.dfsg-1\nlibpng1.6 1.6.39-2+deb12u5\n"

    def make(self, ftl=FTL, fonts_copyright=FONTS_COPYRIGHT, png_versions=PNG_VERSIONS):
        tmp = Path(self.enterContext(tempfile.TemporaryDirectory()))
        # What cmake/debian_sources/web.sh keeps of the zlib and libpng in the picture writer.
        png = tmp / "png-licences"
        png.mkdir()
        for name, text in [("zlib.copyright", self.ZLIB), ("libpng1.6.copyright", self.LIBPNG),
                           ("versions", png_versions)]:
            (png / name).write_text(text, encoding="utf-8")
        freetype = tmp / "freetype-2.12.1+dfsg"
        for path, text in [("docs/FTL.TXT", ftl),
                           ("include/freetype/freetype.h", " * Copyright (C) 1996-2022 by\n"),
                           ("debian/changelog", "freetype (2.12.1+dfsg-5) bookworm; urgency=medium\n")]:
            (freetype / path).parent.mkdir(parents=True, exist_ok=True)
            (freetype / path).write_text(text, encoding="utf-8")
        if not isinstance(fonts_copyright, Path):
            (tmp / "copyright").write_text(fonts_copyright, encoding="utf-8")
            fonts_copyright = tmp / "copyright"
        site = tmp / "site"
        # The recordings' checker is the programs' own reader, built for node in the web build
        # only; here a stand-in names the one committed recording's program.
        checker = [sys.executable, "-c", "import sys; [print('cubic_bezier') for _ in sys.argv[1:]]"]
        r = subprocess.run([sys.executable, "-B", str(SOURCE / "cmake" / "make_site.py"),
                            "--freetype-source", str(freetype), "--png-licences", str(png),
                            "--fonts-copyright", str(fonts_copyright),
                            "--fonts-version", "1:1.07.4-11", "--", str(SOURCE), str(site),
                            str(BUILD / "programs.tsv")] + checker,
                           capture_output=True, text=True)
        return site, r

    def test_the_index_links_the_licences_page(self):
        site, r = self.make()
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn('href="licences.html"', (site / "index.html").read_text(encoding="utf-8"))

    def test_the_page_holds_each_licence_as_its_source_has_it(self):
        site, r = self.make()
        self.assertEqual(r.returncode, 0, r.stderr)
        # The values inside a translated sentence are marked <var> for the translator's catalog.
        raw = re.sub(r"</?var>", "", (site / "licences.html").read_text(encoding="utf-8"))
        page = html.unescape(raw)
        self.assertIn((SOURCE / "LICENSE").read_text(encoding="utf-8").strip(), page)
        self.assertIn("Portions of this software are copyright © 2022 The FreeType Project "
                      "(www.freetype.org). All rights reserved.", page)
        self.assertIn("The FreeType Project LICENSE", page)
        self.assertIn("2.12.1+dfsg-5", page)
        fonts = FONTS_COPYRIGHT.read_text(encoding="utf-8")
        self.assertIn(fonts.rstrip(), page)
        # A copyright file that names a common licence instead of holding it: its text goes too.
        for path in re.findall(r"/usr/share/common-licenses/[A-Za-z0-9.+-]*[A-Za-z0-9+]", fonts):
            self.assertIn(Path(path).read_text(encoding="utf-8").rstrip(), page)
        self.assertIn("apt-get source fonts-liberation=1:1.07.4-11", page)
        # The picture writer's zlib and libpng: their copyright files and Debian versions.
        for text in (self.ZLIB, self.LIBPNG):
            self.assertIn(text.rstrip(), page)
        self.assertIn("<code>zlib</code> 1:1.2.13.dfsg-1", raw)
        self.assertIn("<code>libpng1.6</code> 1.6.39-2+deb12u5", raw)
        self.assertIn("zlib 1.2.13 and libpng 1.6.39", page)

    def test_missing_notices_stop_the_site(self):
        cases = [("a licence without its credit line", {"ftl": "The FreeType Project LICENSE\n"},
                  "no credit line"),
                 ("a common licence that is not there",
                  {"fonts_copyright": "License: see /usr/share/common-licenses/NO-SUCH-1.0.\n"},
                  "refers to /usr/share/common-licenses/NO-SUCH-1.0, which is missing"),
                 ("a picture writer whose libpng is not named",
                  {"png_versions": "zlib 1:1.2.13.dfsg-1\n"}, "names no libpng1.6")]
        for name, kwargs, message in cases:
            with self.subTest(name):
                _, r = self.make(**kwargs)
                self.assertNotEqual(r.returncode, 0)
                self.assertIn(message, r.stderr)


class SiteTemplates(unittest.TestCase):
    """The site's pages are templates filled field by field: a field that the template and its
    filler do not both name stops the site, naming the template, instead of leaving a hole or a
    `$field` in a page."""

    def fill(self, text, **fields):
        tmp = Path(self.enterContext(tempfile.TemporaryDirectory()))
        (tmp / "part.html").write_text(text, encoding="utf-8")
        with mock.patch.object(site_templates, "TEMPLATES", tmp):
            return site_templates.fill("part", **fields)

    def test_a_template_is_its_text_with_the_fields_in_place(self):
        # The file's own last newline is not the template's: a part fills a line of its page.
        self.assertEqual(self.fill("<p>$a costs $$5</p>\n<p>${a}s</p>\n", a="1"),
                         "<p>1 costs $5</p>\n<p>1s</p>")

    def test_fields_that_do_not_match_stop_the_site(self):
        cases = [("a field the template does not name", "<p>$a</p>\n", {"a": "1", "b": "2"}),
                 ("a field nobody gives", "<p>$a $b</p>\n", {"a": "1"}),
                 ("a dollar that starts no field", "<p>$a for $ 5</p>\n", {"a": "1"})]
        for name, text, fields in cases:
            with self.subTest(name):
                with self.assertRaises(SystemExit) as stop:
                    self.fill(text, **fields)
                self.assertIn("part.html", str(stop.exception))


if __name__ == "__main__":
    unittest.main()
