#!/usr/bin/env python3
"""Writes the programs' catalogs as a C++ table for the layer (program_catalogs in
common/run/language.hpp):

    program_texts.py PO_DIR OUT.cpp [--source CODE:NAME] [--function NAMESPACE::NAME]

The same table serves another domain whose texts must travel inside a program: the class hub's
terminal messages on Windows, which has no gettext (po/, source English: `--source en:English
--function hub::hub_catalogs`). --source names the language the msgids are written in (it has no
catalog; Romanian for the programs), --function the function that returns the table.

PO_DIR/LINGUAS lists the languages, one code a line (# comments); each is PO_DIR/LL.po, its
msgids the programs' Romanian texts. msgfmt checks and compiles each; its header names the
language (Language: LL, the file's own code) and says its name in that language
(X-Language-Name:, the name the page's choice shows). The table is compiled into the layer, so
that a program shows its texts in a window, headless, in the browser and on Windows with no file
beside it. make_site.py reads the same list for the page's choice."""
import pathlib
import re
import struct
import subprocess
import sys
import tempfile

ROMANIAN = ("ro", "Română")  # the language the programs are written in: no catalog
# A code travels in an address (?texts=), a recording's line and GFX_LANG: letters only, as
# gettext names languages (ll, or ll_CC).
CODE = re.compile(r"[a-z]{2,3}(_[A-Z]{2})?")


def fail(message):
    sys.exit(f"program_texts: {message}")


def linguas(po_dir, own=ROMANIAN):
    """The codes of PO_DIR/LINGUAS, in order, each checked; OWN is the (code, name) of the
    language the msgids are written in."""
    path = pathlib.Path(po_dir) / "LINGUAS"
    try:
        lines = path.read_text(encoding="utf-8").splitlines()
    except OSError as e:
        fail(f"{path}: {e.strerror}")
    codes = []
    for line in lines:
        for code in line.split("#", 1)[0].split():
            if not CODE.fullmatch(code):
                fail(f"{path}: {code!r} is no language code (ll or ll_CC)")
            if code == own[0]:
                fail(f"{path}: {code} is the texts' own language; it has no catalog")
            if code in codes:
                fail(f"{path}: {code} is listed twice")
            codes.append(code)
    return codes


def read_mo(path):
    """The catalog's header fields and its pairs (Romanian, translation), sorted."""
    data = open(path, "rb").read()
    magic = struct.unpack("<I", data[:4])[0]
    order = "<" if magic == 0x950412DE else ">"
    if struct.unpack(order + "I", data[:4])[0] != 0x950412DE:
        fail(f"{path}: not a compiled catalog")
    count, originals, translations = struct.unpack(order + "III", data[8:20])

    def string(table, i):
        length, offset = struct.unpack(order + "II", data[table + 8 * i:table + 8 * i + 8])
        return data[offset:offset + length]

    header, pairs = {}, []
    for i in range(count):
        original, translated = string(originals, i), string(translations, i)
        if original == b"":
            for line in translated.decode("utf-8").splitlines():
                key, _, value = line.partition(":")
                header[key.strip()] = value.strip()
            continue
        if b"\0" in original or b"\x04" in original:
            fail(f"{path}: plural forms and contexts are not used by the programs' texts")
        pairs.append((original, translated))
    return header, sorted(pairs)


def catalogs(po_dir, own=ROMANIAN):
    """[(code, name, pairs)] for each language of LINGUAS, compiled by msgfmt --check."""
    po_dir = pathlib.Path(po_dir)
    found = []
    with tempfile.TemporaryDirectory() as work:
        for code in linguas(po_dir, own):
            po = po_dir / f"{code}.po"
            if not po.is_file():
                fail(f"{po_dir / 'LINGUAS'} lists {code}, but there is no {po}")
            mo = pathlib.Path(work) / f"{code}.mo"
            done = subprocess.run(["msgfmt", "--check", "-o", str(mo), str(po)],
                                  capture_output=True, text=True)
            if done.returncode != 0:
                fail(f"msgfmt refused {po}: " + "; ".join(done.stderr.strip().splitlines()))
            header, pairs = read_mo(mo)
            if header.get("Language") != code:
                fail(f"{po}: its header says Language: {header.get('Language', '(none)')}, "
                     f"not {code}")
            name = header.get("X-Language-Name", "")
            if not name:
                fail(f"{po}: no X-Language-Name in its header (the language's name in itself, "
                     f"as the page's choice shows it, e.g. X-Language-Name: Français)")
            # A catalog started from another keeps that one's name: the page would show two alike.
            if name in [own[1]] + [n for _, n, _ in found]:
                fail(f"{po}: X-Language-Name: {name} is another language's name")
            found.append((code, name, pairs))
    return found


def literal(text):
    """A C++ string literal of the bytes, escaped so that any byte survives."""
    out = []
    for b in text:
        c = chr(b)
        if c in '"\\':
            out.append("\\" + c)
        elif 0x20 <= b < 0x7F and c != "?":  # no trigraphs
            out.append(c)
        else:
            out.append(f'\\{b:03o}')
    return '"' + "".join(out) + '"'


def source(found, function="gfx::program_catalogs"):
    namespace, _, function_name = function.rpartition("::")
    tables = []
    for i, (code, name, pairs) in enumerate(found):
        rows = "".join(f"    {{{literal(r)}, {literal(t)}}},\n" for r, t in pairs)
        tables.append(f"// {code}\n"
                      f"constexpr std::array<Pair, {len(pairs)}> kTexts{i}{{{{\n{rows}}}}};\n")
    entries = "".join(f"    {{{literal(code.encode())}, {literal(name.encode())}, kTexts{i}}},\n"
                      for i, (code, name, _) in enumerate(found))
    return f"""// Written by cmake/program_texts.py from LINGUAS and its catalogs; do not edit.
#include <array>

#include "run/language.hpp"

namespace {namespace} {{
namespace {{

using Pair = std::pair<std::string_view, std::string_view>;
// Each sorted by its source text, byte by byte.
{"".join(tables)}
constexpr std::array<gfx::Catalog, {len(found)}> kCatalogs{{{{
{entries}}}}};

}}  // namespace

std::span<const gfx::Catalog> {function_name}() {{
    return kCatalogs;
}}

}}  // namespace {namespace}
"""


def main():
    args = sys.argv[1:]
    options = {"--source": "ro:Română", "--function": "gfx::program_catalogs"}
    while len(args) > 2 and args[-2] in options:
        options[args[-2]] = args[-1]
        del args[-2:]
    own = tuple(options["--source"].split(":", 1))
    if len(args) != 2 or len(own) != 2 or "::" not in options["--function"]:
        sys.exit(__doc__)
    output = pathlib.Path(args[1])
    text = source(catalogs(args[0], own), options["--function"])
    try:
        if output.read_text(encoding="utf-8") == text:
            return  # unchanged: nothing to compile again
    except OSError:
        pass
    output.write_text(text, encoding="utf-8")


if __name__ == "__main__":
    main()
