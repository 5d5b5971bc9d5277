#!/usr/bin/python3
"""Checks the catalog of the programs' own texts (domain geometry-demos-programs):

- po/programs/POTFILES.in lists every C++ file of the programs' folders (from the build's table),
  and nothing that is not there, so that no program's text escapes the extraction;
- po/programs/LINGUAS lists every LL.po here, and each of its languages has its LL.po (the build
  compiles exactly the languages listed; cmake/program_texts.py checks their headers);
- the template xgettext makes from those files now has exactly the msgids of each LINGUAS
  catalog (none missing: a new or changed text; none stale: a text the programs no longer have);
- every caption of the table is one of them (the caption a program opens with is its text);
- msgfmt --check --statistics finds nothing untranslated or fuzzy, and no warning.

Usage: check_catalog.py SOURCE_DIR PROGRAMS_TSV"""
import ast
import os
import pathlib
import subprocess
import sys
import tempfile

# How the programs mark their texts (common/include/gfx/gfx.hpp): romanian("..."), and the
# caption and the text given to open_window and write_text themselves.
KEYWORDS = ["-k", "--keyword=romanian", "--keyword=open_window:3", "--keyword=write_text:3"]


def extract(source, files, pot):
    subprocess.run(["xgettext", "--language=C++", "--from-code=UTF-8", *KEYWORDS, "--no-wrap",
                    "--package-name=geometry-demos", "--directory", source, "-o", pot, *files],
                   check=True)


def msgids(path):
    """The msgids of a .po or .pot file, the header and obsolete entries left out."""
    ids, current, in_msgid = [], None, False
    for line in pathlib.Path(path).read_text(encoding="utf-8").splitlines():
        if line.startswith("msgid "):
            current, in_msgid = ast.literal_eval(line[6:]), True
        elif line.startswith('"') and in_msgid:
            current += ast.literal_eval(line)
        else:
            if in_msgid and current:
                ids.append(current)
            in_msgid = False
    if in_msgid and current:
        ids.append(current)
    return ids


def listed_files(potfiles):
    return [line.strip() for line in potfiles.read_text(encoding="utf-8").splitlines()
            if line.strip() and not line.startswith("#")]


def main():
    source = pathlib.Path(sys.argv[1])
    sys.path.insert(0, str(source / "cmake"))
    import program_texts
    import programs

    here = source / "po" / "programs"
    problems = []
    listed = listed_files(here / "POTFILES.in")
    wanted = sorted({str(f.relative_to(source)) for p in programs.load(sys.argv[2])
                     for f in (source / p.dir).iterdir() if f.suffix in (".cpp", ".hpp")})
    for f in sorted(set(wanted) - set(listed)):
        problems.append(f"POTFILES.in: {f} is a program's source and is not listed")
    for f in sorted(set(listed) - set(wanted)):
        problems.append(f"POTFILES.in: {f} is listed but is no program's source")

    with tempfile.TemporaryDirectory() as work:
        pot = os.path.join(work, "geometry-demos-programs.pot")
        extract(source, [f for f in listed if (source / f).exists()], pot)
        texts = set(msgids(pot))
        captions = {p.caption for p in programs.load(sys.argv[2])}
        for caption in sorted(captions - texts):
            problems.append(f"the caption {caption!r} of the table is not marked in its program")
        try:
            listed_languages = program_texts.linguas(here)
        except SystemExit as e:  # a word that is no code, a code twice
            problems.append(str(e))
            listed_languages = []
        present = sorted(po.stem for po in here.glob("*.po"))
        for code in sorted(set(present) - set(listed_languages)):
            problems.append(f"po/programs/{code}.po is not in po/programs/LINGUAS: the build leaves it out")
        for code in listed_languages:
            if code not in present:
                problems.append(f"po/programs/LINGUAS lists {code}, but there is no po/programs/{code}.po")
        if not problems:
            try:
                program_texts.catalogs(here)  # what the build refuses: a header, msgfmt's faults
            except SystemExit as e:
                problems.append(str(e))
        for po in [here / f"{code}.po" for code in listed_languages if code in present]:
            ids = msgids(po)
            name = po.relative_to(source)
            for text in sorted(texts - set(ids)):
                problems.append(f"{name}: missing {text!r} (run msgmerge with the template)")
            for text in sorted(set(ids) - texts):
                problems.append(f"{name}: stale {text!r}, no program has it")
            run = subprocess.run(["msgfmt", "--check", "--statistics", "-o", os.devnull, str(po)],
                                 capture_output=True, text=True, env={**os.environ, "LC_ALL": "C"})
            said = (run.stdout + run.stderr).strip()
            if run.returncode != 0 or "untranslated" in said or "fuzzy" in said or "warning" in said:
                problems.append(f"{name}: msgfmt says: {said}")
    for p in problems:
        print(p)
    if problems:
        sys.exit(1)
    print(f"po/programs: {len(texts)} texts, every catalog complete")


if __name__ == "__main__":
    main()
