#!/usr/bin/env python3
"""Writes the pages of the web build: index.html (the ten programs with their pictures), one
NAME.html per program (its caption as title and heading, the canvas, the legend of its inputs,
the lesson's controls under the canvas and the on-screen keys for a screen without a keyboard)
and licences.html (the licences of what the site holds: ours, FreeType's, zlib's and libpng's,
the fonts').

The words come from where they already stand: what each program shows and its inputs from the
README (read by readme.py, as the manual pages are), its caption and traits from the build's
table of the programs, its picture from docs/pictures, its on-screen keys from its end keys and
its legend, the licences from LICENSE and from Debian's own files, as Debian ships them. The
static files of the site (program.js and its modules, values.js, style.css) are copied beside the
pages.

The recordings of web/recordings/ are checked by CHECKER (the programs' own reader, built for
node: `node recording_check.js FILE...` prints the program each was recorded with).

    cmake/make_site.py --freetype-source DIR --png-licences DIR --fonts-copyright FILE
        --fonts-version VERSION -- SOURCE_DIR SITE_DIR PROGRAMS_TSV CHECKER...
                                                        (the `site` target of the web preset)

--freetype-source is the unpacked Debian source package the site's FreeType was built from,
--png-licences the folder where cmake/debian_sources/web.sh keeps the copyright files and versions
of the zlib and libpng it built, --fonts-copyright Debian's copyright file of the packed fonts
and --fonts-version the version of their Debian package.
"""
import argparse
import html
import re
import shutil
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import programs as program_table  # noqa: E402
import readme  # noqa: E402


def inline(md):
    """A line of the README's Markdown as HTML: `code`, **bold**, and links to a program's
    section as links to its page (other links keep only their text: the site has no README)."""
    out = []
    for span in readme.spans(md):
        text = html.escape(span.text, quote=False)
        if span.kind == "code":
            out.append(f"<code>{text}</code>")
        elif span.kind == "bold":
            out.append(f"<strong>{text}</strong>")
        elif span.kind == "link" and re.fullmatch(r"#[a-z_]+", span.target):
            out.append(f'<a href="{span.target[1:]}.html">{text}</a>')
        else:
            out.append(text)
    return "".join(out)


PAGE = """<!doctype html>
<html lang="ro">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>{caption}</title>
<link rel="stylesheet" href="style.css">
<link rel="icon" href="icons/{name}.png">
<link rel="manifest" href="manifest.webmanifest">
</head>
<body data-program="{name}" data-fonts="{fonts}">
<header>
<a class="home" href="index.html" lang="en">All programs</a>
<h1>{caption}</h1>
<p lang="en" id="shows">{shows} <span class="ends">Ends on: {ends}.</span></p>
</header>
<main>
<div class="stage" lang="en">
<div id="stage-screen">
<canvas id="screen" width="800" height="600" tabindex="0" role="application"
  aria-label="{caption}" aria-describedby="shows values-caption"></canvas>
<p id="fullscreen-hint" hidden></p>
</div>
<div id="touch-keys" class="keys" role="group" aria-label="On-screen keys" hidden>
{keys}
</div>
<div id="lesson-bar" class="bar">
<button id="record" type="button" title="Start the program again and record the session">Record</button>
<button id="record-stop" type="button" hidden>Stop recording</button>
<button id="open-file" type="button" title="Replay a recording from this computer (or drop a .rec file on the page)">Open a recording</button>
<input id="open-file-input" type="file" accept=".rec,text/plain" hidden>
<button id="copy-link" type="button" hidden title="Put the lesson in a link to send: a link holds about a minute and a half of a lesson with short drags">Copy link</button>
<button id="save-picture" type="button">Save picture</button>
<button id="fullscreen" type="button">Full screen</button>
</div>
<div id="lesson" hidden>
<p id="lesson-note"></p>
<a id="lesson-download" href="#"></a>
<input id="lesson-link" type="text" readonly aria-label="the link to this lesson" hidden>
</div>
</div>
<aside lang="en">
{console}{values}<table class="legend">
<thead><tr><th>input</th><th>what it does</th></tr></thead>
<tbody>
{rows}
</tbody>
</table>
<div id="replay-controls" hidden>
<p>Replaying a recorded session: the page's keys and mouse do not reach the program meanwhile.</p>
<button id="replay-play" type="button">Pause</button>
<button id="replay-step" type="button">One frame</button>
<label>Speed <select id="replay-speed">
<option value="0.25">&#188;&#215;</option><option value="0.5">&#189;&#215;</option>
<option value="1" selected>1&#215;</option><option value="2">2&#215;</option>
</select></label>
<span id="replay-position"></span>
<div id="video-controls" hidden>
<button id="save-video" type="button" title="Play the replay again from its start and save it as a WebM video">Save video</button>
<label>at <select id="video-scale">
<option value="1" selected>1&#215; (800 &#215; 600)</option><option value="2">2&#215; (1600 &#215; 1200)</option>
</select></label>
</div>
</div>
<p id="status" role="status"></p>
<button id="restart" type="button" hidden>Start it again</button>
</aside>
</main>
{scripts}
</body>
</html>
"""

