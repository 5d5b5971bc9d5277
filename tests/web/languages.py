"""What the tests of the pages' languages share (i18n_test.py, and engines_test.py in each
engine): the catalogs the site was built with (catalogs.js), the words a page shows as web/i18n.js
finds them, and the check that they are all messages of the page's language and none of the
other's."""

import json
import os
import re
import unicodedata

# Every unit of words on the page as web/i18n.js finds them: text nodes, data-i18n elements (their
# inner HTML, vars numbered), the accessible attributes; hidden parts too, since they show later.
COLLECT = r"""
const collapse = (s) => s.replace(/\s+/g, " ").trim();
const numberVars = (inner) => { let n = 0;
  return inner.replace(/<var>[\s\S]*?<\/var>/g, () => "<var>" + ++n + "</var>"); };
const SKIPPED = new Set(["SCRIPT", "STYLE", "PRE", "CODE", "VAR", "TEMPLATE"]);
const found = [];
const walk = (node) => {
  if (node.nodeType === Node.TEXT_NODE) {
    if (collapse(node.data)) found.push(["text", collapse(node.data)]);
    return;
  }
  if (node.nodeType !== Node.ELEMENT_NODE || node.getAttribute("translate") === "no") return;
  for (const name of ["title", "aria-label", "placeholder", "alt"]) {
    const v = node.getAttribute(name);
    if (v && collapse(v)) found.push([name, collapse(v)]);
  }
  if (SKIPPED.has(node.tagName)) return;
  if (node.hasAttribute("data-i18n")) {
    found.push(["html", numberVars(collapse(node.innerHTML))]);
    return;
  }
  for (const c of node.childNodes) walk(c);
};
walk(document.querySelector("title"));
walk(document.body);
return found;
"""
# The catalog's HTML messages as this browser writes them back.
CANONICAL = r"""
const t = document.createElement("template");
return arguments[0].map((m) => { t.innerHTML = m; return t.innerHTML.replace(/\s+/g, " ").trim(); });
"""


def has_words(text):
    """Whether TEXT holds a word: three letters in a row. A point's name (P12), a formula
    (y=b0+b1*x) or a number is no message of any language."""
    run = 0
    for c in text:
        run = run + 1 if unicodedata.category(c).startswith("L") else 0
        if run == 3:
            return True
    return False


class LanguageChecks:
    """A mixin of BrowserTest: load_catalogs() once, then assertInLanguage(lang, where)."""

    @classmethod
    def load_catalogs(cls):
        with open(os.path.join(cls.site, "catalogs.js"), encoding="utf-8") as f:
            source = f.read()
        # window.gfxCatalogs = {...}; (the programs' languages follow it)
        start = source.index("=", source.index("window.gfxCatalogs")) + 1
        catalogs, _ = json.JSONDecoder().raw_decode(source[start:].lstrip())
        cls.ro = catalogs["ro"]
        # The programs' captions are their own words (the page's title, the canvas's name), in
        # neither catalog.
        cls.captions = {p.caption for p in cls.programs}

    def messages(self, lang):
        """What a page in LANG may show (its catalog's words as this browser writes them), and
        what it must not (the other language's words that differ)."""
        pairs = [(k, v) for k, v in self.ro.items()]
        ids = self.driver.execute_script(CANONICAL, [k for k, _ in pairs])
        strs = self.driver.execute_script(CANONICAL, [v for _, v in pairs])
        if lang == "ro":
            return set(strs) | {v for _, v in pairs}, {i for i, s in zip(ids, strs) if i != s}
        return set(ids) | {k for k, _ in pairs}, {s for i, s in zip(ids, strs) if i != s}

    @staticmethod
    def formats(messages):
        """The messages that hold a value (%s, %1$s) as patterns of what they show."""
        found = []
        for m in messages:
            parts = re.split(r"%(?:\d+\$)?s", m)
            if len(parts) > 1:
                found.append(re.compile("^" + "(.+?)".join(map(re.escape, parts)) + "$", re.S))
        return found

    def assertInLanguage(self, lang, where):
        """Every unit of words on the page is a message of LANG's catalog, none is the other
        language's, and the page says its language."""
        allowed, foreign = self.messages(lang)
        allowed |= self.captions
        patterns = self.formats(allowed)
        units = self.driver.execute_script(COLLECT)
        self.assertEqual(self.driver.execute_script("return document.documentElement.lang"), lang,
                         where)
        stray = [(kind, text) for kind, text in units if has_words(text) and text not in allowed
                 and not any(p.match(text) for p in patterns)]
        self.assertEqual(stray, [], f"{where}: words that are no message of the {lang} catalog")
        other = [(kind, text) for kind, text in units if text in foreign]
        self.assertEqual(other, [], f"{where}: words of the other language")
