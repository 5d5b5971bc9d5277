"""The latest release as the package's changelog (packaging/changelog.in) records it: the one
place that dates a release, for the manual pages and the AppStream metadata."""
import email.utils
import re


def release(changelog):
    """(version, date as YYYY-MM-DD) of the changelog's latest entry."""
    text = changelog.read_text(encoding="utf-8")
    version = re.match(r"\S+ \(([^)]+)\)", text)
    trailer = re.search(r"^ -- .+?>  (.+)$", text, re.M)
    if not version or not trailer:
        raise SystemExit(f"{changelog} does not start with a Debian changelog entry")
    return version.group(1), email.utils.parsedate_to_datetime(trailer.group(1)).date().isoformat()
