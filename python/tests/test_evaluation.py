"""Breakthrough curves and distributions: the C++ library's values bit for bit,
independent values where the solution has a closed form, array-likes, errors."""
import math
import threading

import numpy as np
import pytest

import plumex
from conftest import EXAMPLE_JOBS, EXAMPLES, job_a

# More wells and times than a program holds, unsorted, repeated, on the source plane and t = 0.
WELLS = np.array([(0, 0, 4), (30, 0, 4), (30, 0, 4)] + [(5 + 7.5 * i, i % 5 - 2.0, 0.9 * i) for i in range(10)])
TIMES = np.array([400, 0, 25, 1, 5, 100, 1500, 2000, 30, 750, 60, 3000])


def identical(a, b):
    """Same shape and the same doubles, bit for bit."""
    return a.shape == b.shape and np.array_equal(a.view(np.uint64), b.view(np.uint64))


@pytest.mark.parametrize("stem,program", EXAMPLE_JOBS)
def test_breakthrough_is_the_cpp_librarys_bit_for_bit(cpp, stem, program):
    path = EXAMPLES / f"{stem}.INP"
    job = plumex.Job.read(path, program)
    wells = WELLS * [1, 1, job.THICK / 10]
    c = job.breakthrough(wells, TIMES)
    assert c.dtype == np.float64 and c.shape == (len(wells), len(TIMES))
    assert identical(c, cpp.breakthrough(path, program, wells, TIMES))


@pytest.mark.parametrize("stem,program", EXAMPLE_JOBS)
def test_distribution_is_the_cpp_librarys_bit_for_bit(cpp, stem, program):
    path = EXAMPLES / f"{stem}.INP"
    job = plumex.Job.read(path, program)
    # Axes of different lengths, out of order, so that a transposed layout shows.
    x = np.linspace(0, 600, 7)
    y = [30.0, -10.0, 0.0, 5.0, 12.5]
    z = [job.THICK / 2, 0.0, job.THICK]
    times = [2000.0, 500.0]
    d = job.distribution(x, y, z, times)
    assert d.shape == (2, 3, 5, 7)
    assert identical(d, cpp.distribution(path, program, x, y, z, times))


# Job A with a patch so wide that, on y = 0, the solution is the one-dimensional
# one: C/CO = 1/2 [erfc((x - U t) / (2 sqrt(Dx t))) + exp(U x / Dx) erfc((x + U t) / (2 sqrt(Dx t)))],
# U = V / RETARD, Dx = V ALPHAL / RETARD. Every program's source is a unit step at 0 here.
def one_dimensional(x, t, V=1.0, ALPHAL=1.0, RETARD=1.0):
    U, Dx = V / RETARD, V * ALPHAL / RETARD
    r = 2 * math.sqrt(Dx * t)
    return 0.5 * (math.erfc((x - U * t) / r) + math.exp(U * x / Dx) * math.erfc((x + U * t) / r))


@pytest.mark.parametrize("program", [1, 2, 3, 4])
@pytest.mark.parametrize("RETARD", [1.0, 2.0])
def test_a_wide_patch_gives_the_one_dimensional_solution(program, RETARD):
    job = job_a(program, WIDTH=1.0e6, NGAUSS=256, RETARD=RETARD)
    wells, times = [(100, 0, 5), (50, 0, 5), (20, 0, 1)], [100.0, 40.0]
    c = job.breakthrough(wells, times)
    expected = [[one_dimensional(x, t, RETARD=RETARD) for t in times] for x, _, _ in wells]
    np.testing.assert_allclose(c, expected, rtol=1e-11, atol=1e-14)


def test_worked_examples_of_job_a():
    # Unit values of job A (CO = 1) to six significant digits.
    rows = [((50, 0, 5), 100, 0.886913), ((10, 0, 5), 10, 0.585241), ((100, 0, 5), 100, 0.403297),
            ((50, 3, 5), 100, 0.732640), ((50, 6, 5), 100, 0.373740), ((50, -3, 5), 100, 0.732640)]
    job = job_a()
    for well, t, value in rows:
        assert job.breakthrough([well], [t])[0, 0] == pytest.approx(value, rel=1e-6), well
    decaying = job_a(2, SRCDECAY=0.01)
    assert decaying.breakthrough([(50, 0, 5), (0, 0, 5)], [100])[:, 0] == pytest.approx([0.538457, math.exp(-1)],
                                                                                          rel=1e-6)