# The page's scripts: program.js first, then its modules, which hook in before the program starts.
SCRIPTS = ("values.js", "program.js", "lesson.js", "capture.js", "fullscreen.js", "touch_keys.js", "offline.js")

# The on-screen keys a program may need, and the event each puts into the queue: the
# KeyboardEvent's code and key and the four flags (Alt, Ctrl, Shift, Num Lock) a keydown of that
# key would give (web/program.js), so the layer turns it into the same bytes. "Any key" stands
# for any key, as the legends say: it sends Enter.
KEYS = {
    "Space": ("Space", " ", "0000", "Space"),
    "Alt+D": ("KeyD", "d", "1000", "Alt+D"),
    "←": ("ArrowLeft", "ArrowLeft", "0000", "Left arrow"),
    "↑": ("ArrowUp", "ArrowUp", "0000", "Up arrow"),
    "↓": ("ArrowDown", "ArrowDown", "0000", "Down arrow"),
    "→": ("ArrowRight", "ArrowRight", "0000", "Right arrow"),
    "Enter": ("Enter", "Enter", "0000", "Enter"),
    "Any key": ("Enter", "Enter", "0000", "Any key (sends Enter)"),
    "Esc": ("Escape", "Escape", "0000", "Esc"),
}
# The table's end keys (X key names) as on-screen keys.
END_KEYS = {"any": "Any key", "Escape": "Esc", "space": "Space", "Return": "Enter",
            "Left": "←", "Up": "↑", "Down": "↓", "Right": "→"}
# Words of a legend's input column that name keys.
LEGEND_KEYS = [(r"\bspace bar\b", ("Space",)), (r"\bAlt\+D\b", ("Alt+D",)),
               (r"\barrows?\b", ("←", "↑", "↓", "→")), (r"\bEnter\b", ("Enter",)),
               (r"\bany (other )?key\b", ("Any key",)), (r"\bEsc\b", ("Esc",))]


def on_screen_keys(ends, legend_rows):
    """The program's on-screen keys in the order the legend names them, then those of its end
    keys the legend does not name."""
    names = []
    for text, *_ in legend_rows:
        found = [(m.start(), keys) for pattern, keys in LEGEND_KEYS
                 for m in [re.search(pattern, text)] if m]
        for _, keys in sorted(found):
            names += keys
    for end in ends:
        if end not in END_KEYS:
            raise SystemExit(f"make_site: no on-screen key for the end key {end!r}")
        names.append(END_KEYS[end])
    keys = []
    for name in names:
        if name not in keys:
            keys.append(name)
    return keys


def key_buttons(keys):
    return "\n".join(
        '<button type="button" data-code="{}" data-key="{}" data-flags="{}" aria-label="{}">{}'
        '</button>'.format(*(html.escape(v) for v in (*KEYS[k][:3], KEYS[k][3], k)))
        for k in keys)


CONSOLE = """<div class="console">
<pre id="console"></pre>
<input id="console-input" type="text" autocomplete="off" inputmode="numeric"
  aria-label="the program's console: type an answer and press Enter">
</div>
"""

# The values the program publishes, kept up to date by values.js; its rows are the program's.
VALUES = """<section class="values">
<table id="values">
<caption id="values-caption">The numbers of the picture, as the program computes them</caption>
<thead><tr><th scope="col">name</th><th scope="col">value</th><th scope="col">note</th></tr></thead>
<tbody></tbody>
</table>
<button id="values-copy" type="button">Copy</button>
<span id="values-copied" role="status"></span>
</section>
"""

