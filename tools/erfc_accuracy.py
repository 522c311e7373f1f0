#!/usr/bin/env python3
"""Measures erfcSeries against the exact erfc per argument region, for
docs/kernel-accuracy.md. Uses the double replica of tools/kernel_reference.py,
which the kernel tests hold bit for bit equal to the C++ function.

Usage: python3 tools/erfc_accuracy.py
"""
import os
import sys

import mpmath

sys.path.insert(0, os.path.dirname(__file__))
from kernel_reference import erfc_series  # noqa: E402

REGIONS = [(0.0, 1.0), (1.0, 2.0), (2.0, 3.0), (3.0, 3.4), (3.4, 4.0), (4.0, 6.0), (6.0, 14.0)]
SAMPLES = 2000


def main():
    mpmath.mp.dps = 40
    eps = 2.0 ** -52
    print("| region | peak rel. error | mean rel. error | peak (eps) |")
    print("|---|---|---|---|")
    for lo, hi in REGIONS:
        errors = []
        for i in range(1, SAMPLES + 1):
            x = lo + (hi - lo) * i / SAMPLES
            exact = mpmath.erfc(x)
            errors.append(float(abs(mpmath.mpf(erfc_series(x)) - exact) / exact))
        peak, mean = max(errors), sum(errors) / len(errors)
        print(f"| ({lo:g}, {hi:g}] | {peak:.2e} | {mean:.2e} | {peak / eps:.3g} |")


if __name__ == "__main__":
    main()
