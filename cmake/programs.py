"""The table of the ten programs as the build writes it (build/PRESET/programs.tsv, from the
add_demo calls of CMakeLists.txt), for the Python tools and tests: the site, the browser tests.

    from programs import load
    for p in load("build/debug/programs.tsv"):
        p.name, p.caption, p.ends, p.console ...
"""
import csv
from dataclasses import dataclass


@dataclass(frozen=True)
class Program:
    name: str
    dir: str
    caption: str
    ends: tuple  # the keys that end it from its start, as X key names; "any" is any key
    console: bool  # asks its questions on the console first
    text: bool  # writes text, so it needs the fonts
    loop: str  # frame, button or pass
    title: str
    summary: str


def load(path):
    """The programs in the table's order."""
    with open(path, encoding="utf-8", newline="") as f:
        rows = list(csv.DictReader(f, delimiter="\t", quoting=csv.QUOTE_NONE))
    return [Program(name=r["name"], dir=r["dir"], caption=r["caption"],
                    ends=tuple(r["ends"].split()), console=r["console"] == "1",
                    text=r["text"] == "1", loop=r["loop"], title=r["title"],
                    summary=r["summary"]) for r in rows]
