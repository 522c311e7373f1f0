"""Jobs from input files and by hand: every value as an attribute, and what is refused."""
import copy
import math
import os

import numpy as np
import pytest

import plumex
from conftest import EXAMPLE_JOBS, EXAMPLES, job_a

VALUE_NAMES = ["TITLE", "V", "ALPHAL", "ALPHATH", "ALPHATV", "DSTAR", "THICK", "DECAY", "RETARD", "NGAUSS", "NTERMS",
               "WIDTH", "Z1", "Z2", "CO", "SRCDECAY", "NHIST", "HTIME", "HCONC", "NOBS", "XOBS", "YOBS", "ZOBS",
               "tMIN", "tMAX", "DELt", "NTIMES", "TIMES", "XMIN", "XMAX", "DX", "YMIN", "YMAX", "DY",
               "ZMIN", "ZMAX", "DZ"]


def test_read_gives_every_value_of_the_file():
    # The values as written in examples/LAGOON.INP.
    job = plumex.Job.read(EXAMPLES / "LAGOON.INP", program=3)
    assert job.program == 3
    assert job.TITLE.rstrip() == "Seepage lagoon: nitrate from measured pond concentrations, top 5 m (m, d, mg/L)"
    assert len(job.TITLE) == 80
    scalars = dict(V=0.3, ALPHAL=10.0, ALPHATH=1.0, ALPHATV=0.1, DSTAR=1.7e-4, THICK=15.0, DECAY=0.0,
                   RETARD=1.0, WIDTH=40.0, Z1=10.0, Z2=15.0, tMIN=0.0, tMAX=3650.0, DELt=182.5,
                   XMIN=0.0, XMAX=800.0, DX=40.0, YMIN=-80.0, YMAX=80.0, DY=10.0, ZMIN=0.0, ZMAX=15.0, DZ=5.0)
    for name, value in scalars.items():
        assert getattr(job, name) == value, name
    counts = dict(NGAUSS=104, NTERMS=50, NHIST=6, NOBS=5, NTIMES=2)
    for name, value in counts.items():
        assert getattr(job, name) == value and isinstance(getattr(job, name), int), name
    np.testing.assert_array_equal(job.HTIME, [0, 365, 730, 1095, 1460, 1825])
    np.testing.assert_array_equal(job.HCONC, [20, 45, 80, 60, 30, 0])
    np.testing.assert_array_equal(job.TIMES, [1095, 2190])
    np.testing.assert_array_equal(job.wells, [[50, 0, 7.5], [150, 0, 7.5], [150, 25, 7.5], [300, 0, 2], [300, 0, 13]])
    np.testing.assert_array_equal(job.ZOBS, [7.5, 7.5, 7.5, 2, 13])


def test_read_refuses_missing_and_unreadable_files(tmp_path):
    with pytest.raises(FileNotFoundError):
        plumex.Job.read(tmp_path / "NONE.INP", program=1)
    bad = tmp_path / "BAD.INP"
    bad.write_text("title\r\n0.3\r\nten\r\n")
    with pytest.raises(plumex.InputError, match=r"BAD\.INP:3: holds a value that is not a number"):
        plumex.Job.read(bad, program=1)
    with pytest.raises(ValueError, match="program must be 1, 2, 3 or 4"):
        plumex.Job.read(EXAMPLES / "LAGOON.INP", program=5)


def test_made_by_hand_counts_follow_their_lists():
    job = plumex.Job(4, HTIME=[0, 10, 20], HCONC=[1, 3, 0], wells=[(10, 0, 1), (20, 1, 2)], TIMES=[5.0])
    assert (job.NHIST, job.NOBS, job.NTIMES) == (3, 2, 1)
    np.testing.assert_array_equal(job.XOBS, [10, 20])
    assert plumex.Job(3, HTIME=[0, 1], NHIST=5).NHIST == 5  # a count given is kept
    blank = plumex.Job()
    assert blank.program == 1 and blank.V == 0 and blank.TITLE == " " * 80 and blank.NOBS == 0


