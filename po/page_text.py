"""The words of the site's pages as web/i18n.js finds them, for the extraction (extract.py): what
a page shows is translated where it runs, from the catalog, so the template's English words are
the msgids. One rule on both sides:

- a text node is one message, its blanks collapsed and trimmed (the `<title>` too);
- an element marked `data-i18n` is one message: its inner HTML, blanks collapsed, each `<var>`
  in it numbered (`<var>1</var>`): a value the page or the build puts there, which a translation
  may move (the licences' versions);
- the attributes title, aria-label, placeholder and alt are one message each;
- nothing inside script, style, pre, code or var; nothing of an element marked translate="no"
  (its attributes neither);
- a text without a letter, or only a template's `$field`, is no message; a data-i18n element
  that holds only a `$field` is filled by the build with words extracted where they stand (the
  README's, readme_strings).

A text node beside an inline element that holds words (`a`, `code`, `strong` ...) would be a
sentence cut in pieces: the extraction stops and asks for `data-i18n` on their parent. A `$field`
inside a message stops it too: a message must be the same in every page.
"""
import html.parser
import re
import sys
import unicodedata
from pathlib import Path

ATTRIBUTES = ("title", "aria-label", "placeholder", "alt")
SKIPPED = {"script", "style", "pre", "code", "var"}
INLINE = {"a", "abbr", "b", "code", "em", "i", "kbd", "span", "strong", "var", "label", "small"}
VOID = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "source",
        "track", "wbr"}
FIELD = re.compile(r"\$\{?[A-Za-z_][A-Za-z0-9_]*\}?")


def collapse(text):
    return " ".join(text.split())


def number_vars(inner):
    """The message of a data-i18n element's inner HTML: blanks collapsed, its vars numbered."""
    n = 0

    def var(_match):
        nonlocal n
        n += 1
        return f"<var>{n}</var>"
    return re.sub(r"<var>.*?</var>", var, collapse(inner), flags=re.S)


def is_message(text):
    return any(unicodedata.category(c).startswith("L") for c in FIELD.sub("", text))


class _Node:
    def __init__(self, tag, attrs, parent, line):
        self.tag, self.attrs, self.parent, self.line = tag, dict(attrs), parent, line
        self.children = []  # _Node or (line, text)
        self.start = self.end = None  # offsets of the inner HTML in the source


class _Parser(html.parser.HTMLParser):
    def __init__(self, source):
        super().__init__(convert_charrefs=False)
        self.source = source
        self.line_starts = [0]
        for line in source.splitlines(keepends=True):
            self.line_starts.append(self.line_starts[-1] + len(line))
        self.root = _Node("#root", [], None, 1)
        self.current = self.root

    def _pos(self):
        line, column = self.getpos()
        return self.line_starts[line - 1] + column

    def handle_starttag(self, tag, attrs):
        node = _Node(tag, attrs, self.current, self.getpos()[0])
        self.current.children.append(node)
        if tag not in VOID:
            node.start = self._pos() + len(self.get_starttag_text())
            self.current = node

    def handle_startendtag(self, tag, attrs):
        self.current.children.append(_Node(tag, attrs, self.current, self.getpos()[0]))

    def handle_endtag(self, tag):
        node = self.current
        while node is not self.root and node.tag != tag:
            node = node.parent
        if node is self.root:
            return
        node.end = self._pos()
        self.current = node.parent

    def handle_data(self, data):
        children = self.current.children
        if children and not isinstance(children[-1], _Node):  # a text cut by an entity
            children[-1] = (children[-1][0], children[-1][1] + data)
        else:
            children.append((self.getpos()[0], data))

    def handle_entityref(self, name):
        self.handle_data(html.unescape(f"&{name};"))

    def handle_charref(self, name):
        self.handle_data(html.unescape(f"&#{name};"))


def _has_words(node):
    return any(isinstance(c, _Node) and _has_words(c) or
               not isinstance(c, _Node) and is_message(c[1]) for c in node.children)


def template_strings(path):
    """The messages of a template, as (line, text) in the template's order."""
    source = Path(path).read_text(encoding="utf-8")
    parser = _Parser(source)
    parser.feed(source)
    parser.close()
    found = []

    def fail(line, why):
        raise SystemExit(f"{path}:{line}: {why}")

    def message(line, text):
        if FIELD.search(text):
            fail(line, f"the message {text!r} holds a template's field: put the field in an "
                       "element of its own, or in a <var> of a data-i18n element")
        found.append((line, text))

    def walk(node):
        if node.attrs.get("translate") == "no":
            return
        for name in ATTRIBUTES:
            value = node.attrs.get(name)
            if value and is_message(value):
                message(node.line, collapse(value))
        if node.tag in SKIPPED:
            return
        if "data-i18n" in node.attrs:
            if FIELD.fullmatch(source[node.start:node.end].strip()):
                return  # filled by the build, from words extracted where they stand (README)
            if node.end is None:
                fail(node.line, f"<{node.tag} data-i18n> is not closed")
            message(node.line, number_vars(re.sub(r"<var>.*?</var>", "<var></var>",
                                                  source[node.start:node.end], flags=re.S)))
            return
        texts = [c for c in node.children if not isinstance(c, _Node) and is_message(c[1])]
        inline = [c for c in node.children if isinstance(c, _Node) and c.tag in INLINE
                  and c.tag != "label" and _has_words(c)]
        if texts and inline:
            fail(texts[0][0], f"<{node.tag}> mixes words with <{inline[0].tag}>: mark it "
                              "data-i18n so that its sentence is one message")
        for c in node.children:
            if isinstance(c, _Node):
                walk(c)
            elif is_message(c[1]):
                message(c[0] + c[1][:len(c[1]) - len(c[1].lstrip())].count("\n"),
                        collapse(c[1]))
    walk(parser.root)
    return found


def readme_strings(path, translated_elsewhere=frozenset()):
    """The messages the program pages take from the README: what each program shows, its end,
    its legend's rows, as cmake/make_site.py writes them; less those of TRANSLATED_ELSEWHERE (the
    manual pages' catalog translates the README's text: the site takes those from there)."""
    sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "cmake"))
    import make_site
    return [(1, text) for text in make_site.readme_messages(Path(path))
            if text not in translated_elsewhere]


def catalog_msgids(po_dir):
    """The messages (msgids) of every catalog PO_DIR/LL.po, obsolete ones left out: what that
    domain translates, whether or not a language has done it yet."""
    from check_catalog import entries
    return {msgid for po in sorted(Path(po_dir).glob("*.po")) for _, msgid in entries(po)}


if __name__ == "__main__":
    for f in sys.argv[1:]:
        strings = (template_strings(f) if f.endswith(".html") else readme_strings(f))
        for line, text in strings:
            print(f"{f}:{line}: {text}")