def test_distribution_nodes_are_breakthrough_points():
    job = job_a(3, HTIME=[0, 20, 50], HCONC=[1, 4, 2], Z2=5.0)
    x, y, z, times = [10.0, 25.0], [-4.0, 0.0, 2.0], [1.0, 5.0, 9.0, 3.0], [30.0, 80.0]
    d = job.distribution(x, y, z, times)
    wells = [(xi, yj, zk) for zk in z for yj in y for xi in x]
    c = job.breakthrough(wells, times)  # [node, time] against [time, z, y, x]
    assert identical(d.reshape(len(times), -1), np.ascontiguousarray(c.T))


def test_defaults_are_the_jobs_wells_times_and_grid():
    job = plumex.Job.read(EXAMPLES / "LAGOON.INP", program=3)
    times = job.output_times()
    np.testing.assert_allclose(times, np.arange(21) * 182.5)
    assert identical(job.breakthrough(), job.breakthrough(job.wells, times))
    x, y, z = job.grid()
    np.testing.assert_allclose(x, np.arange(21) * 40.0)
    np.testing.assert_allclose(y, np.arange(-80, 81, 10.0))
    np.testing.assert_allclose(z, [0, 5, 10, 15])
    assert identical(job.distribution(), job.distribution(x, y, z, job.TIMES))
    assert identical(job.distribution(y=[0.0]), job.distribution(x, [0.0], z, job.TIMES))


def test_any_array_like_gives_the_same_values():
    job = job_a(1, Z2=5.0)
    wells = np.array([[10.0, 0.0, 2.0], [30.0, 1.0, 4.0]])
    times = np.array([10.0, 50.0, 20.0])
    expected = job.breakthrough(wells, times)
    inputs = [(wells.tolist(), times.tolist()),
              (tuple(map(tuple, wells)), tuple(times)),
              (wells.astype(np.int32), times.astype(np.int64)),
              (np.asfortranarray(wells), times.astype(np.float32)),
              (np.repeat(wells, 2, axis=0)[::2], np.repeat(times, 2)[::2])]  # strided views
    for w, t in inputs:
        assert identical(job.breakthrough(w, t), expected)
    assert job.breakthrough([], times).shape == (0, 3)
    assert job.breakthrough(wells, []).shape == (2, 0)
    assert job.distribution([], [0.0], [1.0], [5.0]).shape == (1, 1, 1, 0)


def test_refused_wells_times_and_nodes():
    job = job_a()
    refused = [(lambda: job.breakthrough([(-1, 0, 5)], [1]), plumex.JobError, "XOBS"),
               (lambda: job.breakthrough([(1, 0, 11)], [1]), plumex.JobError, "ZOBS"),
               (lambda: job.breakthrough([(1, 0, 5)], [-1]), plumex.JobError, "times"),
               (lambda: job.distribution([-1.0], [0.0], [1.0], [1.0]), plumex.JobError, "XMIN"),
               (lambda: job.distribution([1.0], [0.0], [10.5], [1.0]), plumex.JobError, "ZMAX"),
               (lambda: job.distribution([1.0], [0.0], [1.0], [-5.0]), plumex.JobError, "times"),
               (lambda: job.breakthrough([1, 0, 5], [1]), ValueError, "shape"),
               (lambda: job.breakthrough([(1, 0)], [1]), ValueError, r"\(n, 3\)"),
               (lambda: job.breakthrough([(1, 0, 5)], [[1]]), ValueError, "times must have 1 dimension"),
               (lambda: job.distribution([[1.0]], [0.0], [1.0], [1.0]), ValueError, "x must have 1 dimension"),
               (lambda: job.breakthrough([("a", 0, 5)], [1]), ValueError, "wells must be numbers")]
    for call, error, text in refused:
        with pytest.raises(error) as raised:
            call()
        if error is plumex.JobError:
            assert raised.value.check == text
        else:
            assert raised.match(text)


