#!/usr/bin/env python3
"""Writes the pages of the web build: index.html (the ten programs with their pictures, and the
form to join a class), join.html (where a class's join link leads: that form alone), class.html
(the teacher's page of a class on the class hub), one
NAME.html per program (its caption as title and heading, the canvas, the legend of its inputs,
the lesson's controls under the canvas and the on-screen keys for a screen without a keyboard)
and licences.html (the licences of what the site holds: site_licences.py).

The pages are the templates of web/templates/ (site_templates.py), and their words come from
where they already stand: what each program shows and its inputs from the README (read and
rendered by readme.py, as the manual pages are), its caption and traits from the build's table
of the programs, its picture from docs/pictures, its on-screen keys from its end keys and its
legend (touch_keys.py). The words are English, and are translated where the page runs
(web/i18n.js) from catalogs.js, which this writes from po/*.po, with the languages of the
programs' own texts (po/programs/LINGUAS, each by its name in itself). The static files of the
site, the page's scripts (web/page_scripts.txt, in the order the page loads them) and style.css,
are copied beside the pages.

The recordings of web/recordings/ are checked by CHECKER (the programs' own reader, built for
node: `node recording_check.js FILE...` prints the program each was recorded with). Their names
may hold any printable character (`a+b.rec`, `curs #3.rec`, `a&b.rec`, a quote): the index links
each by its address, %-escaped. The build knows the folder only by a digest of its names and
contents (recordings_digest.py), never by a list of the names.

    cmake/make_site.py --freetype-source DIR --png-licences DIR --fonts-copyright FILE
        --fonts-version VERSION -- SOURCE_DIR SITE_DIR PROGRAMS_TSV CHECKER...
                                                        (the `site` target of the web preset)

--freetype-source is the unpacked Debian source package the site's FreeType was built from,
--png-licences the folder where cmake/debian_sources/web.sh keeps the copyright files and versions
of the zlib and libpng it built, --fonts-copyright Debian's copyright file of the packed fonts
and --fonts-version the version of their Debian package.
"""
import argparse
import gettext
import html
import json
import shutil
import subprocess
import sys
import tempfile
import unicodedata
import urllib.parse
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import program_texts as program_catalogs  # noqa: E402
import programs as program_table  # noqa: E402
import readme  # noqa: E402
import site_licences  # noqa: E402
import site_templates  # noqa: E402
import touch_keys  # noqa: E402


def inline(md):
    """A line of the README as HTML; a link to a program's section goes to its page."""
    return readme.inline_html(md, lambda name: f"{name}.html")


def program_texts(doc, name):
    """What the page of the program NAME takes from the README: the sentence of what it shows
    (without its full stop, which the templates add: the same message as the menus' summary),
    its end keys and its legend's rows (input, what it does), as HTML."""
    row = doc.overview()[name]
    sentence = inline(row.shows[0].upper() + row.shows[1:])
    legend = [(inline(a), inline(b)) for a, b in doc.program(name).inputs]
    return sentence, inline(row.ends), legend


def readme_messages(path):
    """The messages the pages take from the README at PATH, for the catalog (po/page_text.py)."""
    doc = readme.Readme(Path(path).read_text(encoding="utf-8"))
    found = []
    for name in doc.overview():
        sentence, ends, legend = program_texts(doc, name)
        found += [sentence, ends] + [cell for row in legend for cell in row]
    return list(dict.fromkeys(found))


def compiled(po, tmp):
    """{msgid: msgstr} of the catalog PO, made by msgfmt (which checks it) and read back by the
    standard library's gettext: its translated messages only."""
    mo = Path(tmp) / (po.parent.name + "-" + po.stem + ".mo")
    done = subprocess.run(["msgfmt", "--check", "-o", str(mo), str(po)],
                          capture_output=True, text=True)
    if done.returncode != 0:
        raise SystemExit(f"make_site: msgfmt refused {po}: {done.stderr.strip()}")
    with mo.open("rb") as f:
        messages = gettext.GNUTranslations(f)._catalog
    return {k: v for k, v in messages.items() if isinstance(k, str) and k}


def write_catalogs(source, site):
    """catalogs.js: window.gfxCatalogs.LL = {msgid: msgstr} for each po/LL.po, the catalogs
    web/i18n.js translates the pages with. The README's words are translated once, for the
    manual pages (po/man/LL.po): the program pages take them from there."""
    readme_words = readme_messages(source / "README.md")
    catalogs = {}
    with tempfile.TemporaryDirectory() as tmp:
        for po in sorted((source / "po").glob("*.po")):
            catalog = compiled(po, tmp)
            manual = source / "po" / "man" / po.name
            if manual.is_file():
                from_manual = compiled(manual, tmp)
                catalog.update({m: from_manual[m] for m in readme_words if m in from_manual})
            catalogs[po.stem] = dict(sorted(catalog.items()))
    # The languages of the programs' texts as the layer's table has them: the same list, the
    # same checks, each [code, its name in itself].
    program_languages = [list(program_catalogs.ROMANIAN)] + [
        [code, name] for code, name, _ in program_catalogs.catalogs(source / "po" / "programs")]
    (site / "catalogs.js").write_text(
        "// Written by cmake/make_site.py from po/*.po and po/man/*.po: the pages' words in each\n"
        "// language; and the languages of the programs' own texts (po/programs/LINGUAS), [code,\n"
        "// name].\n"
        "window.gfxCatalogs = " + json.dumps(catalogs, ensure_ascii=False, indent=0,
                                             sort_keys=True) + ";\n"
        "window.gfxProgramTexts = " + json.dumps(program_languages, ensure_ascii=False) + ";\n",
        encoding="utf-8")


