#!/usr/bin/python3
"""x87::Extended's logarithms and powers are computed to about 120 bits before their one rounding
to 64: ln x (correctly_rounded_log), and the two transcendental steps of log and exp,
FYL2X(x, ln 2) and F2XM1(f). Checked against exact values (Python's decimal arithmetic, 100
digits) over the whole numbers the programs take the logarithm of, and seeded random arguments
over the whole range of each, near 1 and near 0.

    x87_transcendental_test.py X87_STEPS      (the executable that prints the software's steps)
"""

import random
import subprocess
import sys
import unittest
from decimal import Decimal, getcontext

getcontext().prec = 100
getcontext().Emin = -10**7
getcontext().Emax = 10**7

LN2 = Decimal(2).ln()
# ln 2 as FLDLN2 loads it: rounded to 64 bits.
LN2_ROUNDED = Decimal(0xB17217F7D1CF79AC) / Decimal(2) ** 64
# The relative error allowed before the rounding: a result is then misrounded only when the exact
# value lies within 2^-118 of a midpoint.
TOLERANCE = Decimal(2) ** -118
STEPS = None


def value(se, m):
    """The x87 value of sign-and-exponent SE and mantissa M."""
    field = se & 0x7FFF
    exponent = (field if field else 1) - 16383 - 63
    v = Decimal(m) * Decimal(2) ** exponent
    return -v if se & 0x8000 else v


def wide(line):
    neg, exponent, hi, lo = line.split()
    v = Decimal((int(hi, 16) << 64) | int(lo, 16)) * Decimal(2) ** (int(exponent) - 127)
    return -v if neg == "1" else v


def run_steps(queries):
    text = "".join(f"{step} {se:x} {m:x}\n" for step, se, m in queries)
    out = subprocess.run([STEPS], input=text, capture_output=True, text=True, check=True).stdout
    return [wide(line) for line in out.splitlines()]


def ln_exact(x):
    return x.ln()


def fyl2x_exact(x):
    return LN2_ROUNDED * x.ln() / LN2


def f2xm1_exact(f):
    return (f * LN2).exp() - 1


def integer(n):
    e = n.bit_length() - 1
    return 16383 + e, n << (63 - e)


class Steps(unittest.TestCase):

    def check(self, step, exact, queries):
        results = run_steps([(step, se, m) for se, m in queries])
        self.assertEqual(len(results), len(queries), "a missing answer")
        bad = []
        for (se, m), got in zip(queries, results):
            want = exact(value(se, m))
            if want == 0:
                ok = got == 0
            else:
                ok = abs((got - want) / want) < TOLERANCE
            if not ok:
                bad.append(f"{step}({se:04x}:{m:016x}): {got} instead of {want}")
        if bad:
            self.fail(f"{len(bad)} of {len(queries)} off:\n" + "\n".join(bad[:8]))

    def logarithm_arguments(self, seed):
        """The whole numbers below 1024, then random ones anywhere in the range, near 1 (where
        the logarithm is small) and among the denormals."""
        rng = random.Random(seed)
        top = 1 << 63
        queries = [integer(n) for n in range(1, 1024)]
        for _ in range(6000):
            queries.append((rng.randrange(1, 0x7FFF), top | rng.getrandbits(63)))
        for _ in range(6000):
            below = rng.random() < 0.5
            offset = rng.getrandbits(rng.randrange(1, 60)) or 1
            queries.append((0x3FFE, (1 << 64) - offset) if below else (0x3FFF, top + offset))
        for _ in range(2000):
            queries.append((0, rng.getrandbits(rng.randrange(1, 64)) or 1))
        return queries

    def test_ln(self):
        self.check("ln", ln_exact, self.logarithm_arguments(3))

    def test_fyl2x(self):
        self.check("fyl2x", fyl2x_exact, self.logarithm_arguments(1))

    def test_f2xm1(self):
        rng = random.Random(2)
        top = 1 << 63
        queries = [(0x3FFF, top), (0xBFFF, top), (0x3FFE, top), (0xBFFE, top), (0, 0), (0x8000, 0)]
        for _ in range(12000):  # |f| in [2^-70, 1)
            sign = 0x8000 if rng.random() < 0.5 else 0
            queries.append((sign | rng.randrange(0x3FFF - 70, 0x3FFF), top | rng.getrandbits(63)))
        self.check("f2xm1", f2xm1_exact, queries)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    STEPS = sys.argv.pop(1)
    unittest.main(verbosity=2)
