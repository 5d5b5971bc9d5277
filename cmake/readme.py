"""The README as the build reads it: the one description of what each program does, its inputs
and how it ends, which the site (make_site.py, through inline_html), the manual pages and the
AppStream metadata (packaging/) all render. Only the Markdown the README uses is understood: `##`/`###` headings,
paragraphs, pipe tables, fenced code, `- ` lists, pictures, and inline `code`, **bold** and
[text](link).

    import readme
    doc = readme.Readme(path.read_text(encoding="utf-8"))
    doc.overview()["bezier_curve"]     -> Row(shows=..., ends=...)
    doc.program("bezier_curve")        -> ProgramText(intro=[Block...], inputs=[(input, does)...],
                                                      notes=[Block...])
    doc.table("Running a program without a window", ["exit code", "meaning"])
    readme.spans("`a` and **b**")      -> [Span("code", "a"), Span("text", " and "), ...]
    readme.inline_html("**see** [x](#x)", lambda name: name + ".html")
                                       -> '<strong>see</strong> <a href="x.html">x</a>'
"""
import html
import re
from dataclasses import dataclass


class ReadmeError(Exception):
    """The README lacks something a generator needs; the message names it."""


@dataclass(frozen=True)
class Span:
    kind: str  # text, code, bold or link
    text: str
    target: str = ""  # a link's target: "#name" within the README, or a path


@dataclass(frozen=True)
class Block:
    kind: str  # paragraph, table, code, list or picture
    text: str = ""  # a paragraph's text (lines joined by spaces), a code block's lines
    rows: tuple = ()  # a table's rows under its header (tuples of cells), a list's items
    header: tuple = ()  # a table's header cells


@dataclass(frozen=True)
class Row:
    shows: str
    ends: str


@dataclass(frozen=True)
class ProgramText:
    intro: list  # the blocks before the table of inputs (paragraphs, code, lists)
    inputs: list  # (input, what it does) pairs
    notes: list  # the blocks after it


INPUTS_HEADER = ["input", "what it does"]

_SPAN = re.compile(r"`([^`]+)`|\*\*([^*]+)\*\*|\[([^\]]+)\]\(([^)\s]+)\)")


def spans(md):
    """The inline pieces of a line of Markdown, in order."""
    out = []
    pos = 0
    for m in _SPAN.finditer(md):
        if m.start() > pos:
            out.append(Span("text", md[pos:m.start()]))
        if m.group(1) is not None:
            out.append(Span("code", m.group(1)))
        elif m.group(2) is not None:
            out.append(Span("bold", m.group(2)))
        else:
            out.append(Span("link", m.group(3), m.group(4)))
        pos = m.end()
    if pos < len(md):
        out.append(Span("text", md[pos:]))
    return out


def inline_html(md, section_address):
    """A line of Markdown as HTML: `code`, **bold**, and a link to a section of the README (#NAME)
    as a link to section_address(NAME). Other links keep only their text: they point into the
    README's folder, which a page does not have."""
    out = []
    for span in spans(md):
        text = html.escape(span.text, quote=False)
        if span.kind == "code":
            out.append(f"<code>{text}</code>")
        elif span.kind == "bold":
            out.append(f"<strong>{text}</strong>")
        elif span.kind == "link" and re.fullmatch(r"#[a-z_]+", span.target):
            out.append(f'<a href="{html.escape(section_address(span.target[1:]))}">{text}</a>')
        else:
            out.append(text)
    return "".join(out)


def plain(md):
    """The text of a line of Markdown without its markup."""
    return "".join(s.text for s in spans(md))


def cells(line):
    # A cell may hold a `|` only inside code; the README has none, so a plain split is enough.
    return tuple(c.strip() for c in line.strip().strip("|").split("|"))


