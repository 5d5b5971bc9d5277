#!/usr/bin/env python3
"""Writes the AppStream metadata of the programs, one desktop-application component per program
(each has a menu entry of its own, which AppStream ties to one component), as ID.metainfo.xml
with ID = PREFIX.NAME: the table's title as its name and its summary, what the README says the
program shows as its description, its menu entry as its launchable, its categories, the
licences and the latest release of the changelog.

    packaging/make_metainfo.py OUT_DIR PROGRAMS_TSV README CHANGELOG --id-prefix PREFIX
        --desktop-prefix PREFIX --categories A,B --licence SPDX --developer NAME
"""
import argparse
import sys
import xml.etree.ElementTree as ET
from pathlib import Path

sys.path[:0] = [str(Path(__file__).resolve().parent), str(Path(__file__).resolve().parent.parent / "cmake")]
import programs as program_table  # noqa: E402
import readme  # noqa: E402
from release import release  # noqa: E402
from make_manuals import LANGUAGES  # noqa: E402


def add(parent, tag, text=None, **attrs):
    e = ET.SubElement(parent, tag, attrs)
    if text is not None:
        e.text = text
    return e


def paragraph(parent, md, tag="p"):
    """A line of the README as an AppStream paragraph: `code` as code, **bold** as emphasis,
    links as their text (a description holds no links)."""
    p = add(parent, tag)
    last = None
    for span in readme.spans(md):
        if span.kind in ("code", "bold"):
            last = add(p, "code" if span.kind == "code" else "em", span.text)
            last.tail = ""
        elif last is None:
            p.text = (p.text or "") + span.text
        else:
            last.tail += span.text


def description(parent, text, program, ends):
    d = add(parent, "description")
    for block in text.intro:
        if block.kind == "paragraph":
            paragraph(d, block.text)
        elif block.kind == "list":
            ul = add(d, "ul")
            for item in block.rows:
                paragraph(ul, item, tag="li")
        # Code has no place in a description: the paragraphs around it say what it shows.
    # As the manual page says them, so that its translation (po/man/LL.po) serves both.
    paragraph(d, f"Its window is captioned **{program.caption}**; the program ends on {ends}.")
    paragraph(d, LANGUAGES)


def component(program, doc, args, version, date):
    text = doc.program(program.name)
    row = doc.overview().get(program.name)
    if row is None:
        raise readme.ReadmeError(f"the README's table of the programs has no row for {program.name}")
    c = ET.Element("component", type="desktop-application")
    add(c, "id", f"{args.id_prefix}.{program.name}")
    add(c, "metadata_license", args.licence)
    add(c, "project_license", args.licence)
    add(c, "name", program.title)
    add(c, "summary", program.summary)
    description(c, text, program, readme.plain(row.ends))
    add(c, "developer_name", args.developer)
    add(c, "launchable", f"{args.desktop_prefix}{program.name}.desktop", type="desktop-id")
    categories = add(c, "categories")
    for category in args.categories.split(","):
        add(categories, "category", category)
    add(add(c, "provides"), "binary", program.name)
    add(add(c, "releases"), "release", version=version, date=date)
    add(c, "content_rating", type="oars-1.1")
    return c


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("out_dir", type=Path)
    parser.add_argument("programs")
    parser.add_argument("readme", type=Path)
    parser.add_argument("changelog", type=Path)
    for option in ("--id-prefix", "--desktop-prefix", "--categories", "--licence", "--developer"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    version, date = release(args.changelog)
    try:
        doc = readme.Readme(args.readme.read_text(encoding="utf-8"))
        components = [component(p, doc, args, version, date) for p in program_table.load(args.programs)]
    except readme.ReadmeError as e:
        raise SystemExit(f"make_metainfo: {e}")
    args.out_dir.mkdir(parents=True, exist_ok=True)
    for c in components:
        ET.indent(c)
        xml = ET.tostring(c, encoding="unicode")
        path = args.out_dir / f"{c.find('id').text}.metainfo.xml"
        path.write_text(f'<?xml version="1.0" encoding="UTF-8"?>\n{xml}\n', encoding="utf-8")


if __name__ == "__main__":
    main()
