"""Shared fixtures: the bundled example jobs and the C++ library's own values."""
import os
import pathlib
import subprocess

import numpy as np
import pytest

import plumex

ROOT = pathlib.Path(__file__).resolve().parents[2]
EXAMPLES = ROOT / "examples"

# The bundled jobs, one per program.
EXAMPLE_JOBS = [("LANDFILL", 1), ("TANKLEAK", 2), ("LAGOON", 3), ("PLANT", 4)]


def job_a(program=1, **changes):
    """Reference job A of the solution's worked examples (full-thickness patch)."""
    values = dict(V=1.0, ALPHAL=1.0, ALPHATH=0.1, ALPHATV=0.01, DSTAR=0.0, THICK=10.0, DECAY=0.0,
                  RETARD=1.0, NGAUSS=104, NTERMS=50, WIDTH=10.0, Z1=0.0, Z2=10.0)
    if program in (1, 2):
        values["CO"] = 1.0
    else:
        values.update(HTIME=[0.0], HCONC=[1.0])
    values.update(changes)
    return plumex.Job(program, **values)


class CppValues:
    """Runs the C++ library on a job file (python/tests/cpp_values.cpp)."""

    def __init__(self, exe):
        self.exe = exe

    def _run(self, path, program, request, numbers):
        text = " ".join(repr(float(v)) for v in numbers)
        done = subprocess.run([self.exe, str(path), str(program), request], input=text.encode(),
                              capture_output=True, check=True)
        return np.frombuffer(done.stdout, dtype=np.float64)

    def breakthrough(self, path, program, wells, times):
        numbers = [len(wells), *np.ravel(wells), len(times), *times]
        return self._run(path, program, "breakthrough", numbers).reshape(len(wells), len(times))

    def distribution(self, path, program, x, y, z, times):
        numbers = [len(x), *x, len(y), *y, len(z), *z, len(times), *times]
        shape = (len(times), len(z), len(y), len(x))
        return self._run(path, program, "distribution", numbers).reshape(shape)


@pytest.fixture(scope="session")
def cpp():
    exe = os.environ.get("PLUMEX_CPP_VALUES")
    if not exe:
        pytest.skip("PLUMEX_CPP_VALUES (the built python_cpp_values) not set: run through ctest")
    return CppValues(exe)


@pytest.fixture(scope="session")
def bin_dir():
    path = os.environ.get("PLUMEX_BIN_DIR")
    if not path:
        pytest.skip("PLUMEX_BIN_DIR (the folder of plumex1 .. plumex4) not set: run through ctest")
    return path