def test_refusals_name_what_the_caller_set_and_the_check_that_failed():
    # The caller's attribute or argument, counted from 0 as Python counts, with
    # its range; a sum of values is named as the check, with the values in it.
    job = job_a()
    refused = [(lambda: job.breakthrough([(1, 0, 5), (1, 0, 13)], [1]), "ZOBS",
                "wells[1].z = 13 must be from 0 to THICK = 10"),
               (lambda: job.breakthrough([(-2, 0, 5)], [1]), "XOBS", "wells[0].x = -2 must be >= 0"),
               (lambda: job.breakthrough([(1, 0, 5)], [2, -1]), "times", "times[1] = -1 must be >= 0"),
               (lambda: job.distribution([1.0], [0.0], [5.0, 10.5], [1.0]), "ZMAX",
                "z[1] = 10.5 must be from 0 to THICK = 10"),
               (lambda: job.distribution([-1.0], [0.0], [1.0], [1.0]), "XMIN", "x[0] = -1 must be >= 0"),
               (lambda: job.distribution([1.0], [0.0], [1.0], [-5.0]), "times", "times[0] = -5 must be >= 0")]
    for call, check, message in refused:
        with pytest.raises(plumex.JobError) as raised:
            call()
        assert (raised.value.check, str(raised.value)) == (check, message)
    changed = [(dict(V=-1.0), "V*ALPHAL+DSTAR", "V*ALPHAL+DSTAR = -1 must be > 0 (V = -1, ALPHAL = 1, DSTAR = 0)"),
               (dict(ALPHATH=-0.5), "V*ALPHATH+DSTAR",
                "V*ALPHATH+DSTAR = -0.5 must be > 0 (V = 1, ALPHATH = -0.5, DSTAR = 0)"),
               (dict(wells=[(1, 0, 1), (2, 0, 2), (3, 0, 13)], tMAX=10.0, DELt=1.0), "ZOBS",
                "wells[2].z = 13 must be from 0 to THICK = 10")]
    for changes, check, message in changed:
        for call in (lambda j: j.validate(), lambda j: j.breakthrough(times=[1.0])):
            with pytest.raises(plumex.JobError) as raised:
                call(job_a(**changes))
            assert (raised.value.check, str(raised.value)) == (check, message)


def test_arguments_that_are_not_finite_are_refused_by_name():
    # A NaN passes every comparison: each argument names the value it refuses.
    job = job_a()
    nan, inf = float("nan"), float("inf")
    refused = [(lambda: job.breakthrough([(1, 0, 5), (2, nan, 5)], [1]), "YOBS", "wells[1].y = nan is not a finite number"),
               (lambda: job.breakthrough(np.array([[inf, 0, 5]]), [1]), "XOBS", "wells[0].x = inf is not a finite number"),
               (lambda: job.breakthrough([(1, 0, 5)], [1, -inf]), "tMIN", "times[1] = -inf is not a finite number"),
               (lambda: job.distribution([0.0, nan], [0.0], [1.0], [1.0]), "XMIN", "x[1] = nan is not a finite number"),
               (lambda: job.distribution([1.0], [inf], [1.0], [1.0]), "YMIN", "y[0] = inf is not a finite number"),
               (lambda: job.distribution([1.0], [0.0], [1.0], [nan]), "TIMES", "times[0] = nan is not a finite number")]
    for call, check, message in refused:
        with pytest.raises(plumex.JobError) as raised:
            call()
        assert (raised.value.check, str(raised.value)) == (check, message)


def test_changed_values_are_used_by_the_next_call():
    job = plumex.Job.read(EXAMPLES / "PLANT.INP", program=4)
    first = job.breakthrough()
    for V in (0.2, 0.45):
        job.V = V
        assert identical(job.breakthrough(), job.copy().breakthrough())
    job.V = plumex.Job.read(EXAMPLES / "PLANT.INP", program=4).V
    assert identical(job.breakthrough(), first)


def test_threads_do_not_change_the_values():
    job = plumex.Job.read(EXAMPLES / "LAGOON.INP", program=3)
    job.threads = 1
    expected = job.distribution()
    job.threads = 3
    assert identical(job.distribution(), expected)
    with pytest.raises(ValueError):
        job.threads = -1


def test_python_threads_share_a_job_and_run_their_own():
    # Evaluations release the GIL: callers on one job take turns, callers on
    # their own copies run at once; all get a lone caller's values.
    job = plumex.Job.read(EXAMPLES / "LANDFILL.INP", program=1)
    job.threads = 1
    x, y, z = job.grid()
    expected = job.distribution(x, y, z, [1000.0, 3000.0])
    results = []

    def evaluate(j):
        for _ in range(3):
            results.append(j.distribution(x, y, z, [1000.0, 3000.0]))

    jobs = [job, job, job.copy(), job.copy()]
    workers = [threading.Thread(target=evaluate, args=(j,)) for j in jobs]
    for w in workers:
        w.start()
    for w in workers:
        w.join()
    assert len(results) == 12 and all(identical(r, expected) for r in results)