def blocks(text):
    """The blocks of a stretch of the README, in order (headings end a stretch: see section)."""
    out = []
    lines = text.splitlines()
    i = 0
    while i < len(lines):
        line = lines[i]
        if not line.strip():
            i += 1
        elif line.startswith("```"):
            end = i + 1
            while end < len(lines) and not lines[end].startswith("```"):
                end += 1
            if end == len(lines):
                raise ReadmeError(f"a code block opened at '{line}' is never closed")
            out.append(Block("code", text="\n".join(lines[i + 1:end])))
            i = end + 1
        elif line.startswith("|"):
            end = i
            while end < len(lines) and lines[end].startswith("|"):
                end += 1
            if end - i < 2 or not re.fullmatch(r"\|?\s*:?-+:?\s*(\|\s*:?-+:?\s*)*\|?", lines[i + 1].strip()):
                raise ReadmeError(f"the table at '{line}' has no line of dashes under its header")
            out.append(Block("table", header=cells(line),
                             rows=tuple(cells(row) for row in lines[i + 2:end])))
            i = end
        elif line.startswith("!["):
            out.append(Block("picture", text=line))
            i += 1
        elif line.startswith("- "):
            items = []
            while i < len(lines) and (lines[i].startswith("- ") or lines[i].startswith("  ")):
                if lines[i].startswith("- "):
                    items.append(lines[i][2:].strip())
                else:
                    items[-1] += " " + lines[i].strip()
                i += 1
            out.append(Block("list", rows=tuple(items)))
        else:
            para = []
            while (i < len(lines) and lines[i].strip()
                   and not lines[i].startswith(("|", "```", "![", "- "))):
                para.append(lines[i].strip())
                i += 1
            out.append(Block("paragraph", text=" ".join(para)))
    return out


class Readme:
    def __init__(self, text):
        self.text = text

    def section(self, title):
        """The text under the heading `## title` or `### title`, up to the next heading of the
        same level or above (a `##` section keeps its `###` subsections)."""
        # Lines of code blocks are skipped: a script's "# comment" is no heading.
        start, level, body = None, 0, []
        in_code = False
        for line in self.text.splitlines():
            if line.startswith("```"):
                in_code = not in_code
            m = None if in_code else re.match(r"(#{1,6}) (.*)$", line)
            if start is None:
                if m and len(m.group(1)) in (2, 3) and m.group(2).strip() == title:
                    start, level = True, len(m.group(1))
            elif m and len(m.group(1)) <= level:
                break
            else:
                body.append(line)
        if start is None:
            raise ReadmeError(f"the README has no section '{title}'")
        return "\n".join(body) + "\n"

    def table(self, title, header):
        """The rows of the table with this header in the section `title`."""
        for block in blocks(self.section(title)):
            if block.kind == "table" and list(block.header[:len(header)]) == header:
                return list(block.rows)
        raise ReadmeError(f"the README's section '{title}' has no table '| {' | '.join(header)} |'")

    def overview(self):
        """NAME -> Row(what it shows, how it ends), from the table of the programs at the top,
        whose first cell links the program's section: | [`NAME`](#NAME) | shows | ends on |."""
        rows = {}
        for line in self.text.splitlines():
            m = re.match(r"\| \[`([a-z_]+)`\]\(#[a-z_]+\) \|", line)
            if m:
                c = cells(line)
                rows[m.group(1)] = Row(shows=c[1], ends=c[2])
        return rows

    def program(self, name):
        """The section `### name` in its three parts."""
        intro, inputs, notes = [], None, []
        for block in blocks(self.section(name)):
            if block.kind == "table" and list(block.header[:2]) == INPUTS_HEADER and inputs is None:
                inputs = [(row[0], row[1]) for row in block.rows]
            elif block.kind != "picture":
                (intro if inputs is None else notes).append(block)
        if inputs is None:
            raise ReadmeError(f"the section '{name}' has no table '| {' | '.join(INPUTS_HEADER)} |'")
        if not any(b.kind == "paragraph" for b in intro):
            raise ReadmeError(f"the section '{name}' says nothing before its table of inputs")
        return ProgramText(intro=intro, inputs=inputs, notes=notes)