def test_attributes_convert_and_refuse_what_does_not_fit():
    job = plumex.Job(1)
    job.V = 2  # an int is a number
    assert job.V == 2.0 and isinstance(job.V, float)
    job.NGAUSS = np.int64(20)
    assert job.NGAUSS == 20
    job.TIMES = (3, 1.5)
    np.testing.assert_array_equal(job.TIMES, [3, 1.5])
    job.TITLE = "Site A"
    assert job.TITLE == "Site A".ljust(80)
    refused = [("V", "fast", TypeError), ("NGAUSS", 20.5, TypeError), ("NTERMS", 2**31, TypeError),
               ("TITLE", "x" * 81, ValueError), ("TITLE", 5, TypeError),
               ("TIMES", [[1, 2]], ValueError), ("HTIME", ["a"], ValueError), ("wells", [1, 2, 3], ValueError),
               ("program", 0, ValueError)]
    for name, value, error in refused:
        with pytest.raises(error, match=name if name != "program" else "program must be"):
            setattr(job, name, value)
    with pytest.raises(TypeError, match="unexpected keyword argument 'VELOCITY'"):
        plumex.Job(1, VELOCITY=1.0)


def test_values_that_are_not_finite_are_refused_by_name():
    # A NaN would pass every check of the job (HTIME with a NaN gave -17.15 mg/L).
    nan, inf = float("nan"), float("inf")
    job = job_a(4, HTIME=[0.0, 10.0], HCONC=[1.0, 2.0])
    refused = [("V", nan, "V = nan is not a finite number"),
               ("RETARD", -inf, "RETARD = -inf is not a finite number"),
               ("HTIME", [0.0, nan], "HTIME[1] = nan is not a finite number"),
               ("TIMES", np.array([1.0, 2.0, inf]), "TIMES[2] = inf is not a finite number"),
               ("wells", [(1, 0, 5), (2, 0, nan)], "wells[1].z = nan is not a finite number")]
    for name, value, message in refused:
        with pytest.raises(ValueError) as raised:
            setattr(job, name, value)
        assert str(raised.value) == message
    with pytest.raises(ValueError) as raised:
        plumex.Job(1, CO=inf)
    assert str(raised.value) == "CO = inf is not a finite number"
    assert job.V == 1.0 and list(job.HTIME) == [0.0, 10.0] and job.NOBS == 0  # unchanged
    job.validate()


def test_title_is_limited_in_bytes():
    # The programs' title is 80 bytes: 40 characters of two bytes fit, 41 do not.
    job = plumex.Job(1)
    job.TITLE = "\u00e9" * 40
    assert job.TITLE == "\u00e9" * 40
    with pytest.raises(ValueError) as raised:
        job.TITLE = "\u00e9" * 41
    assert str(raised.value) == "TITLE holds 82 bytes in UTF-8, more than the 80 of the programs' title"


def test_files_that_are_no_regular_files_are_not_opened(tmp_path):
    fifo = tmp_path / "JOB.INP"
    os.mkfifo(fifo)
    with pytest.raises(plumex.InputError) as raised:
        plumex.Job.read(fifo, program=1)
    assert str(raised.value) == f"{fifo}: is a FIFO, not an input file"
    os.mkfifo(tmp_path / "JOB.toml")
    with pytest.raises(plumex.JobFileError) as raised:
        plumex.Job.from_toml(tmp_path / "JOB.toml")
    assert str(raised.value) == f"{tmp_path / 'JOB.toml'}: is a FIFO, not a job file"


def test_lists_are_copies_that_refuse_changes_in_place():
    job = plumex.Job(3, HTIME=[0, 10], HCONC=[1, 2])
    with pytest.raises(ValueError, match="read-only"):
        job.HTIME[0] = 5
    job.HTIME = [5, 10]
    np.testing.assert_array_equal(job.HTIME, [5, 10])


