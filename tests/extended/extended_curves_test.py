#!/usr/bin/python3
"""The browser build's extended-precision arithmetic gives the desktop's pictures: the programs'
math (extended_curves.cpp) run on the desktop, where the extended type is the x87's long double,
and in node from the very objects of the site's programs, where it is the software type.

The Lagrange curves (1000 seeds) and the linear, hyperbolic and parabolic fits (10 to 100 000
pairs) use + - * / and conversions only: their doubles must be the same bits. The power and
exponential fits also take log and exp, whose last bit the x87 leaves to its microcode: there
the curves must give the same pixels (each value rounded half to even to the 16-bit screen
coordinate the layer draws at); how many doubles differ in their bits is printed.

    extended_curves_test.py DESKTOP_EXECUTABLE NODE_SCRIPT
"""

import os
import shutil
import struct
import subprocess
import sys
import unittest

DESKTOP = NODE_SCRIPT = None
TRANSCENDENTAL_MODELS = {"3", "4"}  # power and exponential


def run(command):
    done = subprocess.run(command, capture_output=True, text=True, timeout=540)
    if done.returncode != 0:
        raise AssertionError(f"{' '.join(command)} ended with {done.returncode}: "
                             f"{done.stderr.strip()[-500:]}")
    return done.stdout.splitlines()


def screen(bits):
    """The 16-bit screen coordinate of a double: rounded half to even, the low 16 bits kept."""
    value = struct.unpack(">d", bytes.fromhex(bits))[0]
    return (round(value) + 32768) % 65536 - 32768


class Curves(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        if not os.path.isfile(NODE_SCRIPT):
            raise AssertionError(f"no {NODE_SCRIPT}: build the web preset first "
                                 "(cmake --preset web && cmake --build --preset web)")
        node = shutil.which("node") or "node"
        cls.desktop = run([DESKTOP])
        cls.browser = run([node, NODE_SCRIPT])

    def test_same_curves(self):
        self.assertEqual(len(self.browser), len(self.desktop), "the outputs have different lengths")
        self.assertGreaterEqual(sum(1 for l in self.desktop if l.startswith("lagrange ")), 1000)
        other_bits = 0
        for want, got in zip(self.desktop, self.browser):
            w, g = want.split(), got.split()
            with self.subTest(" ".join(w[:4])):
                self.assertEqual(g[:4], w[:4], "the outputs are not of the same curves")
                if want == got:
                    continue
                if w[0] != "regression" or w[1] not in TRANSCENDENTAL_MODELS or len(w) != len(g):
                    self.fail(f"the browser's {' '.join(w[:4])} differs from the desktop's")
                # Columns 1 to 799 after b0, b1, b2: drawn where both have a value.
                for j, (a, b) in enumerate(zip(w[7:], g[7:]), start=1):
                    other_bits += a != b
                    self.assertEqual(a == "-", b == "-", f"column {j}: drawn in one build only")
                    if a != "-":
                        self.assertEqual(screen(a), screen(b), f"column {j}: {a} against {b}")
        print(f"\npower and exponential: {other_bits} column values differ in their last bits, "
              "none in their pixels", file=sys.stderr)


if __name__ == "__main__":
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    DESKTOP, NODE_SCRIPT = sys.argv.pop(1), sys.argv.pop(1)
    unittest.main(verbosity=2)
