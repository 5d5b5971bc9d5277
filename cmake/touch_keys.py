"""The on-screen keys of a program page, for a screen without a keyboard (web/touch_keys.js shows
them): the keys its legend names and its end keys, as buttons that each put into the program's
queue the event a keydown of that key gives (web/program.js's keyLine), so that the layer turns
it into the same bytes.

    import touch_keys
    touch_keys.buttons(program.ends, legend_rows)   -> the buttons' HTML, one a line
"""
import html
import re
from dataclasses import dataclass

import site_templates


def N_(message):
    """A message of the pages' catalog (xgettext reads N_ here): web/i18n.js translates it."""
    return message


@dataclass(frozen=True)
class Key:
    code: str  # KeyboardEvent.code
    key: str  # KeyboardEvent.key
    label: str  # what a screen reader says
    alt: bool = False  # held down with Alt


# The on-screen keys a program may need, by the name on the button. "Any key" stands for any
# key, as the legends say: it sends Enter.
KEYS = {
    "Space": Key("Space", " ", N_("Space")),
    "Alt+D": Key("KeyD", "d", "Alt+D", alt=True),
    "←": Key("ArrowLeft", "ArrowLeft", N_("Left arrow")),
    "↑": Key("ArrowUp", "ArrowUp", N_("Up arrow")),
    "↓": Key("ArrowDown", "ArrowDown", N_("Down arrow")),
    "→": Key("ArrowRight", "ArrowRight", N_("Right arrow")),
    "Enter": Key("Enter", "Enter", "Enter"),
    "Any key": Key("Enter", "Enter", N_("Any key (sends Enter)")),
    "Esc": Key("Escape", "Escape", "Esc"),
}
# The names on the buttons that are words (the others are key caps, the same in every language).
WORDS_ON_KEYS = {"Space", "Any key"}
WORDS = (N_("Any key"),)
# The table's end keys (X key names) as on-screen keys.
END_KEYS = {"any": "Any key", "Escape": "Esc", "space": "Space", "Return": "Enter",
            "Left": "←", "Up": "↑", "Down": "↓", "Right": "→"}
# Words of a legend's input column that name keys.
LEGEND_KEYS = [(r"\bspace bar\b", ("Space",)), (r"\bAlt\+D\b", ("Alt+D",)),
               (r"\barrows?\b", ("←", "↑", "↓", "→")), (r"\bEnter\b", ("Enter",)),
               (r"\bany (other )?key\b", ("Any key",)), (r"\bEsc\b", ("Esc",))]


def names(ends, legend_rows):
    """The program's on-screen keys in the order the legend names them, then those of its end
    keys the legend does not name."""
    found = []
    for text, *_ in legend_rows:
        matches = [(m.start(), keys) for pattern, keys in LEGEND_KEYS
                   for m in [re.search(pattern, text)] if m]
        for _, keys in sorted(matches):
            found += keys
    for end in ends:
        if end not in END_KEYS:
            raise SystemExit(f"make_site: no on-screen key for the end key {end!r}")
        found.append(END_KEYS[end])
    return list(dict.fromkeys(found))


def buttons(ends, legend_rows):
    return "\n".join(
        site_templates.fill("program_key", code=html.escape(KEYS[name].code),
                            key=html.escape(KEYS[name].key),
                            modifiers=" data-alt" if KEYS[name].alt else "",
                            # a key cap that names itself (Esc, Enter, Alt+D) reads the same
                            # in every language; an arrow's name for a screen reader does not
                            caps=' translate="no"' if KEYS[name].label == name and
                            name not in WORDS_ON_KEYS else "",
                            label=html.escape(KEYS[name].label), name=html.escape(name))
        for name in names(ends, legend_rows))
