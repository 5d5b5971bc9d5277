#!/usr/bin/env python3
"""Checks the translations of a domain against its sources: for PO_DIR (po/, po/programs/ ...)
the template made again from the sources (extract.py, from PO_DIR/POTFILES.in) must hold exactly
the messages of each PO_DIR/LL.po, none missing and none stale; `msgfmt --check --statistics`
must accept each and count no untranslated or fuzzy message; and no translation may write
Romanian's ș and ț with a cedilla (ş ţ Ş Ţ: the letters are the comma-below ones, U+0219/U+021B);
a message that PO_DIR/man/LL.po (the manual pages') also has must be translated the same there.

    po/check_catalog.py PO_DIR DOMAIN [SOURCE_ROOT [BUILD_DIR]]      (ctest: catalog_DOMAIN)

SOURCE_ROOT, where the paths of POTFILES.in start, is the top of the checkout unless given;
BUILD_DIR is where its "build:" lines are read.

Each fault is one line naming the file and the message; the exit code is 1 if there is any.
"""
import re
import subprocess
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
CEDILLA = re.compile("[\u015e\u015f\u0162\u0163]")


def unquote(parts):
    return "".join(bytes(part[1:-1], "utf-8").decode("unicode_escape").encode("latin-1")
                   .decode("utf-8") for part in parts)


def entries(path):
    """The messages of a .po or .pot file, as msgattrib gives them without obsolete entries:
    (msgctxt, msgid) -> [msgstr...], the header left out."""
    done = subprocess.run(["msgattrib", "--no-obsolete", "--no-wrap", "--no-location", str(path)],
                          capture_output=True, text=True, check=True)
    found = {}
    entry, field = {}, None

    def finish():
        if "msgid" in entry and (unquote(entry["msgid"]) or "msgctxt" in entry):
            found[(unquote(entry["msgctxt"]) if "msgctxt" in entry else None,
                   unquote(entry["msgid"]))] = [unquote(v) for k, v in sorted(entry.items())
                                                if k.startswith("msgstr")]
    for line in done.stdout.splitlines():
        m = re.match(r"(msgctxt|msgid_plural|msgid|msgstr(?:\[\d+\])?) (\".*\")$", line)
        if m:
            if m.group(1) in ("msgctxt", "msgid") and ("msgid" in entry and
                                                     any(k.startswith("msgstr") for k in entry)):
                finish()
                entry = {}
            field = m.group(1)
            entry[field] = [m.group(2)]
        elif line.startswith('"') and field:
            entry[field].append(line)
    finish()
    return found


def template(po_dir, domain, root=None, build=None):
    """The messages of the domain's template made again from its sources (extract.py)."""
    with tempfile.TemporaryDirectory() as tmp:
        pot = Path(tmp) / f"{domain}.pot"
        done = subprocess.run([sys.executable, str(HERE / "extract.py"), str(po_dir), domain,
                               str(pot), str(root or HERE.parent), *([str(build)] if build else [])],
                              capture_output=True, text=True)
        if done.returncode != 0:
            raise SystemExit(f"{po_dir}: the template could not be made: {done.stderr.strip()}")
        return entries(pot)


def check(po_dir, domain, root=None, build=None):
    faults = []
    translations = sorted(po_dir.glob("*.po"))
    if not translations:
        return [f"{po_dir}: no translation (LL.po)"]
    try:
        wanted = set(template(po_dir, domain, root, build))
    except SystemExit as e:
        return [str(e)]
    for po in translations:
        have = entries(po)
        for ctxt, msgid in sorted(wanted - set(have), key=str):
            faults.append(f"{po}: missing {msgid!r}" + (f" (context {ctxt!r})" if ctxt else ""))
        for ctxt, msgid in sorted(set(have) - wanted, key=str):
            faults.append(f"{po}: stale {msgid!r}, no source has it any more")
        # A message the manual pages' catalog has too (the suite's name, a value's name in
        # a table) must read the same in both: the README's words are left to that catalog.
        manual = po_dir / "man" / po.name
        if manual.is_file():
            for key, msgstrs in entries(manual).items():
                if key in have and have[key] != msgstrs:
                    faults.append(f"{po}: {key[1]!r} is translated otherwise in {manual}: "
                                  "one message, one translation")
        for (ctxt, msgid), msgstrs in have.items():
            for msgstr in msgstrs:
                if CEDILLA.search(msgstr):
                    faults.append(f"{po}: {msgid!r} is translated with a cedilla (ş ţ): "
                                  "write ș ț (comma below)")
        done = subprocess.run(["msgfmt", "--check", "--statistics", "-o", "/dev/null",
                               str(po)], capture_output=True, text=True,
                              env={"LC_ALL": "C", "PATH": "/usr/bin:/bin"})
        report = done.stderr.strip()
        if done.returncode != 0:
            faults.append(f"{po}: msgfmt --check refused it: {report}")
        elif re.search(r"untranslated|fuzzy", report):
            faults.append(f"{po}: {report}")
    return faults


def main():
    if len(sys.argv) not in (3, 4, 5):
        raise SystemExit(__doc__)
    faults = check(Path(sys.argv[1]).resolve(), sys.argv[2],
                   Path(sys.argv[3]).resolve() if len(sys.argv) >= 4 else None,
                   Path(sys.argv[4]).resolve() if len(sys.argv) == 5 else None)
    for fault in faults:
        print(fault)
    if faults:
        sys.exit(1)
    print(f"{sys.argv[1]}: complete")


if __name__ == "__main__":
    main()
