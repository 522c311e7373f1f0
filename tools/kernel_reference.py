#!/usr/bin/env python3
"""Reference values for the kernel tests, computed independently of the C++ code.

Two computations of the same defined algorithms:
  * a replica in Python floats (IEEE doubles, the same libm exp/sin/cos/atan),
    following the defined order of operations step by step. Its values are the
    bit-exact expectations of tests/kernel/data/*_reference.txt.
  * the same algorithms in mpmath at 50 digits on the same double abscissae and
    weights: a check that the double results are accurate, and the expected
    value of the decaying-source overflow cases, which doubles cannot reach
    without the guard.

Usage: python3 tools/kernel_reference.py   (writes tests/kernel/data/)
"""
import math
import os
import sys

import mpmath
from mpmath import mp, mpf

sys.path.insert(0, os.path.dirname(__file__))
import make_gauss_tables  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "tests", "kernel", "data")

# ---------------------------------------------------------------- Gauss rule

_tables = {}


def half_table(n):
    if n not in _tables:
        _tables[n] = [(make_gauss_tables.to_double(x), make_gauss_tables.to_double(w))
                      for x, w in make_gauss_tables.rule(n)]
    return _tables[n]


def gauss_rule(A, B, n):
    """The finite mapping in index order, in doubles."""
    entries = []
    half = half_table(n)
    start = 0
    if n % 2 == 1:
        entries.append(half[0])
        start = 1
    for xi, w in half[start:]:
        entries.append((xi, w))
        entries.append((-xi, w))
    return [((((xi * (B - A)) + B) + A) * 0.5, (w * (B - A)) * 0.5) for xi, w in entries]

# ---------------------------------------------------------------- erfc replica


def exp(v):
    """libm exp, with the IEEE overflow to inf that Python turns into an error."""
    try:
        return math.exp(v)
    except OverflowError:
        return math.inf



def erfc_series(x):
    pi = 4.0 * math.atan(1.0)
    c = 1.0 / math.sqrt(pi)
    a = abs(x)
    if a > 14.0:
        return 2.0 if x < 0 else 0.0
    if a <= 3.4:
        aa = a * a
        S, p, f, n = 1.0, aa, 1.0, 1
        while True:
            f = f * n
            term = (1.0 / ((2 * n + 1) * f)) * p
            p = p * aa
            S = S - term if n % 2 == 1 else S + term
            n += 1
            if not term > 1.0e-20:
                break
        r = 1.0 - (c * (2.0 * a)) * S
    else:
        q = 1.0 / (2.0 * (a * a))
        t, S, k, m = q, 1.0, 1, 1.0
        while True:
            S = S - t if k % 2 == 1 else S + t
            m = m + 2.0
            nxt = m * (t * q)
            k += 1
            if nxt > t:
                break
            t = nxt
        g = math.exp(-(a * a))
        r = (1.0 / a) * (c * g) * S
    return 2.0 - r if x < 0 else r


def erfc_series_mp(x):
    """The same truncated series in exact arithmetic (mp precision)."""
    x = mpf(x)
    a = abs(x)
    if a > 14:
        return mpf(2) if x < 0 else mpf(0)
    c = 1 / mpmath.sqrt(mp.pi)
    if a <= mpf(3.4):
        S, n, term = mpf(1), 1, None
        while True:
            term = a ** (2 * n) / (mpmath.factorial(n) * (2 * n + 1))
            S += (-1) ** n * term
            n += 1
            if not term > mpf(1.0e-20):
                break
        r = 1 - c * 2 * a * S
    else:
        q = 1 / (2 * a * a)
        t, S, k, m = q, mpf(1), 1, 1
        while True:
            S += (-1) ** k * t
            m += 2
            nxt = m * t * q
            k += 1
            if nxt > t:
                break
            t = nxt
        r = c * mpmath.exp(-a * a) / a * S
    return 2 - r if x < 0 else r

