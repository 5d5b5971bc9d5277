#!/usr/bin/env python3
"""Fails the web build when a pattern it gives -sASYNCIFY_REMOVE for our own code names no
function of the layer's archive.

Those patterns name functions by their C++ names (a namespace of common/gfx.cpp, the trace's
writer). Renamed, a pattern would name nothing, the functions would be instrumented again and
slower, and ASYNCIFY would at most warn, as it also does where the optimiser legitimately inlined
every function a pattern names into its callers (circle_three_points). The archive is read before
that optimisation: each function is still there under its own name.

Usage: never_waits_check.py NM ARCHIVE PATTERN...
  NM       llvm-nm for the archive's bitcode (emnm)
  PATTERN  as given to ASYNCIFY_REMOVE, quotes and all: '*' stands for any run of characters
           and the rest is matched as it is, against the name with its parameters
"""
import re
import subprocess
import sys


def defined_functions(nm, archive):
    out = subprocess.run([nm, "--demangle", "--defined-only", archive], check=True,
                         capture_output=True, text=True).stdout
    names = []
    for line in out.splitlines():
        fields = line.split(maxsplit=2)
        # "-------- t gfx::(anonymous namespace)::drawing::touched(...)"; member names end in ':'
        if len(fields) == 3 and fields[1] in ("t", "T", "w", "W"):
            names.append(fields[2])
    return names


def matcher(pattern):
    parts = (re.escape(p) for p in pattern.strip("'").split("*"))
    return re.compile(".*".join(parts) + r"\Z")


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    nm, archive, patterns = sys.argv[1], sys.argv[2], sys.argv[3:]
    names = defined_functions(nm, archive)
    missing = [p for p in patterns if not any(matcher(p).match(n) for n in names)]
    for p in missing:
        print(f"{archive}: the ASYNCIFY_REMOVE pattern {p} names no function: what it named was "
              "renamed or moved; name it anew in cmake/web.cmake", file=sys.stderr)
    sys.exit(1 if missing else 0)


if __name__ == "__main__":
    main()
