#!/usr/bin/env python3
"""Writes the catalogs msgfmt --xml translates the AppStream metadata with, one per language of
PO_DIR/LINGUAS, into OUT_DIR (with its LINGUAS): PO_DIR/LL.po (the names and summaries), and the
description's paragraphs from the manual pages' catalog PO_DIR/man/LL.po. The description is the
README's text the manual pages also say, so it is translated once, there: a paragraph is looked
up as the manual page has it (code and emphasis bold, B<...>) and its translation brought back
into AppStream's markup (<code> where the English has that code, <em> otherwise).

    packaging/metainfo_translations.py OUT_DIR PO_DIR METAINFO.xml...

gettext 0.21's msgfmt --xml writes a translation's markup as text (&lt;code&gt;); after it,

    packaging/metainfo_translations.py --markup METAINFO.xml

makes the translated paragraphs' <code> and <em> elements again.
"""
import html
import json
import re
import subprocess
import sys
import tempfile
from pathlib import Path


def entries(po):
    """msgid -> msgstr of a .po's translated, not fuzzy messages."""
    text = subprocess.run(["msgattrib", "--translated", "--no-fuzzy", "--no-obsolete", "--no-wrap", str(po)],
                          check=True, capture_output=True, text=True).stdout
    out, key, parts = {}, None, {}
    for line in text.splitlines() + [""]:
        m = re.match(r"^(msgid|msgstr) (\".*\")$", line)
        if m:
            key = m.group(1)
            parts[key] = json.loads(m.group(2))
        elif line.startswith('"') and key:
            parts[key] += json.loads(line)
        elif not line.strip():
            if parts.get("msgid") and parts.get("msgstr"):
                out[parts["msgid"]] = parts["msgstr"]
            key, parts = None, {}
    return out


def pod_escape(text):
    return text.replace("\\", "\\e").replace("<", "E<lt>").replace(">", "E<gt>")


def spans(text):
    """(plain, bold) pieces of a po4a man message: B<...> with its nested E<...> inside."""
    out, i = [], 0
    while i < len(text):
        j = text.find("B<", i)
        if j < 0:
            out.append(("plain", text[i:]))
            break
        out.append(("plain", text[i:j]))
        depth, k = 0, j + 1
        while k < len(text):
            if text[k] == "<":
                depth += 1
            elif text[k] == ">":
                depth -= 1
                if depth == 0:
                    break
            k += 1
        out.append(("bold", text[j + 2:k]))
        i = k + 1
    return out


def pod_unescape(text):
    text = text.replace("E<lt>", "<").replace("E<gt>", ">").replace("\\%", "").replace("\\-", "-")
    return text.replace("\\e", "\\")


def appstream_form(translation, english_msgid):
    """A manual page's translation as an AppStream paragraph, markup as the English one has it."""
    codes = {html.unescape(c) for c in re.findall(r"<code>(.*?)</code>", english_msgid)}
    out = []
    for kind, piece in spans(translation):
        text = pod_unescape(piece)
        if kind == "bold":
            tag = "code" if text in codes else "em"
            out.append(f"<{tag}>{html.escape(text, quote=False)}</{tag}>")
        else:
            out.append(html.escape(text, quote=False))
    return "".join(out)


def po_string(text):
    return json.dumps(text, ensure_ascii=False)


def restore_markup(path):
    import xml.etree.ElementTree as ET
    lang = "{http://www.w3.org/XML/1998/namespace}lang"
    tree = ET.parse(path)
    for e in tree.getroot().iterfind("description//*"):
        if e.get(lang) and e.tag in ("p", "li") and len(e) == 0 and e.text:
            # The text is the translation as this script wrote it: escaped text and tags.
            fragment = ET.fromstring(f"<{e.tag}>{e.text}</{e.tag}>")
            e.text = fragment.text
            e.extend(list(fragment))
    ET.indent(tree)
    xml = ET.tostring(tree.getroot(), encoding="unicode")
    Path(path).write_text(f'<?xml version="1.0" encoding="UTF-8"?>\n{xml}\n', encoding="utf-8")


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--markup":
        restore_markup(sys.argv[2])
        return
    if len(sys.argv) < 4:
        raise SystemExit(__doc__)
    out_dir, po_dir = Path(sys.argv[1]), Path(sys.argv[2])
    metainfo = sys.argv[3:]
    out_dir.mkdir(parents=True, exist_ok=True)
    languages = [l for l in (po_dir / "LINGUAS").read_text(encoding="utf-8").split() if not l.startswith("#")]
    with tempfile.TemporaryDirectory() as tmp:
        pot = Path(tmp) / "metainfo.pot"
        subprocess.run(["xgettext", "--no-wrap", "-o", str(pot), *metainfo], check=True)
        wanted = [m for m in entries_of_template(pot)]
        for lang in languages:
            main_po = po_dir / f"{lang}.po"
            names = entries(main_po)
            man_po = po_dir / "man" / f"{lang}.po"
            pages = entries(man_po) if man_po.exists() else {}
            derived = ['msgid ""', 'msgstr "Content-Type: text/plain; charset=UTF-8\\n"', ""]
            for msgid in wanted:
                if msgid in names:
                    continue
                translation = pages.get(plain_man_form(msgid))
                if translation is None:
                    continue  # left in English; the catalogs' check names what is missing
                derived += [f"msgid {po_string(msgid)}", f"msgstr {po_string(appstream_form(translation, msgid))}", ""]
            description = Path(tmp) / f"{lang}.description.po"
            description.write_text("\n".join(derived), encoding="utf-8")
            subprocess.run(["msgcat", "--use-first", "-o", str(out_dir / f"{lang}.po"), str(main_po), str(description)],
                           check=True)
    (out_dir / "LINGUAS").write_text("\n".join(languages) + "\n", encoding="utf-8")


def plain_man_form(msgid):
    """man_form for the paragraphs the metadata has: text with <code> and <em> spans."""
    out, i = [], 0
    for m in re.finditer(r"<(code|em)>(.*?)</\1>", msgid):
        out.append(html.unescape(msgid[i:m.start()]).replace("\\", "\\e"))
        out.append(f"B<{pod_escape(html.unescape(m.group(2)))}>")
        i = m.end()
    out.append(html.unescape(msgid[i:]).replace("\\", "\\e"))
    return "".join(out)


def entries_of_template(pot):
    text = subprocess.run(["msgcat", "--no-wrap", str(pot)], check=True, capture_output=True, text=True).stdout
    out, cur = [], None
    for line in text.splitlines() + [""]:
        if line.startswith("msgid "):
            cur = json.loads(line[6:])
        elif line.startswith('"') and cur is not None:
            cur += json.loads(line)
        elif cur is not None:
            if cur:
                out.append(cur)
            cur = None
    return out


if __name__ == "__main__":
    main()
