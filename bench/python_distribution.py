#!/usr/bin/python3
"""The Python module's distribution beside the C++ library's, on the same grid.

    PYTHONPATH=build/python bench/python_distribution.py build/bench/plumex_distribution_time \\
        [JOBFILE PROGRAM NX NY NZ T]

Default: examples/LAGOON.INP (program 3) on 100 x 100 x 10 = 100,000 nodes
spread over the job's grid box, at t = 1095 d. Rounds alternate the C++ tool
(its own process, one untimed call, then REPS timed ones) and the same calls
from Python; the best time of each side and their ratio are printed. Threads:
PLUMEX_THREADS (both sides), else one per processor.
"""
import pathlib
import subprocess
import sys
import time

import numpy as np

import plumex

ROUNDS, REPS = 5, 10


def main():
    exe = sys.argv[1]
    root = pathlib.Path(__file__).resolve().parents[1]
    job_file, program, nx, ny, nz, t = (sys.argv[2:] or [root / "examples/LAGOON.INP", 3, 100, 100, 10, 1095])
    program, nx, ny, nz, t = int(program), int(nx), int(ny), int(nz), float(t)
    job = plumex.Job.read(job_file, program)
    x, y, z = (np.linspace(job.XMIN, job.XMAX, nx), np.linspace(job.YMIN, job.YMAX, ny),
               np.linspace(job.ZMIN, job.ZMAX, nz))
    job.distribution(x, y, z, [t])
    cpp, python = [], []
    for _ in range(ROUNDS):
        args = [exe, str(job_file), str(program), str(nx), str(ny), str(nz), repr(t), str(REPS)]
        cpp += [float(line) for line in subprocess.run(args, check=True, capture_output=True, text=True).stdout.split()]
        for _ in range(REPS):
            start = time.perf_counter()
            job.distribution(x, y, z, [t])
            python.append(time.perf_counter() - start)
    print(f"{nx * ny * nz} nodes, {len(cpp)} calls each")
    print(f"C++    best {min(cpp):.4f} s  median {np.median(cpp):.4f} s")
    print(f"Python best {min(python):.4f} s  median {np.median(python):.4f} s")
    print(f"ratio (Python / C++): best {min(python) / min(cpp):.3f}  median {np.median(python) / np.median(cpp):.3f}")


if __name__ == "__main__":
    main()
