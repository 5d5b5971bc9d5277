#!/usr/bin/env python3
"""Writes the template (.pot) of a translation domain from its sources: the files that
PO_DIR/POTFILES.in lists (paths from the top of the checkout, one a line, `#` starts a comment).
xgettext reads every one of them; what it cannot read as it is, it reads through an intermediate
file written for it at the same path under a temporary folder, each string on its own line, so
that the template still names the source and line:

  .js              JavaScript, `_("...")` and `N_("...")` (javascript-format: %s, %1$s)
  .py              Python, `_("...")` and `N_("...")`
  .cpp .hpp        C++, `_`, `N_` and the keywords of PO_DIR/xgettext-keywords (one a line,
                   xgettext's --keyword syntax, e.g. `show_text:1`)
  .html            a page template of web/templates: its words as web/i18n.js translates them
                   (page_text.py)
  README.md        the words the site's program pages take from the README (page_text.py),
                   but for those that PO_DIR/man's catalogs translate (the manual pages' text)
  .desktop.in      a menu entry (xgettext -L Desktop)
  .metainfo.xml    AppStream metadata, by the rules of PO_DIR/metainfo-names.its
  anything else    as xgettext reads it by its name

A line "build: PATTERN" of POTFILES.in names files that the build writes: a glob in BUILD_DIR.

    po/extract.py PO_DIR DOMAIN OUTPUT.pot [SOURCE_ROOT [BUILD_DIR]]

SOURCE_ROOT, where the paths of POTFILES.in start, is the top of the checkout unless given.
"""
import subprocess
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent  # where POTFILES.in's paths start, unless the command line says
sys.path.insert(0, str(HERE))
import page_text  # noqa: E402

LANGUAGES = {".js": "JavaScript", ".py": "Python", ".cpp": "C++", ".hpp": "C++"}


def sources(po_dir, build_dir=None):
    """(folder, path from it) of every source, in POTFILES.in's order."""
    lines = (po_dir / "POTFILES.in").read_text(encoding="utf-8").splitlines()
    paths = [line.split("#", 1)[0].strip() for line in lines]
    out = []
    for p in paths:
        if not p:
            continue
        if p.startswith("build:"):
            pattern = p[len("build:"):].strip()
            if build_dir is None:
                raise SystemExit(f"extract: {po_dir / 'POTFILES.in'} reads {pattern} in a build folder: give BUILD_DIR")
            found = sorted(build_dir.glob(pattern))
            if not found:
                raise SystemExit(f"extract: nothing in {build_dir} matches {pattern}: build first")
            out += [(build_dir, str(f.relative_to(build_dir))) for f in found]
        elif not (ROOT / p).is_file():
            raise SystemExit(f"extract: {po_dir / 'POTFILES.in'} lists a missing file: {p}")
        else:
            out.append((ROOT, p))
    return out


def c_string(text):
    return '"' + "".join(c if c not in '"\\\n\t' else
                         {'"': '\\"', "\\": "\\\\", "\n": "\\n", "\t": "\\t"}[c]
                         for c in text) + '"'


def write_intermediate(folder, path, strings):
    """PATH under FOLDER as C that xgettext reads: `_("text")` on the line of each string's line
    in the source (strings on one line are put on the lines after it)."""
    lines = []
    for line, text in strings:
        while len(lines) < line - 1:
            lines.append("")
        lines.append(f"_({c_string(text)});")
    target = folder / path
    target.parent.mkdir(parents=True, exist_ok=True)
    target.write_text("\n".join(lines) + "\n", encoding="utf-8")


def xgettext(args, files, directory, output):
    if not files:
        return None
    command = ["xgettext", "--from-code=UTF-8", "--add-comments=TRANSLATORS:", "--sort-by-file",
               "--no-wrap", "--package-name=geometry-demos", "-o", str(output),
               "--directory", str(directory), *args, *files]
    done = subprocess.run(command, capture_output=True, text=True)
    if done.returncode != 0:
        raise SystemExit(f"extract: xgettext failed: {done.stderr.strip()}")
    # xgettext writes nothing when it finds no string
    return output if output.exists() else None


def main():
    global ROOT
    if len(sys.argv) not in (4, 5, 6):
        raise SystemExit(__doc__)
    po_dir, domain, output = Path(sys.argv[1]).resolve(), sys.argv[2], Path(sys.argv[3])
    if len(sys.argv) >= 5:
        ROOT = Path(sys.argv[4]).resolve()
    build_dir = Path(sys.argv[5]).resolve() if len(sys.argv) == 6 else None
    keywords_file = po_dir / "xgettext-keywords"
    keywords = ([f"--keyword={k.strip()}" for k in keywords_file.read_text().splitlines()
                 if k.strip() and not k.startswith("#")] if keywords_file.is_file() else [])
    files = sources(po_dir, build_dir)
    # The README's words that the manual pages' catalog (po_dir/man) translates are translated
    # there only; the site takes them from it.
    manual_messages = page_text.catalog_msgids(po_dir / "man")
    with tempfile.TemporaryDirectory() as tmp:
        tmp = Path(tmp)
        parts = []
        groups = {}
        intermediate = []
        for base, f in files:
            suffix = Path(f).suffix
            if base != ROOT or f.endswith((".desktop.in", ".metainfo.xml")):
                kind = ".desktop.in" if f.endswith(".desktop.in") else ".metainfo.xml" if f.endswith(".metainfo.xml") else None
                groups.setdefault((kind, base), []).append(f)
                continue
            if suffix == ".html" or Path(f).name == "README.md":
                strings = (page_text.template_strings(ROOT / f) if suffix == ".html"
                           else page_text.readme_strings(ROOT / f, manual_messages))
                write_intermediate(tmp / "intermediate", f, strings)
                intermediate.append(f)
            else:
                groups.setdefault((LANGUAGES.get(suffix), ROOT), []).append(f)
        marks = ["--keyword=_", "--keyword=N_"]
        for n, ((language, base), group) in enumerate(sorted(groups.items(), key=lambda g: str(g[0]))):
            if language == ".desktop.in":
                args = ["-L", "Desktop"]
            elif language == ".metainfo.xml":
                args = ["--its", str(po_dir / "metainfo-names.its")]
            else:
                args = [] if language is None else ["-L", language, *marks]
            if language == "C++":
                args += keywords
            parts.append(xgettext(args, group, base, tmp / f"part{n}.pot"))
        # The page's words are HTML: no C format in them, whatever a `%` looks like.
        parts.append(xgettext(["-L", "C", "--keyword=_", "--flag=_:1:no-c-format"],
                              intermediate, tmp / "intermediate", tmp / "pages.pot"))
        parts = [str(p) for p in parts if p]
        if not parts:
            raise SystemExit(f"extract: no translatable string in the sources of {po_dir}")
        done = subprocess.run(["msgcat", "--no-wrap", "--use-first", "-o", str(output), *parts],
                              capture_output=True, text=True)
        if done.returncode != 0:
            raise SystemExit(f"extract: msgcat failed: {done.stderr.strip()}")
    text = output.read_text(encoding="utf-8")
    output.write_text(text.replace("charset=CHARSET", "charset=UTF-8")
                      .replace("PACKAGE VERSION", domain), encoding="utf-8")


if __name__ == "__main__":
    main()