def page_scripts(source):
    """The page's scripts, in the order it loads them (web/page_scripts.txt)."""
    lines = (source / "web" / "page_scripts.txt").read_text(encoding="utf-8").splitlines()
    return [line.strip() for line in lines if line.strip() and not line.startswith("#")]


def replay_query(name):
    """The value of ?replay= that plays the recording NAME: its address (recordings/ and the name
    %-escaped), escaped again as a query's value, so that the page reads back the address."""
    return urllib.parse.quote(urllib.parse.quote(f"recordings/{name}"), safe="/")


def check_name(rec):
    """Stops the build on a name no address or build file can carry as it is: a line break or
    another control or format character, or bytes that are no UTF-8."""
    if any(unicodedata.category(c).startswith("C") for c in rec.name):
        raise SystemExit(f"make_site: the name of the recording {ascii(str(rec))} holds a control "
                         "character or bytes that are no UTF-8: rename the file")


def copy_recordings(source, target, captions, checker):
    """Copies the recordings into the site and lists them for the index under the program each
    names in its first line. The checker refuses, as a program's page would, a recording that
    names no program or that its program could not replay."""
    target.mkdir(parents=True, exist_ok=True)
    recordings = sorted(source.glob("*.rec")) if source.is_dir() else []
    if not recordings:
        return ""
    for rec in recordings:
        check_name(rec)
    check = subprocess.run(checker + [str(rec) for rec in recordings], capture_output=True,
                           text=True)
    if check.returncode != 0:
        raise SystemExit("make_site: " + (check.stderr.strip() or
                                          f"the recording check failed ({check.returncode})"))
    names = check.stdout.splitlines()
    if len(names) != len(recordings):
        raise SystemExit(f"make_site: the recording check answered {names} for {len(recordings)}")
    items = []
    for rec, name in zip(recordings, names):
        if name not in captions:
            raise SystemExit(f"make_site: {rec} is a recording of {name}, which is none of the "
                             "programs")
        shutil.copyfile(rec, target / rec.name)
        items.append(site_templates.fill("index_recording", name=name, file=html.escape(rec.name),
                                         query=html.escape(replay_query(rec.name)),
                                         caption=html.escape(captions[name])))
    return site_templates.fill("index_recordings", recordings="\n".join(items))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("source", type=Path)
    parser.add_argument("site", type=Path)
    parser.add_argument("programs")
    parser.add_argument("checker", nargs="+")
    parser.add_argument("--freetype-source", type=Path, required=True)
    parser.add_argument("--png-licences", type=Path, required=True)
    parser.add_argument("--fonts-copyright", type=Path, required=True)
    parser.add_argument("--fonts-version", required=True)
    args = parser.parse_args()
    source, site = args.source, args.site
    programs = program_table.load(args.programs)
    scripts = page_scripts(source)
    try:
        doc = readme.Readme((source / "README.md").read_text(encoding="utf-8"))
        table = doc.overview()
        inputs = {p.name: doc.program(p.name).inputs for p in programs if p.name in table}
    except readme.ReadmeError as e:
        raise SystemExit(f"make_site: {e}")
    (site / "pictures").mkdir(parents=True, exist_ok=True)
    items = []
    for p in programs:
        if p.name not in table:
            raise SystemExit(f"make_site: the README's table has no row for {p.name}")
        sentence, ends, legend = program_texts(doc, p.name)
        # One sentence in English, so one message to translate for the page, the menu entry and
        # the software centre.
        if sentence != html.escape(p.summary):
            raise SystemExit(f"make_site: the README's table says {p.name} shows {sentence!r}, "
                             f"the programs' table (SUMMARY) {p.summary!r}: make them one")
        site_templates.write(
            site / f"{p.name}.html", "program", name=p.name, caption=html.escape(p.caption),
            shows=sentence, ends=ends, fonts="1" if p.text else "0",
            console=site_templates.fill("program_console") + "\n" if p.console else "",
            legend="\n".join(site_templates.fill("program_legend_row", input=a, does=b)
                              for a, b in legend),
            keys=touch_keys.buttons(p.ends, inputs[p.name]),
            scripts="\n".join(site_templates.fill("program_script", src=s) for s in scripts))
        shutil.copyfile(source / "docs" / "pictures" / f"{p.name}.png",
                        site / "pictures" / f"{p.name}.png")
        # The program's menu icon, as the page's.
        (site / "icons").mkdir(exist_ok=True)
        shutil.copyfile(source / "packaging" / "icons" / "48x48" / f"{p.name}.png",
                        site / "icons" / f"{p.name}.png")
        items.append(site_templates.fill("index_program", name=p.name,
                                         caption=html.escape(p.caption), shows=sentence))
    recordings = copy_recordings(source / "web" / "recordings", site / "recordings",
                                 {p.name: p.caption for p in programs}, args.checker)
    # The programs as a list to choose from: the student's when joining, the teacher's join link
    # and what the teacher sends to the class (class.html, the teacher's page on the class hub).
    options = "\n".join(site_templates.fill("program_option", name=p.name,
                                            caption=html.escape(p.caption)) for p in programs)
    join = site_templates.fill("join_form", programs=options)
    site_templates.write(site / "index.html", "index", programs="\n".join(items),
                         recordings=recordings, join=join)
    site_templates.write(site / "join.html", "join", join=join)
    site_templates.write(site / "class.html", "class", programs=options)
    write_catalogs(source, site)
    for static in (*scripts, "style.css", "class.js", "i18n.js"):
        shutil.copyfile(source / "web" / static, site / static)
    site_licences.write(site, source / "LICENSE", args.freetype_source, args.png_licences,
                        args.fonts_copyright, args.fonts_version)


if __name__ == "__main__":
    main()