# ---------------------------------------------------------------- unit point replica

JOB_A = dict(V=1.0, ALPHAL=1.0, ALPHATH=0.1, ALPHATV=0.01, DSTAR=0.0, THICK=10.0, DECAY=0.0,
             RETARD=1.0, NGAUSS=104, NTERMS=50, WIDTH=10.0, Z1=0.0, Z2=10.0, SRCDECAY=0.0)


def derive(j):
    R1 = 1.0 / j["RETARD"]
    sx = j["V"] * j["ALPHAL"] + j["DSTAR"]
    sy = j["V"] * j["ALPHATH"] + j["DSTAR"]
    sz = j["V"] * j["ALPHATV"] + j["DSTAR"]
    return dict(VRET=j["V"] * R1, DISPX=sx * R1, DISPY=sy * R1, DISPZ=R1 * sz,
                HALFW=0.5 * j["WIDTH"],
                PARTIAL=True if 1.0e-6 < j["Z1"] else not (j["THICK"] - 1.0e-6 <= j["Z2"]))


def unit_point(j, variant, x, y, z, t):
    """variant: 1 (caller's rule), 2 (decaying source) or 3 (plumex3/plumex4)."""
    c = derive(j)
    pi = 4.0 * math.atan(1.0)
    if t <= 0:
        return 0.0
    if x <= 1.0e-6:
        if j["Z1"] <= z <= j["Z2"] and abs(y) <= c["HALFW"]:
            return math.exp(-j["SRCDECAY"] * t) if variant == 2 else 1.0
        return 0.0
    B = math.sqrt(math.sqrt(t))
    rule = gauss_rule(0.0, B, j["NGAUSS"])
    L = j["THICK"]
    twopi = 2.0 * pi
    inv2pi = 1.0 / twopi

    def red(th):
        return th - math.trunc(th * inv2pi) * twopi

    SUM = 0.0
    for tau, W in rule:
        s = ((tau * tau) * tau) * tau
        d = x - c["VRET"] * s
        A = (1.0 / ((4.0 * c["DISPX"]) * s)) * (d * d)
        if variant == 2:
            E = (j["DECAY"] - j["SRCDECAY"]) * s + A
        else:
            E = A + j["DECAY"] * s
        FX = 0.0 if E > 50.0 else exp(-E) * (1.0 / ((tau * tau) * tau))
        r = 1.0 / (math.sqrt(s * c["DISPY"]) * 2.0)
        if abs(y) <= 1.0e-6:
            FY = (1.0 - erfc_series(r * c["HALFW"])) * 2.0
        else:
            FY = erfc_series(r * (y - c["HALFW"])) - erfc_series(r * (c["HALFW"] + y))
        if not c["PARTIAL"]:
            FZ = j["Z2"] - j["Z1"]
        else:
            k = (1.0 / L) * pi
            a1, a2, az = j["Z1"] * k, j["Z2"] * k, z * k
            SZ = 0.0
            for n in range(1, j["NTERMS"] + 1):
                dn = float(n)
                En = ((((pi * dn) * (1.0 / L)) ** 2) * c["DISPZ"]) * s
                if variant == 1:
                    prod = math.cos(red(az * dn)) * (math.sin(red(a2 * dn)) - math.sin(red(a1 * dn)))
                    term = math.exp(-En) * (prod * (1.0 / dn)) if En <= 50.0 else 0.0
                elif En > 50.0:
                    term = 0.0
                else:
                    term = (1.0 / dn) * (math.cos(red(az * dn)) *
                                         ((math.sin(red(a2 * dn)) - math.sin(red(a1 * dn))) * math.exp(-En)))
                SZ = SZ + term
            FZ = (j["Z2"] - j["Z1"]) + ((2.0 * L) * (1.0 / pi)) * SZ
        F = (FY * FX) * FZ
        SUM = SUM + W * F
    front = x * (1.0 / (math.sqrt(c["DISPX"] * pi) * (4.0 * L)))
    if variant == 2:
        return (4.0 * SUM) * (front * math.exp(-j["SRCDECAY"] * t))
    return (4.0 * SUM) * front


