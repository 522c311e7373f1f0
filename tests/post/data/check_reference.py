#!/usr/bin/env python3
"""Reference values for the accuracy check's tests (check_reference.txt).

For a few points of the jobs built in check_test.cpp this computes, apart from
the programs' code:
  - the exact unit concentration: the time integral by adaptive quadrature in
    40-digit arithmetic, with the exact vertical factor (images of the patch for
    short times, the cosine series to convergence for long times);
  - the method's value with NGAUSS points and NTERMS series terms: the same
    integral with s = tau^4, the Gauss-Legendre rule on [0, t^(1/4)] (nodes
    found here by Newton's method on the Legendre polynomial) and the truncated
    series, in double precision.
The tests compare the check's estimates with the true errors these give.

Output rows: case x y z t NGAUSS NTERMS value   (NGAUSS 0: the exact value)
Run: python3 check_reference.py > check_reference.txt   (needs mpmath)
"""
import math
import mpmath as mp

mp.mp.dps = 40


def job(V, AL, ATH, ATV, width, z1, z2, thick=10.0):
    return dict(U=V, Dx=V * AL, Dy=V * ATH, Dz=V * ATV, h=0.5 * width, z1=z1, z2=z2, L=thick)


JOB_A = job(1.0, 1.0, 0.1, 0.01, 10.0, 0.0, 10.0)
JOB_A_HALF = job(1.0, 1.0, 0.1, 0.01, 10.0, 0.0, 5.0)
HIGH_PECLET = job(1.0, 0.5, 0.05, 0.005, 20.0, 0.0, 10.0)

# case name, job, points (x, y, z, t), (NGAUSS, NTERMS) pairs of the method
CASES = [
    ("A", JOB_A, [(50, 0, 5, 100), (100, 0, 5, 100)], [(104, 50), (256, 50)]),
    ("peclet", HIGH_PECLET, [(1000, 0, 5, 3650)], [(104, 50), (256, 50)]),
    ("series", JOB_A_HALF, [(10, 0, 8, 100), (0.5, 0, 2, 100)],
     [(104, m) for m in (25, 50, 100, 200, 400, 800, 1600, 3200)]),
    ("near", JOB_A, [(1, 0, 5, 100)], [(20, 50), (60, 50), (104, 50)]),
]


def legendre_rule(n):
    """Nodes and weights of the n-point Gauss-Legendre rule on [-1, 1]."""
    nodes, weights = [], []
    for k in range(1, n + 1):
        x = mp.cos(mp.pi * (k - mp.mpf(1) / 4) / (n + mp.mpf(1) / 2))
        for _ in range(100):
            p0, p1 = mp.mpf(1), x
            for j in range(2, n + 1):
                p0, p1 = p1, ((2 * j - 1) * x * p1 - (j - 1) * p0) / j
            dp = n * (x * p1 - p0) / (x * x - 1)
            dx = p1 / dp
            x -= dx
            if abs(dx) < mp.mpf(10) ** -35:
                break
        nodes.append(x)
        weights.append(2 / ((1 - x * x) * dp * dp))
    return nodes, weights


def z_series(j, z, s, terms):
    L, z1, z2 = j["L"], j["z1"], j["z2"]
    if z1 <= 1e-6 and z2 >= L - 1e-6:
        return z2 - z1
    total = 0.0
    for n in range(1, terms + 1):
        k = n * math.pi / L
        total += (math.sin(k * z2) - math.sin(k * z1)) * math.cos(k * z) * math.exp(-k * k * j["Dz"] * s) / n
    return (z2 - z1) + 2 * L / math.pi * total


def method_value(j, x, y, z, t, nodes, weights):
    b = t ** 0.25
    total = 0.0
    for xi, wi in zip(nodes, weights):
        tau = 0.5 * b * (float(xi) + 1)
        w = 0.5 * b * float(wi)
        s = tau ** 4
        e = (x - j["U"] * s) ** 2 / (4 * j["Dx"] * s)
        r = 2 * math.sqrt(j["Dy"] * s)
        fy = math.erfc((y - j["h"]) / r) - math.erfc((y + j["h"]) / r)
        total += w * math.exp(-e) / tau ** 3 * fy * j["fz"](s)
    return 4 * total * x / (4 * j["L"] * math.sqrt(math.pi * j["Dx"]))


def z_exact(j, z, s):
    L, z1, z2 = mp.mpf(j["L"]), mp.mpf(j["z1"]), mp.mpf(j["z2"])
    if z1 <= 1e-6 and z2 >= L - 1e-6:
        return z2 - z1
    d = j["Dz"] * s
    if d / L ** 2 > 0.02:  # the series converges within a few dozen terms
        total, n = mp.mpf(0), 1
        while True:
            k = n * mp.pi / L
            decay = mp.exp(-k * k * d)
            total += (mp.sin(k * z2) - mp.sin(k * z1)) * mp.cos(k * z) * decay / n
            if decay < mp.mpf(10) ** -45:
                break
            n += 1
        return (z2 - z1) + 2 * L / mp.pi * total
    r = 2 * mp.sqrt(d)  # images of the patch in the bottom and the top
    total = mp.mpf(0)
    for m in range(-3, 4):
        c = 2 * m * L
        total += mp.erf((z - z1 + c) / r) - mp.erf((z - z2 + c) / r)
        total += mp.erf((z + z2 + c) / r) - mp.erf((z + z1 + c) / r)
    return L * total / 2


def exact_value(j, x, y, z, t):
    x, y, z = mp.mpf(x), mp.mpf(y), mp.mpf(z)

    def integrand(tau):
        if tau == 0:
            return mp.mpf(0)
        s = tau ** 4
        e = (x - j["U"] * s) ** 2 / (4 * j["Dx"] * s)
        r = 2 * mp.sqrt(j["Dy"] * s)
        fy = mp.erfc((y - j["h"]) / r) - mp.erfc((y + j["h"]) / r)
        return mp.exp(-e) / tau ** 3 * fy * z_exact(j, z, s)

    b = mp.mpf(t) ** mp.mpf(0.25)
    cuts = [b * k / 64 for k in range(65)]
    total = mp.quad(integrand, cuts, maxdegree=10)
    return 4 * total * x / (4 * j["L"] * mp.sqrt(mp.pi * j["Dx"]))


def main():
    rules = {}
    print("# case x y z t NGAUSS NTERMS value   (NGAUSS 0: exact)")
    for name, j, points, settings in CASES:
        for (x, y, z, t) in points:
            exact = exact_value(j, x, y, z, t)
            print(f"{name} {x:g} {y:g} {z:g} {t:g} 0 0 {mp.nstr(exact, 17)}")
            for ngauss, nterms in settings:
                if ngauss not in rules:
                    rules[ngauss] = legendre_rule(ngauss)
                j["fz"] = lambda s: z_series(j, z, s, nterms)
                value = method_value(j, x, y, z, t, *rules[ngauss])
                print(f"{name} {x:g} {y:g} {z:g} {t:g} {ngauss} {nterms} {value:.17g}")


if __name__ == "__main__":
    main()
