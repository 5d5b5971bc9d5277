#!/usr/bin/python3
"""Checks the catalog of the programs' own texts (domain geometry-demos-programs):

- po/programs/POTFILES.in lists every C++ file of the programs' folders (from the build's table),
  and nothing that is not there, so that no program's text escapes the extraction;
- po/programs/LINGUAS lists every LL.po here, and each of its languages has its LL.po (the build
  compiles exactly the languages listed; cmake/program_texts.py checks their headers);
- every caption of the table is one of the texts (the caption a program opens with is its text);
- and, as every domain (po/check_catalog.py), the template xgettext makes from those files has
  exactly the msgids of each catalog (none missing: a new or changed text; none stale: a text the
  programs no longer have), and msgfmt --check --statistics finds nothing untranslated or fuzzy.

Usage: check_catalog.py SOURCE_DIR PROGRAMS_TSV"""
import pathlib
import sys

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

    # The template made again from POTFILES.in (the keywords of xgettext-keywords here) against
    # each catalog: none missing or stale, msgfmt's check, nothing untranslated or fuzzy.
    sys.path.insert(0, str(source / "po"))
    import check_catalog
    texts = {msgid for _, msgid in check_catalog.template(here, "geometry-demos-programs", source)}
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
    problems += check_catalog.check(here, "geometry-demos-programs", source)
    for p in problems:
        print(p)
    if problems:
        sys.exit(1)
    print(f"po/programs: {len(texts)} texts, every catalog complete")


if __name__ == "__main__":
    main()
