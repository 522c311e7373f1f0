#!/usr/bin/env python3
"""Number of output times NOUT = trunc((tMAX - tMIN) * (1/DELt) + 0.5) + 1 with
every intermediate rounded to a 64-bit significand (mpmath at 64 bits), beside
the count that plain double precision (53 bits) would give. Source of the
expected counts in breakthrough_run_test.cpp."""
import mpmath
from mpmath import mp, mpf

CASES = [
    (100, 100, 7),
    (0, 10, 4),
    (0, 10, 3),
    (0, 0.25, 0.1),
    (0, 0.35, 0.1),
    (0, 2147483645, 1),
    (0, 2147483646, 1),
]


def count(tmin, tmax, delt, bits):
    mp.prec = bits
    r = mpf(1) / mpf(delt)
    q = (mpf(tmax) - mpf(tmin)) * r + mpf(0.5)
    return int(mpmath.floor(q)) + 1


for case in CASES:
    print(case, "extended:", count(*case, 64), "double:", count(*case, 53))
