"""The site's licences page (licences.html): the licences of what the site holds, ours, FreeType's,
zlib's and libpng's and the fonts', each taken from where it stands (LICENSE, Debian's source
package of FreeType, the copyright files cmake/debian_sources/web.sh keeps, Debian's copyright file
of the fonts and the common licences these refer to), as Debian ships them.

    import site_licences
    site_licences.write(site, project_licence, freetype_source, png_licences, fonts_copyright,
                        fonts_version)
"""
import html
import re
from pathlib import Path

import site_templates


def upstream(debian_version):
    """The upstream version in a Debian version: 1:1.2.13.dfsg-1 -> 1.2.13."""
    return re.sub(r"^\d+:", "", debian_version).split("-")[0].split("+")[0].replace(".dfsg", "")


def freetype_notice(source):
    """FreeType's Debian version, its credit line and its licence text, from the unpacked Debian
    source package. The FreeType License asks for the credit line with <year> replaced by the
    year of the version in use: the last year of the copyright in its header."""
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
    return debian.group(1), credit, ftl


def png_notice(folder):
    """The Debian versions and copyright files of the zlib and libpng in picture.wasm, as
    cmake/debian_sources/web.sh keeps them."""
    versions = dict(line.split(" ", 1) for line in
                    (folder / "versions").read_text(encoding="utf-8").splitlines() if line)
    for package in ("zlib", "libpng1.6"):
        if package not in versions:
            raise SystemExit(f"make_site: {folder}/versions names no {package}")
    return versions, {package: folder / f"{package}.copyright" for package in versions}


def common_licences(copyright_file, text):
    """The common licences a copyright file refers to instead of holding them, as HTML: each
    one's name, path and text."""
    parts = []
    for path in dict.fromkeys(re.findall(r"/usr/share/common-licenses/[A-Za-z0-9.+-]*[A-Za-z0-9+]", text)):
        licence = Path(path)
        if not licence.is_file():
            raise SystemExit(f"make_site: {copyright_file} refers to {path}, which is missing")
        parts.append(site_templates.fill(
            "licences_common", name=html.escape(licence.name), path=html.escape(path),
            text=html.escape(licence.read_text(encoding="utf-8").rstrip())))
    return "\n".join(parts)


def write(site, project_licence, freetype_source, png_licences, fonts_copyright, fonts_version):
    ft_debian, credit, ftl = freetype_notice(freetype_source)
    fonts_text = fonts_copyright.read_text(encoding="utf-8")
    versions, copyrights = png_notice(png_licences)
    png_text = copyrights["libpng1.6"].read_text(encoding="utf-8")
    site_templates.write(
        site / "licences.html", "licences",
        project=html.escape(project_licence.read_text(encoding="utf-8").strip()),
        ft_version=html.escape(upstream(ft_debian)), ft_debian=html.escape(ft_debian),
        credit=html.escape(credit), ftl=html.escape(ftl.strip("\n")),
        zlib_version=html.escape(upstream(versions["zlib"])),
        zlib_debian=html.escape(versions["zlib"]),
        zlib_copyright=html.escape(copyrights["zlib"].read_text(encoding="utf-8").rstrip()),
        png_version=html.escape(upstream(versions["libpng1.6"])),
        png_debian=html.escape(versions["libpng1.6"]),
        png_copyright=html.escape(png_text.rstrip()),
        png_licences=common_licences(copyrights["libpng1.6"], png_text),
        fonts_version=html.escape(fonts_version),
        fonts_copyright=html.escape(fonts_text.rstrip()),
        fonts_licences=common_licences(fonts_copyright, fonts_text))