INDEX = """<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Numerical geometry demos</title>
<link rel="stylesheet" href="style.css">
<link rel="icon" href="icons/bezier_curve.png">
<link rel="manifest" href="manifest.webmanifest">
</head>
<body class="index">
<header>
<h1>Numerical geometry demos</h1>
<p>Ten small interactive programs: Bézier curves and chains, B-splines, the circle through three
points, a least-squares circle, Lagrange interpolation and five regressions. Each runs in the
page as it does in its window on the desktop, pixel for pixel; drag the points and watch the
construction change.</p>
</header>
<main>
<ul class="programs">
{items}
</ul>
{recordings}
</main>
<footer>
<p>Free software under the MIT licence; the site also holds FreeType, zlib, libpng and the
Liberation fonts: <a href="licences.html">licences</a>.</p>
</footer>
<script src="offline.js"></script>
</body>
</html>
"""

RECORDINGS = """<h2>Recorded sessions</h2>
<p>Sessions recorded on the desktop, replayed here frame by frame, at their pace.</p>
<ul class="recordings">
{items}
</ul>"""

RECORDING = """<li><a href="{name}.html?replay=recordings/{file}">{file}</a>: {caption}
<code>{name}</code></li>"""

ITEM = """<li><a href="{name}.html"><img src="pictures/{name}.png" alt="" width="400" height="300">
<span class="name">{caption}</span> <code>{name}</code></a>
<p>{shows}</p></li>"""


def copy_recordings(source, target, captions, checker):
    """Copies the recordings into the site and lists them for the index under the program each
    names in its first line. The checker refuses, as a program's page would, a recording that
    names no program or that its program could not replay."""
    target.mkdir(parents=True, exist_ok=True)
    recordings = sorted(source.glob("*.rec")) if source.is_dir() else []
    if not recordings:
        return ""
    check = subprocess.run(checker + [str(rec) for rec in recordings], capture_output=True,
                           text=True)
    if check.returncode != 0:
        raise SystemExit("make_site: " + (check.stderr.strip() or
                                          f"the recording check failed ({check.returncode})"))
    names = check.stdout.splitlines()
    if len(names) != len(recordings):
        raise SystemExit(f"make_site: the recording check answered {names} for {len(recordings)}")
    items = []
    for rec, name in zip(recordings, names):
        if name not in captions:
            raise SystemExit(f"make_site: {rec} is a recording of {name}, which is none of the "
                             "programs")
        shutil.copyfile(rec, target / rec.name)
        items.append(RECORDING.format(name=name, file=html.escape(rec.name),
                                      caption=html.escape(captions[name])))
    return RECORDINGS.format(items="\n".join(items))


LICENCES = """<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Licences</title>
<link rel="stylesheet" href="style.css">
<link rel="icon" href="icons/bezier_curve.png">
</head>
<body class="licences">
<header>
<a class="home" href="index.html">All programs</a>
<h1>Licences</h1>
<p>This site holds the ten programs, built for the browser, with FreeType compiled into the
programs that write text and the Liberation fonts packed in <code>fonts.data</code>. Each comes
under its own licence:</p>
<ul>
<li><a href="#geometry-demos">the programs and the pages</a>: the MIT licence;</li>
<li><a href="#freetype">FreeType {ft_version}</a>: the FreeType License;</li>
<li><a href="#png">zlib {zlib_version} and libpng {png_version}</a>, in the picture writer
<code>picture.wasm</code>: the zlib licence and the libpng licence;</li>
<li><a href="#fonts">the Liberation fonts</a>: as their Debian package states.</li>
</ul>
</header>
<main class="texts">
<section id="geometry-demos">
<h2>The programs and the pages</h2>
<pre>{project}</pre>
</section>
<section id="freetype">
<h2>FreeType</h2>
<p class="credit">{credit}</p>
<p>The programs that write text draw their glyphs with FreeType {ft_version}, built from Debian's
source package <code>freetype</code> {ft_debian}. FreeType may be used under the FreeType License
or the GNU General Public License, version 2; this site uses it under the FreeType License:</p>
<pre>{ftl}</pre>
</section>
<section id="png">
<h2>zlib and libpng</h2>
<p>The page's "Save picture" writes its PNG file with <code>picture.wasm</code>, which holds zlib
and libpng built from Debian's source packages <code>zlib</code> {zlib_debian} and
<code>libpng1.6</code> {png_debian}, unchanged. Their copyright and licences, from those
packages' copyright files:</p>
<h3>zlib</h3>
<pre>{zlib_copyright}</pre>
<h3>libpng</h3>
<pre>{png_copyright}</pre>
{png_licences}
</section>
<section id="fonts">
<h2>Liberation fonts</h2>
<p>The fonts in <code>fonts.data</code> are the files of Debian's package
<code>fonts-liberation</code> {fonts_version}, unchanged. Their copyright and licence, from
that package's copyright file:</p>
<pre>{fonts_copyright}</pre>
{fonts_licences}
<p>Their source is Debian's source package <code>fonts-liberation</code> {fonts_version}
(<code>apt-get source fonts-liberation={fonts_version}</code>).</p>
</section>
</main>
</body>
</html>
"""

