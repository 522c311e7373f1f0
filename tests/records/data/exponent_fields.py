#!/usr/bin/env python3
"""Reference exponent fields (Ew.d / Dw.d with scale factor) for fields_test.cpp.

Computed with exact rational arithmetic, independently of the C++ renderer:
the value is scaled by 10^(n-E) with every extended-precision step (64-bit
significand, round half to even) simulated exactly, the power of ten built by
repeated squaring, then rounded to double, 0.5 added in double and the sum
truncated. E is found exactly, not from a logarithm.

Output lines: <hex double> <w> <d> <k> <letter> |<field>|
Run: python3 exponent_fields.py > exponent_fields.txt
"""
import math
import random
import sys
from fractions import Fraction as F


def round_bits(q, bits):
    """q > 0 rounded to `bits` significant bits, half to even."""
    e = q.numerator.bit_length() - q.denominator.bit_length()
    while F(2) ** e > q:
        e -= 1
    while F(2) ** (e + 1) <= q:
        e += 1
    scale = F(2) ** (bits - 1 - e)
    m = q * scale
    whole = m.numerator // m.denominator
    rest = m - whole
    if rest > F(1, 2) or (rest == F(1, 2) and whole % 2 == 1):
        whole += 1
    return whole / scale


def power_of_ten_extended(p):
    result, base = F(1), F(10)
    while p > 0:
        if p & 1:
            result = round_bits(result * base, 64)
        p >>= 1
        if p > 0:
            base = round_bits(base * base, 64)
    return result


def decimal_exponent(q):
    """E with 10^(E-1) <= q < 10^E, exactly."""
    E = math.floor(math.log10(float(q))) + 1
    while F(10) ** (E - 1) > q:
        E -= 1
    while F(10) ** E <= q:
        E += 1
    return E


def field(x, w, d, k, letter):
    if not math.isfinite(x) or not (-d < k <= d + 1):
        return "*" * w
    n = d + 1 if k > 0 else d + k
    N, E = 0, 0
    if x != 0:
        q = abs(F(x))
        E = decimal_exponent(q)
        p = n - E
        if p >= 0:
            scaled = round_bits(q * power_of_ten_extended(p), 64)
        else:
            scaled = round_bits(q / power_of_ten_extended(-p), 64)
        r = round_bits(scaled, 53)
        s = round_bits(r + F(1, 2), 53)
        N = s.numerator // s.denominator
        if N == 10 ** n:
            N //= 10
            E += 1
    digits = str(N).rjust(n, "0")
    if k > 0:
        body = digits[:k] + "." + digits[k:]
    else:
        body = "." + "0" * (-k) + digits
    shown = 0 if N == 0 else E - k
    sign = "-" if (x < 0 and N != 0) else ""
    if abs(shown) > 999:
        return "*" * w
    if abs(shown) <= 99:
        expo = letter + ("-" if shown < 0 else "+") + "%02d" % abs(shown)
    else:
        expo = ("-" if shown < 0 else "+") + "%03d" % abs(shown)
    blanks = w - len(sign) - len(body) - 4
    if blanks < 0:
        return "*" * w
    zero = ""
    if blanks > 0 and k <= 0:
        zero, blanks = "0", blanks - 1
    return " " * blanks + sign + zero + body + expo


FORMATS = [(12, 3, 1, "E"), (11, 5, 0, "E"), (20, 12, 0, "D"), (12, 3, 2, "E"),
           (12, 3, -1, "E"), (15, 8, 1, "E")]


def significant(w, d, k):
    return d + 1 if k > 0 else d + k


def main():
    rng = random.Random(20240611)
    rows = []
    differs = 0
    for w, d, k, letter in FORMATS:
        n = significant(w, d, k)
        values = []
        # Decimal half-way cases: n digits and a 5; the stored double lies just
        # above or below the half, and the rule may round the other way than a
        # correctly rounded conversion.
        for _ in range(12):
            m = rng.randrange(10 ** (n - 1), 10 ** n)
            j = rng.randrange(-30, 30)
            values.append(float("%d5e%d" % (m, j - n)))
        # Around powers of ten, where the decimal exponent changes.
        for _ in range(8):
            j = rng.randrange(-300, 300)
            p = float("1e%d" % j)
            values += [p, math.nextafter(p, 0.0), math.nextafter(p, math.inf)]
        # Just below a carry into the next exponent (9.9996 to 4 digits).
        for _ in range(4):
            j = rng.randrange(-100, 100)
            values.append(float("9" * n + "6e%d" % (j - n)))
        # Anywhere in the range of doubles, either sign.
        for _ in range(12):
            v = math.ldexp(rng.random() + 0.5, rng.randrange(-1070, 1020))
            values.append(-v if rng.random() < 0.5 else v)
        for x in values:
            text = field(x, w, d, k, letter)
            rows.append("%s %d %d %d %s |%s|" % (x.hex(), w, d, k, letter, text))
            if k == 1 and d == 3 and x != 0 and "E" in text[-4:-3]:
                correct = "%.3e" % abs(x)
                if correct[:5] != text.strip().lstrip("-")[:5]:
                    differs += 1
    sys.stdout.write("\n".join(rows) + "\n")
    sys.stderr.write("rows: %d; (1P,E12.3) rows that differ from correct rounding: %d\n"
                     % (len(rows), differs))


if __name__ == "__main__":
    main()
