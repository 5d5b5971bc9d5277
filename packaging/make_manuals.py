#!/usr/bin/env python3
"""Writes the manual pages from the README, the one description of the programs: NAME.1 for each
program of the table (the README's section on it: what it shows, its inputs, the notes; then the
variables and exit codes every program shares) and geometry-demos.7 for the suite (the table of
the programs, recording a session, the values beside the picture, running a program without a
window). Each page is written plain and compressed as Debian installs it (NAME.1.gz, gzip -9n).

    packaging/make_manuals.py OUT_DIR PROGRAMS_TSV README CHANGELOG
"""
import gzip
import re
import sys
from pathlib import Path

sys.path[:0] = [str(Path(__file__).resolve().parent), str(Path(__file__).resolve().parent.parent / "cmake")]
import programs as program_table  # noqa: E402
import readme  # noqa: E402
from release import release  # noqa: E402

SUITE = "geometry-demos"
MANUAL = "Numerical geometry demos"
HEADLESS = "Running a program without a window"
RECORDING = "Recording a session"
VALUES = "The values beside the picture"
# Said on each program's page and in its AppStream description (packaging/make_metainfo.py).
LANGUAGES = "The captions and messages of the programs are in Romanian; `GFX_LANG=en` shows them in English."


def escape(text, code=False):
    """Plain text as roff: backslashes, and minus signs (in code, and a minus before a digit)
    apart from hyphens. Other characters stay as they are: the pages are UTF-8, which man-db
    reads and converts for the reader's locale (and lexgrog puts in the whatis database)."""
    text = text.replace("\\", "\\e")
    return text.replace("-", "\\-") if code else re.sub(r"(?<![\w-])-(?=\d)", r"\\-", text)


def inline(md):
    """A line of the README's Markdown as roff: `code` and **bold** in bold, links as their text."""
    out = []
    for span in readme.spans(md):
        if span.kind in ("code", "bold"):
            out.append(f"\\fB{escape(span.text, code=span.kind == 'code')}\\fR")
        else:
            out.append(escape(span.text))
    return "".join(out)


def line(text):
    # A text line starting with a dot or a quote would be read as a request.
    return "\\&" + text if text.startswith((".", "'")) else text


def render(blocks, tag_width=None):
    """README blocks as roff: paragraphs, tables as tagged paragraphs (first cell the tag, the
    rest its text), code in no-fill mode, lists with bullets; pictures have no place in a page."""
    out = []
    for block in blocks:
        if block.kind == "paragraph":
            out += [".PP", line(inline(block.text))]
        elif block.kind == "table":
            for row in block.rows:
                out += [".TP", line(inline(row[0])), line(inline(" ".join(row[1:])))]
            out.append(".PP")
        elif block.kind == "code":
            out += [".PP", ".RS 4", ".nf"]
            out += [line(escape(code, code=True)) for code in block.text.split("\n")]
            out += [".fi", ".RE"]
        elif block.kind == "list":
            for item in block.rows:
                out += [".IP \\(bu 2", line(inline(item))]
            out.append(".PP")
    # A tagged list ends where the next paragraph starts; a trailing .PP would be an empty one.
    while out and out[-1] == ".PP":
        out.pop()
    return out


def header(name, section, date, version):
    return ['.\\" -*- coding: UTF-8 -*-', f'.TH "{escape(name.upper())}" {section} "{date}" "{SUITE} {version}" "{MANUAL}"']


def see_also(names, section_of):
    # roff's \% keeps a name from being hyphenated at the end of a line.
    refs = [f"\\fB\\%{escape(n)}\\fR({section_of(n)})" for n in names]
    return [".SH SEE ALSO", ",\n".join(refs)]


def program_page(program, doc, others, date, version):
    text = doc.program(program.name)
    row = doc.overview()[program.name]
    out = header(program.name, 1, date, version)
    out += [".SH NAME", f"{escape(program.name)} \\- {inline(readme.plain(row.shows))}"]
    out += [".SH SYNOPSIS", f".B {escape(program.name)}"]
    out += [".SH DESCRIPTION"] + render(text.intro)
    out += [".PP", line(f"Its window is captioned \\fB{escape(program.caption)}\\fR; "
                        f"the program ends on {inline(row.ends)}.")]
    out += [".PP", line(inline(LANGUAGES))]
    out += [".SH INPUTS"] + render([readme.Block("table", header=tuple(readme.INPUTS_HEADER),
                                                 rows=tuple(text.inputs))])
    if text.notes:
        out += [".SH NOTES"] + render(text.notes)
    out += [".SH ENVIRONMENT",
            line(f"Without a window, a program is driven by a script of input; these variables "
                 f"choose how (the formats of scripts and traces are in \\fB\\%{SUITE}\\fR(7)):")]
    out += render([readme.Block("table", rows=tuple(doc.table(HEADLESS, ["variable", "meaning"])))])
    out += [".SH EXIT STATUS"]
    out += render([readme.Block("table", rows=tuple(doc.table(HEADLESS, ["exit code", "meaning"])))])
    out += see_also([SUITE] + others, lambda n: 7 if n == SUITE else 1)
    return out


def suite_page(programs, doc, date, version):
    rows = doc.overview()
    out = header(SUITE, 7, date, version)
    out += [".SH NAME", f"{SUITE} \\- ten interactive programs for numerical geometry"]
    out += [".SH DESCRIPTION"]
    out += render([readme.Block("table", rows=tuple(
        (f"`{p.name}`", f"{rows[p.name].shows[0].upper()}{rows[p.name].shows[1:]}; "
                        f"ends on {rows[p.name].ends}.") for p in programs))])
    for title in (RECORDING, VALUES, HEADLESS):  # in the README's order, so "below" stays below
        out += [f'.SH "{escape(title.upper())}"'] + render(readme.blocks(doc.section(title)))
    out += see_also([p.name for p in programs], lambda n: 1)
    return out


def write(out_dir, filename, lines):
    text = "\n".join(lines) + "\n"
    (out_dir / filename).write_text(text, encoding="utf-8")
    # gzip -9n: no name, no time, so the package is the same from one build to the next.
    with open(out_dir / f"{filename}.gz", "wb") as raw:
        with gzip.GzipFile(filename="", mode="wb", compresslevel=9, fileobj=raw, mtime=0) as z:
            z.write(text.encode("utf-8"))


def main():
    if len(sys.argv) != 5:
        raise SystemExit(__doc__)
    out_dir = Path(sys.argv[1])
    programs = program_table.load(sys.argv[2])
    version, date = release(Path(sys.argv[4]))
    try:
        doc = readme.Readme(Path(sys.argv[3]).read_text(encoding="utf-8"))
        missing = [p.name for p in programs if p.name not in doc.overview()]
        if missing:
            raise readme.ReadmeError(f"the README's table of the programs has no row for {', '.join(missing)}")
        out_dir.mkdir(parents=True, exist_ok=True)
        names = [p.name for p in programs]
        for p in programs:
            write(out_dir, f"{p.name}.1",
                  program_page(p, doc, [n for n in names if n != p.name], date, version))
        write(out_dir, f"{SUITE}.7", suite_page(programs, doc, date, version))
    except readme.ReadmeError as e:
        raise SystemExit(f"make_manuals: {e}")


if __name__ == "__main__":
    main()