def unit_point_mp(j, variant, x, y, z, t):
    """The same quadrature in exact arithmetic on the double abscissae and weights."""
    c = derive(j)
    if x <= 1.0e-6 or t <= 0:
        return mpf(unit_point(j, variant, x, y, z, t))
    rule = gauss_rule(0.0, math.sqrt(math.sqrt(t)), j["NGAUSS"])
    L = mpf(j["THICK"])
    Dx, Dy, Dz, U, h = (mpf(c[k]) for k in ("DISPX", "DISPY", "DISPZ", "VRET", "HALFW"))
    rate = mpf(j["DECAY"]) - (mpf(j["SRCDECAY"]) if variant == 2 else 0)
    extra = mpf(j["SRCDECAY"]) * t if variant == 2 else mpf(0)
    SUM = mpf(0)
    for tau, W in rule:
        tau = mpf(tau)
        s = tau ** 4
        E = (x - U * s) ** 2 / (4 * Dx * s) + rate * s
        if E > 50:
            continue
        FX = mpmath.exp(-E - extra) / tau ** 3
        r = 1 / (2 * mpmath.sqrt(Dy * s))
        FY = erfc_series_mp(r * (y - h)) - erfc_series_mp(r * (y + h))
        FZ = mpf(j["Z2"]) - mpf(j["Z1"])
        if c["PARTIAL"]:
            SZ = mpf(0)
            for n in range(1, j["NTERMS"] + 1):
                kn = n * mp.pi / L
                En = kn ** 2 * Dz * s
                if En <= 50:
                    SZ += (mpmath.sin(kn * j["Z2"]) - mpmath.sin(kn * j["Z1"])) * \
                        mpmath.cos(kn * z) * mpmath.exp(-En) / n
            FZ += 2 * L / mp.pi * SZ
        SUM += W * FX * FY * FZ
    return 4 * SUM * x / (4 * L * mpmath.sqrt(mp.pi * Dx))


def one_dimensional(j, x, t):
    """The one-dimensional solution for a unit step: the limit of an infinitely wide
    patch over the whole thickness."""
    c = derive(j)
    U, D = mpf(c["VRET"]), mpf(c["DISPX"])
    w = 2 * mpmath.sqrt(D * t)
    return (mpmath.erfc((x - U * t) / w) + mpmath.exp(U * x / D) * mpmath.erfc((x + U * t) / w)) / 2

# ---------------------------------------------------------------- cases


def job(**over):
    j = dict(JOB_A)
    j.update(over)
    return j


ERFC_ARGS = [0.0, -0.0, 0.5, 1.0, 2.0, 3.0, 3.4, 3.5, 4.0, 5.0, 6.0, 10.0, 14.0,
             -0.5, -3.4, -3.5, -14.0, 1.0e-10, 2.5e-3, 3.4000000000000004, 13.999999999999998]

# N, A, B of finite rules written entry by entry.
RULE_CASES = [(4, -1.0, 1.0), (5, 0.0, 1.0), (15, -2.5, 7.25), (104, 0.0, math.sqrt(math.sqrt(100.0))),
              (256, 1.0e-3, 3.0e3)]

FIELDS = ("V", "ALPHAL", "ALPHATH", "ALPHATV", "DSTAR", "THICK", "DECAY", "RETARD", "NGAUSS",
          "NTERMS", "WIDTH", "Z1", "Z2", "SRCDECAY")

