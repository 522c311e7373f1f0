#!/usr/bin/python3
"""Writes percentiles.txt: samples and their percentiles as numpy computes them
by default (numpy.percentile, method "linear"), the reference of the Monte
Carlo statistics. Each case is two lines: the values, then the percentiles
5 10 25 50 75 90 95, every number in Python's shortest round-trip form."""
import numpy as np

PERCENTS = [5, 10, 25, 50, 75, 90, 95]
rng = np.random.default_rng(20261213)
cases = [
    [1.0],
    [2.0, 1.0],
    [3.0, 1.0, 4.0, 1.0, 5.0],
    list(rng.lognormal(0.0, 2.0, 17)),
    list(rng.normal(0.0, 1.0, 100) * 1e-3),
    [0.1] * 10 + [0.30000000000000004, 0.7],
    list(rng.uniform(-5.0, 5.0, 1001)),
]
with open("percentiles.txt", "w") as out:
    for values in cases:
        out.write(" ".join(repr(float(v)) for v in values) + "\n")
        out.write(" ".join(repr(float(v)) for v in np.percentile(np.array(values), PERCENTS)) + "\n")
