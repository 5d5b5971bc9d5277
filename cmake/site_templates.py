"""The site's HTML templates, web/templates/NAME.html, filled by the standard library's
string.Template: `$field` or `${field}` is a field, `$$` a dollar sign. The values go in as they
are given: whoever fills a template escapes its text (html.escape) and hands HTML over as HTML.

A template is its file's text without the newline that ends the file, so that the parts of a
page (a legend's row, a key, a script) go in one a line; write() ends a whole page with it.
A template must be given exactly the fields it names, so that a field renamed on one side stops
the build instead of leaving a `$field` or a hole in a page. Every whole page names `$policy`,
which write() fills with the site's content security policy (page_policy.html): a page without it
stops the build too.

    import site_templates
    site_templates.fill("program_script", src="program.js")
                                        -> '<script src="program.js"></script>'
    site_templates.write(path, "index", programs=..., recordings=...)
"""
import string
from pathlib import Path

TEMPLATES = Path(__file__).resolve().parent.parent / "web" / "templates"


def fill(name, /, **fields):
    path = TEMPLATES / f"{name}.html"
    text = path.read_text(encoding="utf-8")
    template = string.Template(text[:-1] if text.endswith("\n") else text)
    named = set(template.get_identifiers())
    if not template.is_valid() or named != set(fields):
        raise SystemExit(f"make_site: {path} names the fields {sorted(named)}, and is given "
                         f"{sorted(fields)}" + ("" if template.is_valid() else
                                                 " (a `$` that starts no field: write `$$`)"))
    return template.substitute(fields)


def write(path, name, /, **fields):
    """The page PATH from the template NAME, with the site's content security policy."""
    path.write_text(fill(name, policy=fill("page_policy"), **fields) + "\n", encoding="utf-8")
