"""cmake/program_texts.py, the writer of the programs' table of languages (and of the class hub's
on Windows), over a folder of catalogs that is right, then wrong in one way each: it must write a
table the compiler takes (with no language at all too) and refuse each fault in one line that
names it, writing nothing.

Usage: catalog_table_test.py SOURCE_DIR CXX"""
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

SOURCE = Path(sys.argv[1])
CXX = sys.argv[2]
WRITER = SOURCE / "cmake" / "program_texts.py"
FIXTURE = SOURCE / "tests" / "programs" / "catalogs_fixture"


def catalog(code, name="Name", header_code=None, body='msgid "CURBA BEZIER"\nmsgstr "X"\n'):
    header = [f'"Language: {header_code or code}\\n"', '"Content-Type: text/plain; charset=UTF-8\\n"']
    if name is not None:
        header.append(f'"X-Language-Name: {name}\\n"')
    return 'msgid ""\nmsgstr ""\n' + "\n".join(header) + "\n\n" + body


def write(folder, linguas, catalogs):
    (folder / "LINGUAS").write_text(linguas, encoding="utf-8")
    for code, text in catalogs.items():
        (folder / f"{code}.po").write_text(text, encoding="utf-8")


def run_writer(folder, out, *options):
    return subprocess.run([sys.executable, "-B", str(WRITER), str(folder), str(out), *options],
                          capture_output=True, text=True)


# The class hub's terminal messages on Windows: the site's catalogs (English msgids), as
# hub/CMakeLists.txt writes them.
HUB = ("--source", "en:English", "--function", "hub::hub_catalogs")


def compiles(table):
    return subprocess.run([CXX, "-std=c++20", "-Wall", "-Wextra", "-Werror", "-fsyntax-only",
                           "-I", str(SOURCE / "common"), str(table)],
                          capture_output=True, text=True)


class CatalogTableTest(unittest.TestCase):
    def test_a_table_the_compiler_takes(self):
        cases = [("the fixture", None, ()),
                 ("no language but Romanian", ("# none yet\n", {}), ()),
                 ("a catalog whose texts are all untranslated",
                  ("de\n", {"de": catalog("de", "Deutsch", body='msgid "A"\nmsgstr ""\n')}), ()),
                 ("the hub's, from the site's catalogs", SOURCE / "po", HUB)]
        for what, folder, options in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as work:
                work = Path(work)
                if folder is None:
                    source = FIXTURE
                elif isinstance(folder, Path):
                    source = folder
                else:
                    source = work / "po"
                    source.mkdir()
                    write(source, *folder)
                table = work / "table.cpp"
                done = run_writer(source, table, *options)
                self.assertEqual(done.returncode, 0, done.stderr)
                built = compiles(table)
                self.assertEqual(built.returncode, 0, built.stderr)

    def test_each_fault_is_refused_in_one_line(self):
        good = catalog("fr", "Français")
        cases = [
            ("no name", "fr\n", {"fr": catalog("fr", name=None)}, "fr.po: no X-Language-Name"),
            ("an empty name", "fr\n", {"fr": catalog("fr", name="")}, "fr.po: no X-Language-Name"),
            ("another language's name", "en fr\n",
             {"en": catalog("en", "English"), "fr": catalog("fr", "English")},
             "fr.po: X-Language-Name: English is another language's name"),
            ("another language's header", "fr\n", {"fr": catalog("fr", header_code="en")},
             "fr.po: its header says Language: en, not fr"),
            ("listed without its file", "fr de\n", {"fr": good},
             "LINGUAS lists de, but there is no"),
            ("the source language listed", "ro\n", {"ro": catalog("ro")},
             "ro is the texts' own language"),
            ("listed twice", "fr\nfr\n", {"fr": good}, "fr is listed twice"),
            ("no code", "../fr\n", {"fr": good}, "'../fr' is no language code"),
            ("a code in capitals", "FR\n", {"FR": catalog("FR")}, "'FR' is no language code"),
            ("a catalog msgfmt refuses", "fr\n",
             {"fr": catalog("fr", body='msgid "%d A"\nmsgstr "B"\n#, c-format\nmsgid "x"\n')},
             "msgfmt refused"),
        ]
        cases += [
            ("the hub's source language listed", "en\n", {"en": catalog("en", "English")},
             "en is the texts' own language", HUB),
            ("the hub's catalog named as its source", "ro\n", {"ro": catalog("ro", "English")},
             "ro.po: X-Language-Name: English is another language's name", HUB),
        ]
        for what, linguas, catalogs, said, *options in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as work:
                folder = Path(work)
                write(folder, linguas, catalogs)
                table = folder / "table.cpp"
                done = run_writer(folder, table, *(options[0] if options else ()))
                self.assertNotEqual(done.returncode, 0)
                self.assertIn(said, done.stderr)
                self.assertTrue(done.stderr.startswith("program_texts: "), done.stderr)
                self.assertEqual(done.stderr.count("\n"), 1, done.stderr)
                self.assertFalse(table.exists())


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
