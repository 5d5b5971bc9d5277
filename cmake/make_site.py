#!/usr/bin/env python3
"""Writes the pages of the web build: index.html (the ten programs with their pictures) and one
NAME.html per program (its caption as title and heading, the canvas, the legend of its inputs, the
lesson's controls under the canvas and the on-screen keys for a screen without a keyboard).

The words come from where they already stand: what each program shows and its inputs from the
README, its caption and traits from the build's table of the programs, its picture from
docs/pictures, its on-screen keys from its end keys and its legend. The static files of the site
(program.js and its modules, style.css) are copied beside the pages.
The recordings of web/recordings/ are checked by CHECKER (the programs' own reader, built for
node: `node recording_check.js FILE...` prints the program each was recorded with).

    cmake/make_site.py SOURCE_DIR SITE_DIR PROGRAMS_TSV CHECKER...   (the `site` target of the web preset)
"""
import html
import re
import shutil
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import programs as program_table  # noqa: E402


def inline(md):
    """The few inline forms the README's tables use: `code`, **bold**, [text](link)."""
    out = html.escape(md, quote=False)
    out = re.sub(r"`([^`]+)`", r"<code>\1</code>", out)
    out = re.sub(r"\*\*([^*]+)\*\*", r"<strong>\1</strong>", out)
    out = re.sub(r"\[([^\]]+)\]\(#([a-z_]+)\)", r'<a href="\2.html">\1</a>', out)
    return out


def cells(line):
    return [c.strip() for c in line.strip().strip("|").split("|")]


def overview(readme):
    """NAME -> (what it shows, how it ends), from the README's first table."""
    rows = {}
    for line in readme.splitlines():
        m = re.match(r"\| \[`([a-z_]+)`\]\(#[a-z_]+\) \|", line)
        if m:
            c = cells(line)
            rows[m.group(1)] = (c[1], c[2])
    return rows


def section(readme, name):
    """The text of the README's section `### NAME`."""
    m = re.search(r"^### " + re.escape(name) + r"\n(.*?)(?=^#{2,3} )", readme, re.M | re.S)
    if not m:
        raise SystemExit(f"make_site: the README has no section '### {name}'")
    return m.group(1)


def legend(text):
    """The rows of a section's table whose header is `| input | what it does |`."""
    lines = text.splitlines()
    for i, line in enumerate(lines):
        if line.startswith("|") and cells(line)[:2] == ["input", "what it does"]:
            rows = []
            for row in lines[i + 2:]:
                if not row.startswith("|"):
                    break
                rows.append(cells(row))
            return rows
    raise SystemExit("make_site: a program's section has no table of inputs")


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
<p lang="en">{shows} <span class="ends">Ends on: {ends}.</span></p>
</header>
<main>
<div class="stage" lang="en">
<div id="stage-screen">
<canvas id="screen" width="800" height="600" tabindex="0"></canvas>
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
<button id="copy-link" type="button" hidden>Copy link</button>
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
{console}<table class="legend">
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
SCRIPTS = ("program.js", "lesson.js", "capture.js", "fullscreen.js", "touch_keys.js", "offline.js")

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


def main():
    if len(sys.argv) < 5:
        raise SystemExit(__doc__)
    source, site = Path(sys.argv[1]), Path(sys.argv[2])
    programs = program_table.load(sys.argv[3])
    readme = (source / "README.md").read_text(encoding="utf-8")
    table = overview(readme)
    (site / "pictures").mkdir(parents=True, exist_ok=True)
    items = []
    for p in programs:
        if p.name not in table:
            raise SystemExit(f"make_site: the README's table has no row for {p.name}")
        shows, ends = table[p.name]
        inputs = legend(section(readme, p.name))
        rows = "\n".join(
            "<tr><td>{}</td><td>{}</td></tr>".format(inline(a), inline(b)) for a, b, *_ in inputs)
        sentence = inline(shows[0].upper() + shows[1:]) + "."
        page = PAGE.format(name=p.name, caption=html.escape(p.caption), shows=sentence,
                           ends=inline(ends), rows=rows, console=CONSOLE if p.console else "",
                           fonts="1" if p.text else "0",
                           keys=key_buttons(on_screen_keys(p.ends, inputs)),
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
                                 {p.name: p.caption for p in programs}, sys.argv[4:])
    (site / "index.html").write_text(INDEX.format(items="\n".join(items), recordings=recordings),
                                     encoding="utf-8")
    for static in (*SCRIPTS, "style.css"):
        shutil.copyfile(source / "web" / static, site / static)


if __name__ == "__main__":
    main()