COMMON_LICENCE = """<h3>{name}</h3>
<p>The text of <code>{path}</code>, to which the copyright file refers:</p>
<pre>{text}</pre>"""


def freetype_notice(source):
    """FreeType's version, its Debian version, its credit line and its licence text, from the
    unpacked Debian source package. The FreeType License asks for the credit line with <year>
    replaced by the year of the version in use: the last year of the copyright in its header."""
    ftl = (source / "docs" / "FTL.TXT").read_text(encoding="utf-8")
    m = re.search(r'"""\s*\n(\s*Portions of this software.*?)\n\s*"""', ftl, re.S)
    if not m:
        raise SystemExit(f"make_site: {source}/docs/FTL.TXT has no credit line (Portions of this software ...)")
    header = (source / "include" / "freetype" / "freetype.h").read_text(encoding="utf-8")
    year = re.search(r"Copyright \(C\) (?:\d{4}-)?(\d{4})", header)
    if not year:
        raise SystemExit(f"make_site: {source}/include/freetype/freetype.h names no copyright year")
    credit = " ".join(m.group(1).split()).replace("<year>", year.group(1))
    changelog = (source / "debian" / "changelog").read_text(encoding="utf-8")
    debian = re.match(r"freetype \(([^)]+)\)", changelog)
    if not debian:
        raise SystemExit(f"make_site: {source}/debian/changelog does not start with a freetype version")
    version = re.sub(r"^\d+:", "", debian.group(1)).split("-")[0].split("+")[0]
    return version, debian.group(1), credit, ftl


def common_licences(copyright_file, text):
    """The common licences a copyright file refers to instead of holding them: (name, path, text)."""
    licences = []
    for path in dict.fromkeys(re.findall(r"/usr/share/common-licenses/[A-Za-z0-9.+-]*[A-Za-z0-9+]", text)):
        licence = Path(path)
        if not licence.is_file():
            raise SystemExit(f"make_site: {copyright_file} refers to {path}, which is missing")
        licences.append((licence.name, path, licence.read_text(encoding="utf-8")))
    return licences


def png_notice(folder):
    """The Debian versions and copyright files of the zlib and libpng in picture.wasm, as
    cmake/debian_sources/web.sh keeps them."""
    versions = dict(line.split(" ", 1) for line in
                    (folder / "versions").read_text(encoding="utf-8").splitlines() if line)
    for package in ("zlib", "libpng1.6"):
        if package not in versions:
            raise SystemExit(f"make_site: {folder}/versions names no {package}")
    return versions, {package: folder / f"{package}.copyright" for package in versions}


def upstream(debian_version):
    return re.sub(r"^\d+:", "", debian_version).split("-")[0].split("+")[0].replace(".dfsg", "")