# name, job, variant, x, y, z, t
UNIT_CASES = [
    ("A_50_0_5_100", job(), 3, 50.0, 0.0, 5.0, 100.0),
    ("A_10_0_5_10", job(), 3, 10.0, 0.0, 5.0, 10.0),
    ("A_100_0_5_100", job(), 3, 100.0, 0.0, 5.0, 100.0),
    ("A_50_3_5_100", job(), 3, 50.0, 3.0, 5.0, 100.0),
    ("A_50_6_5_100", job(), 3, 50.0, 6.0, 5.0, 100.0),
    ("A_50_m3_5_100", job(), 3, 50.0, -3.0, 5.0, 100.0),
    ("A_y_centre_line", job(), 3, 50.0, 1.0e-6, 5.0, 100.0),
    ("A_y_off_line", job(), 3, 50.0, 1.0000001e-6, 5.0, 100.0),
    ("A_near_source", job(), 3, 1.1e-6, 0.0, 5.0, 100.0),
    ("A_ngauss20", job(NGAUSS=20), 3, 50.0, 0.0, 5.0, 100.0),
    ("A_ngauss4", job(NGAUSS=4), 3, 50.0, 0.0, 5.0, 100.0),
    ("A_ngauss5_odd", job(NGAUSS=5), 3, 50.0, 0.0, 5.0, 100.0),
    ("A_decay_retard_50", job(DECAY=0.01, RETARD=2.0), 3, 50.0, 0.0, 5.0, 100.0),
    ("A_decay_retard_20", job(DECAY=0.01, RETARD=2.0), 3, 20.0, 0.0, 5.0, 100.0),
    ("A_z1_1e-7", job(Z1=1.0e-7), 3, 50.0, 0.0, 5.0, 100.0),
    ("half_0.5_0_2_100", job(Z2=5.0), 3, 0.5, 0.0, 2.0, 100.0),
    ("half_10_0_2_100", job(Z2=5.0), 3, 10.0, 0.0, 2.0, 100.0),
    ("half_10_0_8_100", job(Z2=5.0), 3, 10.0, 0.0, 8.0, 100.0),
    ("half_10_0_5_100", job(Z2=5.0), 3, 10.0, 0.0, 5.0, 100.0),
    ("half_10_2_2_30", job(Z2=5.0), 3, 10.0, 2.0, 2.0, 30.0),
    ("band_shared_rule", job(Z1=2.0, Z2=7.0, NTERMS=60), 1, 20.0, 1.5, 1.0, 40.0),
    ("band_standard", job(Z1=2.0, Z2=7.0, NTERMS=60), 3, 20.0, 1.5, 1.0, 40.0),
    ("band_decaying", job(Z1=2.0, Z2=7.0, NTERMS=60, SRCDECAY=0.02), 2, 20.0, 1.5, 1.0, 40.0),
    ("band_far_angles", job(Z1=2.0, Z2=7.0, NTERMS=400, ALPHATV=1.0e-6), 3, 20.0, 0.0, 9.5, 40.0),
    # angles of 2^53 and more in units of 2 pi are their own integer part
    ("half_far_z", job(Z2=5.0), 3, 10.0, 0.0, 1.0e17, 100.0),
    ("half_far_z_shared", job(Z2=5.0), 1, 10.0, 0.0, 1.0e17, 100.0),
    ("shared_full", job(), 1, 50.0, 3.0, 5.0, 100.0),
    ("wide_100_0_5_100", job(WIDTH=1.0e6, NGAUSS=256), 3, 100.0, 0.0, 5.0, 100.0),
    ("wide_50_0_5_100", job(WIDTH=1.0e6, NGAUSS=256), 3, 50.0, 0.0, 5.0, 100.0),
    ("decaying_50_0_5_100", job(SRCDECAY=0.01), 2, 50.0, 0.0, 5.0, 100.0),
    ("decaying_source_plane", job(SRCDECAY=0.01), 2, 0.0, 0.0, 5.0, 100.0),
    # exp(-E) near the top of the double range, the final factor tiny: finite.
    ("decaying_fast_finite", job(SRCDECAY=1.0), 2, 600.0, 0.0, 5.0, 600.0),
]

