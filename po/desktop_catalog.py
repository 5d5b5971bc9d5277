#!/usr/bin/env python3
"""The catalog's part of the menu entries, the AppStream metadata, the class hub's terminal
messages and the Windows installer (the sources po/POTFILES.in lists; "build: GLOB" lines are read
in the build tree): writes their template, or checks po/LL.po for each language of po/LINGUAS
against it: every message of the template is in LL.po, translated and not fuzzy, and LL.po passes
msgfmt --check; Romanian is written with ș and ț (comma below), never ş or ţ (cedilla). And the
catalogs of the manual pages and the guide, po/man/LL.po, against the template po4a makes
(po/man/po4a.cfg): the same messages, all translated.

Interim: the check of the whole catalog (po/check_catalog.py) takes this part over.

    po/desktop_catalog.py BUILD_DIR pot OUT.pot
    po/desktop_catalog.py BUILD_DIR check
"""
import subprocess
import sys
import tempfile
from pathlib import Path

PO = Path(__file__).resolve().parent
ROOT = PO.parent
# The areas of POTFILES.in this script reads: its header comment's first words.
AREAS = ("# Menu entries", "# AppStream metadata", "# The class hub", "# The Windows installer")


def sources(build_dir):
    """(xgettext options, files) for each source of these areas, in POTFILES.in's order."""
    out, area = [], None
    for line in (PO / "POTFILES.in").read_text(encoding="utf-8").splitlines():
        if not line.strip():
            area = None  # areas are apart by blank lines
            continue
        if line.startswith("#"):
            area = next((a for a in AREAS if line.startswith(a)), area)
            continue
        if area is None:
            continue
        if line.startswith("build:"):
            files = sorted(build_dir.glob(line[len("build:"):].strip()))
            if not files:
                raise SystemExit(f"desktop_catalog: nothing in {build_dir} matches {line!r}: build first")
        else:
            files = [ROOT / line.strip()]
        for f in files:
            if f.name.endswith(".desktop.in"):
                opts = ["-L", "Desktop"]
            elif f.name.endswith(".metainfo.xml"):
                opts = ["--its", str(PO / "metainfo-names.its")]
            elif f.suffix == ".py":
                opts = ["-L", "Python", "-kN_"]
            else:
                opts = ["-L", "C++", "-kN_"]
            out.append((opts, f))
    return out


def template(build_dir, pot):
    pot.write_text("", encoding="utf-8")
    for opts, f in sources(build_dir):
        subprocess.run(["xgettext", "--from-code=UTF-8", "--package-name=geometry-demos", "-j",
                        "--no-location" if "build" in f.parts else "--add-location=file",
                        "-o", str(pot), *opts, str(f.relative_to(ROOT)) if f.is_relative_to(ROOT / "hub") or
                        f.is_relative_to(ROOT / "packaging") else str(f)], check=True, cwd=ROOT)


def msgids(po):
    """The msgids of a .po, each once, as msgcat writes them unwrapped."""
    out = subprocess.run(["msgcat", "--no-wrap", "--sort-output", str(po)], check=True,
                         capture_output=True, text=True).stdout
    ids, current = set(), None
    for line in out.splitlines():
        if line.startswith("msgid "):
            current = line[6:]
        elif line.startswith('"') and current is not None:
            current += line
        else:
            if current is not None and current != '""':
                ids.add(current)
            current = None
    return ids


def check(build_dir):
    faults = []
    with tempfile.TemporaryDirectory() as tmp:
        pot = Path(tmp) / "desktop.pot"
        template(build_dir, pot)
        wanted = msgids(pot)
        for lang in (PO / "LINGUAS").read_text(encoding="utf-8").split():
            po = PO / f"{lang}.po"
            r = subprocess.run(["msgfmt", "--check", "--statistics", "-o", "/dev/null", str(po)],
                               capture_output=True, text=True)
            if r.returncode != 0:
                faults.append(f"{po.name}: msgfmt --check: {r.stderr.strip()}")
            # Only this part's messages: the rest of the catalog is checked with its own sources.
            mine = Path(tmp) / f"{lang}.mine.po"
            subprocess.run(["msgmerge", "--quiet", "--no-fuzzy-matching", "-o", str(mine), str(po), str(pot)], check=True)
            missing = wanted - msgids(po)
            for m in sorted(missing):
                faults.append(f"{po.name}: no message {m}")
            for kind in ("--untranslated", "--only-fuzzy"):
                left = subprocess.run(["msgattrib", kind, "--no-obsolete", str(mine)], check=True,
                                      capture_output=True, text=True).stdout
                for m in sorted(msgids_of_text(left) & wanted - missing):
                    faults.append(f"{po.name}: {kind[2:].replace('only-', '')} {m}")
            text = po.read_text(encoding="utf-8")
            if lang == "ro" and ("ş" in text or "ţ" in text or "Ş" in text or "Ţ" in text):
                faults.append(f"{po.name}: ş or ţ (cedilla) where Romanian writes ș and ț (comma below)")
    return faults


def check_man(build_dir):
    """po/man/LL.po against the template po4a makes from the English pages the build wrote and
    the guide: the same messages (none missing, none stale), all translated, none fuzzy."""
    faults = []
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run(["po4a", "--srcdir", str(build_dir / "packaging" / "man"), "--destdir", tmp,
                        "--no-translations", "po4a.cfg"], check=True, cwd=PO / "man",
                       capture_output=True)
        wanted = msgids(Path(tmp) / "geometry-demos-man.pot")
    cfg = (PO / "man" / "po4a.cfg").read_text(encoding="utf-8")
    langs = next(l for l in cfg.splitlines() if l.startswith("[po4a_langs]")).split()[1:]
    for lang in langs:
        po = PO / "man" / f"{lang}.po"
        have = msgids(po)
        faults += [f"man/{po.name}: no message {m}" for m in sorted(wanted - have)]
        faults += [f"man/{po.name}: stale message {m}" for m in sorted(have - wanted)]
        r = subprocess.run(["msgfmt", "--check", "--statistics", "-o", "/dev/null", str(po)],
                           capture_output=True, text=True)
        if r.returncode != 0 or "untranslated" in r.stderr or "fuzzy" in r.stderr:
            faults.append(f"man/{po.name}: msgfmt --check --statistics: {r.stderr.strip()}")
        text = po.read_text(encoding="utf-8")
        if lang == "ro" and any(c in text for c in "şţŞŢ"):
            faults.append(f"man/{po.name}: ş or ţ (cedilla) where Romanian writes ș and ț (comma below)")
    return faults


def msgids_of_text(text):
    with tempfile.NamedTemporaryFile("w", suffix=".po", encoding="utf-8") as f:
        f.write(text)
        f.flush()
        return msgids(f.name) if text.strip() else set()


def main():
    if len(sys.argv) < 3 or sys.argv[2] not in ("pot", "check"):
        raise SystemExit(__doc__)
    build_dir = Path(sys.argv[1]).resolve()
    if sys.argv[2] == "pot":
        template(build_dir, Path(sys.argv[3]).resolve())
        return
    faults = check(build_dir) + check_man(build_dir)
    for f in faults:
        print(f"FAIL: {f}", file=sys.stderr)
    if faults:
        raise SystemExit(1)
    print("the menu entries', metadata's, hub's, installer's and manual pages' messages are all translated")


if __name__ == "__main__":
    main()
