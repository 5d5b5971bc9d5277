#!/usr/bin/env python3
"""What the build knows of web/recordings/: a digest of the names and contents of its recordings,
written to OUTPUT only when it changed. The site's pages depend on OUTPUT, so a recording added,
changed, renamed or removed writes them again, and the recordings' names never go through CMake,
whose lists and generated files break on a quote or a semicolon in a name.

    cmake/recordings_digest.py DIR OUTPUT      (run by every build of the web preset; cheap)
"""
import hashlib
import sys
from pathlib import Path


def digest(folder):
    h = hashlib.sha256()
    for rec in sorted(folder.glob("*.rec")) if folder.is_dir() else []:
        name = rec.name.encode("utf-8", "surrogateescape")
        data = rec.read_bytes()
        h.update(len(name).to_bytes(8, "little") + name + len(data).to_bytes(8, "little") + data)
    return h.hexdigest() + "\n"


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    folder, output = Path(sys.argv[1]), Path(sys.argv[2])
    text = digest(folder)
    if not output.exists() or output.read_text(encoding="utf-8") != text:
        output.write_text(text, encoding="utf-8")


if __name__ == "__main__":
    main()