# The decaying source's overflow: expected from the exact-arithmetic sum only.
OVERFLOW_CASES = [
    ("overflow_front", job(SRCDECAY=1.0), 2, 1000.0, 0.0, 5.0, 1000.0),
    ("overflow_behind", job(SRCDECAY=1.0), 2, 900.0, 2.0, 5.0, 1000.0),
    ("overflow_partial", job(SRCDECAY=1.0, Z2=5.0), 2, 1000.0, 0.0, 4.0, 1000.0),
    ("overflow_long", job(SRCDECAY=0.5, DECAY=0.1), 2, 4000.0, 0.0, 5.0, 4000.0),
]


def row(name, j, variant, x, y, z, t, value):
    params = " ".join(repr(j[k]) for k in FIELDS)
    return f"{name} {variant} {params} {x!r} {y!r} {z!r} {t!r} {value!r}\n"


def main():
    mp.dps = 50
    os.makedirs(DATA, exist_ok=True)
    header = ("# Generated by tools/kernel_reference.py; do not edit by hand.\n")
    with open(os.path.join(DATA, "erfc_series_reference.txt"), "w") as f:
        f.write(header + "# x erfcSeries(x): the defined series in doubles, bit for bit\n")
        for x in ERFC_ARGS:
            v = erfc_series(x)
            exact = erfc_series_mp(x)
            rel = abs(v - exact) / exact if exact else abs(v)
            print(f"erfc {x!r:24} {v!r:26} rel.err vs exact series {float(rel):.2e}  "
                  f"erfc {mpmath.nstr(mpmath.erfc(x), 12)}", file=sys.stderr)
            f.write(f"{x!r} {v!r}\n")

    with open(os.path.join(DATA, "gauss_rule_reference.txt"), "w") as f:
        f.write(header + "# N A B, then X(i) W(i) for i = 1..N: the finite mapping in doubles\n")
        for n, A, B in RULE_CASES:
            f.write(f"{n} {A!r} {B!r}\n")
            for X, W in gauss_rule(A, B, n):
                f.write(f"{X!r} {W!r}\n")

    cols = "name variant " + " ".join(FIELDS) + " x y z t u"
    with open(os.path.join(DATA, "unit_point_reference.txt"), "w") as f:
        f.write(header + "# Variant 1: caller's rule, 2: decaying source, 3: standard.\n")
        f.write("# u: the defined algorithm in doubles, bit for bit.\n# " + cols + "\n")
        for name, j, variant, x, y, z, t in UNIT_CASES:
            v = unit_point(j, variant, x, y, z, t)
            exact = unit_point_mp(j, variant, x, y, z, t)
            rel = abs(v - exact) / abs(exact) if exact else abs(v)
            print(f"{name:24} {v!r:26} rel.err vs exact sum {float(rel):.2e}", file=sys.stderr)
            f.write(row(name, j, variant, x, y, z, t, v))

    with open(os.path.join(DATA, "unit_point_overflow.txt"), "w") as f:
        f.write(header + "# Decaying source whose unguarded double result is inf or NaN.\n")
        f.write("# u: the same quadrature sum in 50-digit arithmetic, rounded to double.\n")
        f.write("# " + cols + "\n")
        for name, j, variant, x, y, z, t in OVERFLOW_CASES:
            plain = unit_point(j, variant, x, y, z, t)
            exact = unit_point_mp(j, variant, x, y, z, t)
            print(f"{name:24} unguarded {plain!r:12} exact {mpmath.nstr(exact, 17)}", file=sys.stderr)
            f.write(row(name, j, variant, x, y, z, t, float(exact)))

    for x in (100.0, 50.0):
        closed = one_dimensional(job(WIDTH=1.0e6, NGAUSS=256), x, 100.0)
        print(f"one-dimensional x={x}: {mpmath.nstr(closed, 17)}", file=sys.stderr)


if __name__ == "__main__":
    main()
