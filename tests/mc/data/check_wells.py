#!/usr/bin/python3
"""Checks a Monte Carlo results folder against numpy: loads
wells_realisations.npy ([realisation, well, time]) and recomputes every
statistic of wells.csv from it with numpy's own functions. Percentiles and
exceedance fractions must agree exactly, mean and sd (numpy sums in another
order; sd with ddof = 1) to 1e-12 relative. Usage: check_wells.py FOLDER
THRESHOLD... ; prints "ok" or the first disagreement, exit status 0 or 1."""
import csv
import sys

import numpy as np

folder, thresholds = sys.argv[1], [float(t) for t in sys.argv[2:]]
values = np.load(f"{folder}/wells_realisations.npy")
values = values[~np.isnan(values[:, 0, 0])]            # skipped realisations are NaN rows
n_wells, n_times = values.shape[1], values.shape[2]
rows = list(csv.DictReader(open(f"{folder}/wells.csv")))
assert len(rows) == n_wells * n_times, "row count"
for w in range(n_wells):
    for t in range(n_times):
        row, c = rows[w * n_times + t], values[:, w, t]
        expected = {f"p{p:02d}": np.percentile(c, p) for p in (5, 10, 25, 50, 75, 90, 95)}
        for k, threshold in enumerate(thresholds, 1):
            expected[f"exceed_{k}"] = np.count_nonzero(c > threshold) / len(c)
        for name, value in expected.items():
            if float(row[name]) != value:
                sys.exit(f"well {w} time {t} {name}: {row[name]} against numpy {value!r}")
        for name, value in (("mean", np.mean(c)), ("sd", np.std(c, ddof=1))):
            if abs(float(row[name]) - value) > 1e-12 * max(abs(value), 1e-300):
                sys.exit(f"well {w} time {t} {name}: {row[name]} against numpy {value!r}")
print("ok")
