#!/usr/bin/env python3
"""Independent grid counts: trunc((max - min) * (1/d) + 0.5) + 1 with every
intermediate rounded to a 64-bit significand (round to nearest, ties to even),
computed with exact rational arithmetic."""
from fractions import Fraction


def extended(x: Fraction) -> Fraction:
    """x rounded to the nearest value with a 64-bit significand."""
    if x == 0:
        return x
    sign, x = (1, x) if x > 0 else (-1, -x)
    e = x.numerator.bit_length() - x.denominator.bit_length()
    while Fraction(2) ** e > x:
        e -= 1
    while Fraction(2) ** (e + 1) <= x:
        e += 1
    ulp = Fraction(2) ** (e - 63)
    q = x / ulp
    n = q.numerator // q.denominator
    rest = q - n
    if rest > Fraction(1, 2) or (rest == Fraction(1, 2) and n % 2 == 1):
        n += 1
    return sign * n * ulp


def grid_count(lo: float, hi: float, d: float) -> int:
    r = extended(1 / Fraction(d))
    q = extended(extended(extended(Fraction(hi) - Fraction(lo)) * r) + Fraction(1, 2))
    return int(q) + 1


if __name__ == "__main__":
    for case in [(0, 100, 10), (-20, 20, 10), (0, 10, 4), (0, 10, 3), (0, 250.5, 1), (0, 0.25, 0.1)]:
        print(case, grid_count(*case))