def test_validate_raises_job_error_with_message_and_check():
    cases = [(dict(RETARD=0.0), "RETARD must be > 0", "RETARD"),
             (dict(Z1=6.0, Z2=5.0), "Z1 must be < z2", "Z1"),
             (dict(NGAUSS=7), "No Gauss-Legendre rule of NGAUSS = 7", "NGAUSS"),
             (dict(wells=[(-1, 0, 5)], tMAX=10.0, DELt=1.0), r"wells\[0\]\.x = -1 must be >= 0", "XOBS"),
             (dict(HTIME=[0, 1], HCONC=[1.0], NHIST=2), "NHIST = 2 but", "NHIST")]
    from conftest import job_a
    for changes, message, check in cases:
        job = job_a(4 if "HTIME" in changes else 1, **changes)
        with pytest.raises(plumex.JobError, match=message) as raised:
            job.validate()
        assert raised.value.check == check
        assert isinstance(raised.value, ValueError)
    job_a().validate()


def test_values_validate_accepts_are_evaluated():
    # The one validity rule: what validate accepts is evaluated, also what a
    # Monte Carlo run once refused. A patch of no width releases nothing; a
    # solute that grows (DECAY < 0) exceeds the one that does not; with no
    # flow, diffusion alone carries the solute.
    well, t = [(5.0, 0.0, 5.0)], [50.0]
    steady = job_a().breakthrough(well, t)[0, 0]
    for changes in (dict(WIDTH=0.0), dict(DECAY=-0.01), dict(V=0.0, DSTAR=0.5)):
        job = job_a(**changes)
        job.validate()
        c = job.breakthrough(well, t)[0, 0]
        assert math.isfinite(c), changes
        if "WIDTH" in changes:
            assert c == 0.0
        elif "DECAY" in changes:
            assert c > steady
        else:
            assert 0.0 < c < 1.0


def test_copies_are_independent():
    job = plumex.Job.read(EXAMPLES / "LAGOON.INP", program=3)
    job.threads = 1
    for twin in (job.copy(), copy.copy(job), copy.deepcopy(job)):
        twin.V = 0.5
        twin.HCONC = np.zeros(6)
        assert job.V == 0.3 and job.HCONC[1] == 45 and twin.threads == 1 and twin.program == 3
    assert repr(job).startswith("plumex.Job(program=3, TITLE='Seepage lagoon")


@pytest.mark.parametrize("stem,program", EXAMPLE_JOBS)
def test_toml_examples_are_their_input_files(stem, program):
    # Each bundled TOML job is written to derive exactly its input file's values.
    toml = plumex.Job.from_toml(EXAMPLES / f"{stem}.toml")
    inp = plumex.Job.read(EXAMPLES / f"{stem}.INP", program)
    assert toml.program == program
    for name in VALUE_NAMES:
        assert np.array_equal(getattr(toml, name), getattr(inp, name)), name
    assert toml.units["length"] == "m" and inp.units == dict(length="", time="", concentration="")


def test_toml_errors_name_file_line_and_key(tmp_path):
    site = tmp_path / "SITE.toml"
    site.write_text((EXAMPLES / "LAGOON.toml").read_text().replace("porosity = 0.3", "porosity = 1.3"))
    line = next(i for i, text in enumerate(site.read_text().splitlines(), 1) if "porosity" in text)
    with pytest.raises(plumex.JobFileError, match=rf"SITE\.toml:{line}: aquifer\.porosity") as raised:
        plumex.Job.from_toml(site)
    assert isinstance(raised.value, ValueError)
    with pytest.raises(FileNotFoundError):
        plumex.Job.from_toml(tmp_path / "NONE.toml")
    # TOML writes nan and inf as they are: refused where they stand.
    site.write_text((EXAMPLES / "LAGOON.toml").read_text().replace("porosity = 0.3", "porosity = nan"))
    with pytest.raises(plumex.JobFileError) as raised:
        plumex.Job.from_toml(site)
    assert str(raised.value) == f"{site}:{line}: aquifer.porosity = nan must be a finite number"