def write_licences(site, project_licence, freetype_source, png_licences, fonts_copyright,
                   fonts_version):
    ft_version, ft_debian, credit, ftl = freetype_notice(freetype_source)
    copyright_text = fonts_copyright.read_text(encoding="utf-8")
    versions, copyrights = png_notice(png_licences)
    png_copyright = copyrights["libpng1.6"].read_text(encoding="utf-8")
    page = LICENCES.format(
        zlib_version=html.escape(upstream(versions["zlib"])),
        png_version=html.escape(upstream(versions["libpng1.6"])),
        zlib_debian=html.escape(versions["zlib"]), png_debian=html.escape(versions["libpng1.6"]),
        zlib_copyright=html.escape(copyrights["zlib"].read_text(encoding="utf-8").rstrip()),
        png_copyright=html.escape(png_copyright.rstrip()),
        png_licences="\n".join(COMMON_LICENCE.format(name=html.escape(name), path=html.escape(path),
                                                       text=html.escape(text.rstrip()))
                                 for name, path, text in common_licences(copyrights["libpng1.6"],
                                                                         png_copyright)),
        project=html.escape(project_licence.read_text(encoding="utf-8").strip()),
        credit=html.escape(credit), ft_version=html.escape(ft_version),
        ft_debian=html.escape(ft_debian), ftl=html.escape(ftl.strip("\n")),
        fonts_version=html.escape(fonts_version), fonts_copyright=html.escape(copyright_text.rstrip()),
        fonts_licences="\n".join(COMMON_LICENCE.format(name=html.escape(name), path=html.escape(path),
                                                        text=html.escape(text.rstrip()))
                                  for name, path, text in common_licences(fonts_copyright, copyright_text)))
    (site / "licences.html").write_text(page, encoding="utf-8")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("source", type=Path)
    parser.add_argument("site", type=Path)
    parser.add_argument("programs")
    parser.add_argument("checker", nargs="+")
    parser.add_argument("--freetype-source", type=Path, required=True)
    parser.add_argument("--png-licences", type=Path, required=True)
    parser.add_argument("--fonts-copyright", type=Path, required=True)
    parser.add_argument("--fonts-version", required=True)
    args = parser.parse_args()
    source, site = args.source, args.site
    programs = program_table.load(args.programs)
    try:
        doc = readme.Readme((source / "README.md").read_text(encoding="utf-8"))
        table = doc.overview()
        inputs = {p.name: doc.program(p.name).inputs for p in programs if p.name in table}
    except readme.ReadmeError as e:
        raise SystemExit(f"make_site: {e}")
    (site / "pictures").mkdir(parents=True, exist_ok=True)
    items = []
    for p in programs:
        if p.name not in table:
            raise SystemExit(f"make_site: the README's table has no row for {p.name}")
        shows, ends = table[p.name].shows, table[p.name].ends
        rows = "\n".join(
            "<tr><td>{}</td><td>{}</td></tr>".format(inline(a), inline(b))
            for a, b in inputs[p.name])
        sentence = inline(shows[0].upper() + shows[1:]) + "."
        page = PAGE.format(name=p.name, caption=html.escape(p.caption), shows=sentence,
                           ends=inline(ends), rows=rows, console=CONSOLE if p.console else "",
                           values=VALUES, fonts="1" if p.text else "0",
                           keys=key_buttons(on_screen_keys(p.ends, inputs[p.name])),
                           scripts="\n".join(f'<script src="{s}"></script>' for s in SCRIPTS))
        (site / f"{p.name}.html").write_text(page, encoding="utf-8")
        shutil.copyfile(source / "docs" / "pictures" / f"{p.name}.png",
                        site / "pictures" / f"{p.name}.png")
        # The program's menu icon, as the page's.
        (site / "icons").mkdir(exist_ok=True)
        shutil.copyfile(source / "packaging" / "icons" / "48x48" / f"{p.name}.png",
                        site / "icons" / f"{p.name}.png")
        items.append(ITEM.format(name=p.name, caption=html.escape(p.caption), shows=sentence))
    recordings = copy_recordings(source / "web" / "recordings", site / "recordings",
                                 {p.name: p.caption for p in programs}, args.checker)
    (site / "index.html").write_text(INDEX.format(items="\n".join(items), recordings=recordings),
                                     encoding="utf-8")
    for static in (*SCRIPTS, "style.css"):
        shutil.copyfile(source / "web" / static, site / static)
    write_licences(site, source / "LICENSE", args.freetype_source, args.png_licences,
                   args.fonts_copyright, args.fonts_version)


if __name__ == "__main__":
    main()
