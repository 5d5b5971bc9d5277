#!/usr/bin/env python3
"""Writes what makes the Windows installer speak the languages of po/LINGUAS besides English: the
CPack NSIS template with only those languages (NSIS picks the one of the system's language, else
English) and the installer's own texts as LangStrings beside them, translated through
po/LL.po (the domain geometry-demos). The pages' texts are NSIS's own (Modern UI's languages).

    packaging/windows/installer_texts.py CMAKE_TEMPLATE OUT_DIR PO_DIR

writes OUT_DIR/NSIS.template.in, which CPack finds through CMAKE_MODULE_PATH.
"""
import gettext
import subprocess
import sys
import tempfile
from pathlib import Path


def N_(text):  # marks the texts for xgettext (po/POTFILES.in)
    return text


# NAME: the English text. A %s is the package's display name.
TEXTS = {
    "DEMOS_ALREADY_INSTALLED": N_("%s is already installed.\n\n"
                                  "Do you want to uninstall the old version before installing the new one?"),
    "DEMOS_UNINSTALL_FAILED": N_("Uninstall failed."),
    "DEMOS_HUB_SHORTCUT": N_("Class hub"),
}

# Modern UI's name of each language a .po may be for.
NSIS_LANGUAGES = {"en": "English", "ro": "Romanian", "fr": "French", "de": "German", "es": "Spanish",
                  "it": "Italian", "hu": "Hungarian", "pt": "Portuguese", "uk": "Ukrainian",
                  "ru": "Russian", "bg": "Bulgarian", "pl": "Polish", "nl": "Dutch"}

# What the CMake template says in English, and what it says instead.
REPLACED = [
    ('"@CPACK_NSIS_PACKAGE_NAME@ is already installed. $\\n$\\nDo you want to uninstall the old '
     'version before installing the new one?"', '"$(DEMOS_ALREADY_INSTALLED)"'),
    ('MessageBox MB_OK|MB_ICONSTOP "Uninstall failed."', 'MessageBox MB_OK|MB_ICONSTOP "$(DEMOS_UNINSTALL_FAILED)"'),
]


def nsis_string(text):
    """A text as an NSIS string in double quotes."""
    return '"' + text.replace("$", "$$").replace('"', '$\\"').replace("\n", "$\\n") + '"'


def catalog(po):
    with tempfile.TemporaryDirectory() as tmp:
        mo = Path(tmp) / "texts.mo"
        subprocess.run(["msgfmt", "--check", "-o", str(mo), str(po)], check=True)
        with open(mo, "rb") as f:
            return gettext.GNUTranslations(f)


def main():
    if len(sys.argv) != 4:
        raise SystemExit(__doc__)
    template, out_dir, po_dir = Path(sys.argv[1]), Path(sys.argv[2]), Path(sys.argv[3])
    languages = [l for l in (po_dir / "LINGUAS").read_text(encoding="utf-8").split() if not l.startswith("#")]
    unknown = [l for l in languages if l not in NSIS_LANGUAGES]
    if unknown:
        raise SystemExit(f"installer_texts: no NSIS language for {', '.join(unknown)}: "
                         f"add it to NSIS_LANGUAGES in {Path(__file__).name}")
    catalogs = {"en": gettext.NullTranslations()} | {l: catalog(po_dir / f"{l}.po") for l in languages}

    lines = ["  ; The installer's own texts, from po/LL.po (packaging/windows/installer_texts.py)."]
    for name, text in TEXTS.items():
        for lang, translations in catalogs.items():
            value = translations.gettext(text)
            if "%s" in value:
                value = value.replace("%s", "@CPACK_NSIS_PACKAGE_NAME@")
            lines.append(f"LangString {name} ${{LANG_{NSIS_LANGUAGES[lang].upper()}}} {nsis_string(value)}")
    # The uninstaller removes the hub's shortcut under each language's name: the system's language
    # may have changed since the installation.
    lines.append("!macro DEMOS_DELETE_HUB_SHORTCUTS")
    for translations in catalogs.values():
        name = translations.gettext(TEXTS["DEMOS_HUB_SHORTCUT"])
        lines.append('  Delete "$SMPROGRAMS\\$MUI_TEMP\\' + nsis_string(name + ".lnk")[1:])
    lines.append("!macroend")

    text = template.read_text(encoding="utf-8")
    for old, new in REPLACED:
        if old not in text:
            raise SystemExit(f"installer_texts: {template} no longer says {old}")
        text = text.replace(old, new)
    # Modern UI's languages: English first (the default), then ours, then the texts.
    kept, first = [], True
    for line in text.split("\n"):
        if line.strip().startswith("!insertmacro MUI_LANGUAGE "):
            if first:
                first = False
                kept += ['  !insertmacro MUI_LANGUAGE "English"']
                kept += [f'  !insertmacro MUI_LANGUAGE "{NSIS_LANGUAGES[l]}"' for l in languages if l != "en"]
                kept += lines
            continue
        kept.append(line)
    if first:
        raise SystemExit(f"installer_texts: {template} inserts no MUI_LANGUAGE")
    out_dir.mkdir(parents=True, exist_ok=True)
    (out_dir / "NSIS.template.in").write_text("\n".join(kept), encoding="utf-8")


if __name__ == "__main__":
    main()
