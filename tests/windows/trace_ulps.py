#!/usr/bin/env python3
"""Compares two traces of the same run, line by line: equal, or differing only in numbers that
are one unit in the last place apart. Prints the count of such lines; exits 1 at the first line
that differs otherwise (an operation, a word, a number further off, a line more or less).

    tests/windows/trace_ulps.py LINUX_TRACE WINDOWS_TRACE

The Windows build's sin, cos, exp and log (mingw-w64's) round a few arguments to the other
neighbour of the exact value than glibc's do; those numbers reach the trace with their last digit
changed. The pictures are compared byte for byte apart from this.
"""
import math
import sys


def same_or_next(a, b):
    if a == b:
        return True
    try:
        x, y = float(a), float(b)
    except ValueError:
        return False
    return math.isfinite(x) and math.isfinite(y) and math.nextafter(x, y) == y


def main(linux_path, windows_path):
    with open(linux_path, "rb") as f:
        linux = f.read().split(b"\n")
    with open(windows_path, "rb") as f:
        windows = f.read().split(b"\n")
    if len(linux) != len(windows):
        print(f"{len(linux)} lines on Linux, {len(windows)} on Windows")
        return 1
    off_by_one = 0
    for number, (a, b) in enumerate(zip(linux, windows), 1):
        if a == b:
            continue
        words_a, words_b = a.decode().split(" "), b.decode().split(" ")
        if len(words_a) != len(words_b) or not all(
                same_or_next(x, y) for x, y in zip(words_a, words_b)):
            print(f"line {number}: Linux {a.decode()!r}, Windows {b.decode()!r}")
            return 1
        off_by_one += 1
    print(off_by_one)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
