"""po/check_catalog.py against a small domain of its own (a script, a page template and their
Romanian catalog), whole and then wrong in one way each: the check must pass the first and name
the fault of each other one."""
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
CHECK = ROOT / "po" / "check_catalog.py"

SCRIPT = 'say(_("The program has ended."));\nsay(_("Copied %s rows.", n));\n'
TEMPLATE = ('<!doctype html>\n<html><head><title>Licences</title></head>\n<body>\n'
            '<p data-i18n>See <a href="x.html">the text</a>.</p>\n'
            '<button title="Save it">Save</button>\n</body></html>\n')
GOOD = {"The program has ended.": "Programul s-a încheiat.",
        "Copied %s rows.": "S-au copiat %s rânduri.",
        "Licences": "Licențe",
        'See <a href="x.html">the text</a>.': 'Vezi <a href="x.html">textul</a>.',
        "Save it": "Salvează-l",
        "Save": "Salvează"}


def po_text(messages, fuzzy=()):
    out = ['msgid ""', 'msgstr ""', '"Content-Type: text/plain; charset=UTF-8\\n"',
           '"Language: ro\\n"', ""]
    for msgid, msgstr in messages.items():
        flags = ["fuzzy"] if msgid in fuzzy else []
        if "%s" in msgid:
            flags.append("javascript-format")
        if flags:
            out.append("#, " + ", ".join(flags))
        esc = lambda s: s.replace('"', '\\"')
        out += [f'msgid "{esc(msgid)}"', f'msgstr "{esc(msgstr)}"', ""]
    return "\n".join(out)


class CheckCatalogTest(unittest.TestCase):
    def setUp(self):
        self.root = Path(tempfile.mkdtemp(prefix="check_catalog_"))
        self.addCleanup(shutil.rmtree, self.root)
        (self.root / "web" / "templates").mkdir(parents=True)
        (self.root / "web" / "page.js").write_text(SCRIPT, encoding="utf-8")
        (self.root / "web" / "templates" / "page.html").write_text(TEMPLATE, encoding="utf-8")
        self.po = self.root / "po"
        self.po.mkdir()
        (self.po / "POTFILES.in").write_text("# the fixture\nweb/page.js\nweb/templates/page.html\n",
                                             encoding="utf-8")

    def check(self, messages, fuzzy=(), manual=None):
        (self.po / "ro.po").write_text(po_text(messages, fuzzy), encoding="utf-8")
        if manual is not None:  # the manual pages' catalog beside it
            (self.po / "man").mkdir(exist_ok=True)
            (self.po / "man" / "ro.po").write_text(po_text(manual), encoding="utf-8")
        done = subprocess.run([sys.executable, str(CHECK), str(self.po), "fixture",
                               str(self.root)], capture_output=True, text=True)
        return done.returncode, done.stdout + done.stderr

    def test_a_whole_catalog_passes(self):
        code, out = self.check(GOOD)
        self.assertEqual(code, 0, out)
        # beside a manual pages' catalog that says the messages they share the same way
        code, out = self.check(GOOD, manual={"Save": "Salvează", "Another page": "Altă pagină"})
        self.assertEqual(code, 0, out)

    def test_each_fault_is_named(self):
        without_save = {k: v for k, v in GOOD.items() if k != "Save"}
        cases = [
            ("missing", without_save, (), None, "missing 'Save'"),
            ("stale", {**GOOD, "Gone": "Dispărut"}, (), None, "stale 'Gone'"),
            ("untranslated", {**GOOD, "Save": ""}, (), None, "untranslated"),
            ("fuzzy", GOOD, ("Save",), None, "fuzzy"),
            ("cedilla", {**GOOD, "Save": "Salveaza\u015fi"}, (), None, "cedilla"),
            ("format", {**GOOD, "Copied %s rows.": "S-au copiat rânduri."}, (), None, "msgfmt"),
            ("translated otherwise in the manual pages' catalog", GOOD, (),
             {"Save": "Păstrează", "Another page": "Altă pagină"}, "'Save' is translated otherwise"),
        ]
        for name, messages, fuzzy, manual, expected in cases:
            with self.subTest(name):
                shutil.rmtree(self.po / "man", ignore_errors=True)
                code, out = self.check(messages, fuzzy, manual)
                self.assertEqual(code, 1, out)
                self.assertIn(expected, out)

    def test_a_sentence_cut_by_markup_stops_the_extraction(self):
        (self.root / "web" / "templates" / "page.html").write_text(
            "<p>See <a href=\"x.html\">the text</a>.</p>\n", encoding="utf-8")
        code, out = self.check(GOOD)
        self.assertEqual(code, 1, out)
        self.assertIn("mark it data-i18n", out)

    def test_a_field_inside_a_message_stops_the_extraction(self):
        (self.root / "web" / "templates" / "page.html").write_text(
            "<p>Version $version of the site</p>\n", encoding="utf-8")
        code, out = self.check(GOOD)
        self.assertEqual(code, 1, out)
        self.assertIn("field", out)


if __name__ == "__main__":
    unittest.main()
