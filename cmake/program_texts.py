#!/usr/bin/env python3
"""Writes the programs' English texts as a C++ table for the layer (english_text in
common/run/language.hpp), from the catalog msgfmt compiled: program_texts.py CATALOG.mo OUT.cpp.

The table is compiled into the layer, so that a program shows its English texts in a window,
headless, in the browser and on Windows with no file beside it."""
import struct
import sys


def read_mo(path):
    """The catalog's pairs (Romanian, English), the header entry left out."""
    data = open(path, "rb").read()
    magic = struct.unpack("<I", data[:4])[0]
    order = "<" if magic == 0x950412DE else ">"
    if struct.unpack(order + "I", data[:4])[0] != 0x950412DE:
        sys.exit(f"{path}: not a compiled catalog")
    count, originals, translations = struct.unpack(order + "III", data[8:20])

    def string(table, i):
        length, offset = struct.unpack(order + "II", data[table + 8 * i:table + 8 * i + 8])
        return data[offset:offset + length]

    pairs = []
    for i in range(count):
        original, english = string(originals, i), string(translations, i)
        if original == b"":
            continue  # the catalog's header
        if b"\0" in original or b"\x04" in original:
            sys.exit(f"{path}: plural forms and contexts are not used by the programs' texts")
        pairs.append((original, english))
    return sorted(pairs)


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


def main():
    mo, output = sys.argv[1], sys.argv[2]
    pairs = read_mo(mo)
    rows = "\n".join(f"    {{{literal(r)}, {literal(e)}}}," for r, e in pairs)
    text = f"""// Written by cmake/program_texts.py from po/programs/en.po; do not edit.
#include <algorithm>
#include <array>
#include <utility>

#include "run/language.hpp"

namespace gfx {{
namespace {{

using Pair = std::pair<std::string_view, std::string_view>;
// Sorted by the Romanian text, byte by byte.
constexpr std::array<Pair, {len(pairs)}> kEnglish{{{{
{rows}
}}}};

}}  // namespace

std::optional<std::string_view> english_text(std::string_view romanian) {{
    const auto at = std::lower_bound(kEnglish.begin(), kEnglish.end(), romanian,
                                     [](const Pair& p, std::string_view t) {{ return p.first < t; }});
    if (at == kEnglish.end() || at->first != romanian) return std::nullopt;
    return at->second;
}}

}}  // namespace gfx
"""
    try:
        if open(output).read() == text:
            return  # unchanged: nothing to compile again
    except OSError:
        pass
    with open(output, "w") as f:
        f.write(text)


if __name__ == "__main__":
    main()
