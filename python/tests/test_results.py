"""plumex.Results: evaluate gives the evaluation functions' values bit for bit,
read_results reads what `plumex run` and the programs wrote, to_xarray is what
xarray makes of the results file, and refusals name the file."""
import gc
import os
import shutil
import subprocess
import sys

import numpy as np
import pytest

import plumex
from conftest import EXAMPLE_JOBS, EXAMPLES, job_a


def identical(a, b):
    """Same shape and the same doubles, bit for bit."""
    a, b = np.asarray(a, dtype=np.float64), np.asarray(b, dtype=np.float64)
    return a.shape == b.shape and np.array_equal(a.view(np.uint64), b.view(np.uint64))


def assert_same_values(results, job):
    """The results hold the job's own outputs as its evaluation functions give them."""
    x, y, z = job.grid()
    assert identical(results.wells, job.wells)
    assert identical(results.well_times, job.output_times())
    assert all(identical(a, b) for a, b in zip(results.grid, (x, y, z)))
    assert identical(results.grid_times, job.TIMES)
    c = results.quantity("concentration")
    assert identical(c.wells, job.breakthrough())
    assert identical(c.grid, job.distribution())


@pytest.fixture(scope="session")
def command():
    path = os.environ.get("PLUMEX_COMMAND")
    if not path:
        pytest.skip("PLUMEX_COMMAND (the built plumex) not set: run through ctest")
    return path


def run_example(command, folder, name):
    """`plumex run` on the bundled TOML job NAME in `folder`; the stem of its results."""
    folder.mkdir(exist_ok=True)
    shutil.copy(EXAMPLES / f"{name}.toml", folder)
    subprocess.run([command, "run", "--quiet", f"{name}.toml"], cwd=folder, check=True, capture_output=True)
    return folder / name


@pytest.mark.parametrize("stem,program", EXAMPLE_JOBS)
def test_evaluate_gives_the_evaluation_functions_values(stem, program):
    job = plumex.Job.read(EXAMPLES / f"{stem}.INP", program)
    r = plumex.evaluate(job)
    assert_same_values(r, job)
    assert (r.precision, r.quantities, r.quantity("concentration").name) == ("full", ("concentration",),
                                                                             "concentration")
    # An input file names no units and no wells: the title line and the wells' numbers stand for them.
    assert r.labels == {"title": job.TITLE.rstrip(), "units": {"length": "", "time": "", "concentration": ""},
                        "time_origin": "", "well_names": [str(w + 1) for w in range(job.NOBS)]}
    assert r.quantity("concentration").unit == ""
    assert (r.job.program, r.job.TITLE, list(r.job.HCONC), r.job.V) == (program, job.TITLE, list(job.HCONC), job.V)


def test_a_toml_jobs_labels_name_the_results_and_keywords_replace_them():
    job = plumex.Job.from_toml(EXAMPLES / "LAGOON.toml")
    r = plumex.evaluate(job)
    names = ["MW-1", "MW-2", "MW-3", "MW-4D", "MW-4S"]  # as LAGOON.toml names them
    assert r.labels["well_names"] == names
    assert r.labels["units"] == {"length": "m", "time": "d", "concentration": "mg/L"} == r.job.units
    assert r.quantity("concentration").unit == "mg/L"
    given = plumex.evaluate(job, title="Pond", units={"concentration": "ug/L"}, time_origin="2019-03-01",
                            well_names=list("ABCDE"))
    assert given.labels == {"title": "Pond", "units": {"length": "m", "time": "d", "concentration": "ug/L"},
                            "time_origin": "2019-03-01", "well_names": list("ABCDE")}
    assert given.quantity("concentration").unit == "ug/L"
    # Names of the TOML job's wells do not name other wells.
    job.wells = job.wells[:2]
    assert plumex.evaluate(job).labels["well_names"] == ["1", "2"]
    assert_same_values(plumex.evaluate(job), job)


@pytest.mark.parametrize("call,error,message", [
    (lambda job: plumex.evaluate(job, well_names=["A"]), ValueError, "the labels name 1 wells, the job has 5"),
    (lambda job: plumex.evaluate(job, units={"mass": "kg"}), ValueError,
     "units has no 'mass': its keys are 'length', 'time' and 'concentration'"),
    (lambda job: plumex.evaluate(job, units={"length": 3}), TypeError, "units['length'] must be a str"),
    (lambda job: plumex.evaluate(job).quantity("benzene"), KeyError, "\"the results hold no quantity 'benzene'\""),
])
def test_evaluate_refuses_labels_that_do_not_fit(call, error, message):
    job = plumex.Job.from_toml(EXAMPLES / "LAGOON.toml")
    with pytest.raises(error) as raised:
        call(job)
    assert str(raised.value) == message


def test_evaluate_validates_the_job_first():
    job = plumex.Job.read(EXAMPLES / "LANDFILL.INP", program=1)
    job.CO = 0.0
    with pytest.raises(plumex.JobError, match="PATCH CONCENTRATION MUST BE > 0.0") as raised:
        plumex.evaluate(job)
    assert raised.value.check == "CO"


def test_arrays_are_read_only_views_that_keep_the_results_alive():
    job = plumex.Job.read(EXAMPLES / "LAGOON.INP", 3)
    c = plumex.evaluate(job).quantity("concentration")
    grid, wells = c.grid, c.wells
    del c
    gc.collect()
    assert identical(grid, job.distribution()) and identical(wells, job.breakthrough())
    for array in (grid, wells):
        with pytest.raises(ValueError, match="read-only"):
            array[0, 0] = 1.0
    r = plumex.evaluate(job)  # two looks at the grid share its storage: no copy
    assert np.shares_memory(r.quantity("concentration").grid, r.quantity("concentration").grid)
    # The job of the results is a copy: changing it leaves the results as they are.
    r.job.V = 1.0e3
    assert r.job.V == job.V


def job_with_wells_only():
    return job_a(wells=[(50.0, 0.0, 5.0), (80.0, 2.0, 5.0)], tMIN=0.0, tMAX=100.0, DELt=25.0)


def job_with_grid_only():
    return job_a(TIMES=[60.0, 30.0], XMIN=0.0, XMAX=100.0, DX=25.0, YMIN=-10.0, YMAX=10.0, DY=10.0,
                 ZMIN=0.0, ZMAX=10.0, DZ=5.0)


@pytest.mark.parametrize("make,has_wells,has_grid", [(job_with_wells_only, True, False),
                                                     (job_with_grid_only, False, True)])
def test_a_part_the_job_does_not_ask_for_is_none(make, has_wells, has_grid):
    job = make()
    c = plumex.evaluate(job).quantity("concentration")
    assert (c.wells is not None, c.grid is not None) == (has_wells, has_grid)
    assert identical(c.wells if has_wells else job.breakthrough(), job.breakthrough())
    assert identical(c.grid if has_grid else job.distribution(), job.distribution())


def test_write_and_read_results_file_give_the_same_doubles_and_labels(tmp_path):
    job = plumex.Job.from_toml(EXAMPLES / "PLANT.toml")
    r = plumex.evaluate(job, time_origin="2021-06-01")
    r.write(tmp_path / "PLANT.nc")
    back = plumex.read_results_file(tmp_path / "PLANT.nc")
    assert back.precision == "full" and back.labels == r.labels
    assert_same_values(back, job)
    assert (back.job.program, back.job.TITLE, list(back.job.HTIME)) == (4, job.TITLE, list(job.HTIME))


@pytest.mark.parametrize("name", ["LANDFILL", "TANKLEAK", "LAGOON", "PLANT"])
def test_read_results_of_a_run_is_evaluate_at_full_precision(tmp_path, command, name):
    stem = run_example(command, tmp_path, name)
    r = plumex.read_results(stem)
    job = plumex.Job.from_toml(EXAMPLES / f"{name}.toml")
    assert r.precision == "full"
    assert r.labels == plumex.evaluate(job).labels
    assert_same_values(r, job)


def test_read_results_of_the_programs_files_holds_the_values_as_printed(tmp_path, bin_dir):
    shutil.copy(EXAMPLES / "LAGOON.INP", tmp_path)
    subprocess.run([os.path.join(bin_dir, "plumex3")], input=b"LAGOON\n", cwd=tmp_path, check=True,
                   capture_output=True)
    names = ["MW-1", "MW-2", "MW-3", "MW-4D", "MW-4S"]
    r = plumex.read_results(tmp_path / "LAGOON", title="Lagoon", units={"length": "m"}, well_names=names)
    assert r.precision == "printed"
    assert (r.labels["title"], r.labels["units"]["length"], r.labels["well_names"]) == ("Lagoon", "m", names)
    job = plumex.Job.read(EXAMPLES / "LAGOON.INP", 3)
    c = r.quantity("concentration")
    # The listing prints four significant digits at the wells and single precision on the grid.
    printed = np.vectorize(lambda v: float(f"{v:.3E}"))(job.breakthrough())
    assert identical(c.wells, printed)
    assert identical(c.grid, job.distribution().astype(np.float32))
    assert identical(r.well_times, job.output_times()) and identical(r.grid_times, job.TIMES)


def latin1_titled():
    job = plumex.Job.read(EXAMPLES / "LANDFILL.INP", 1)
    job.TITLE = "Caf\udce9 landfill"  # the byte 0xE9: a title line that is not UTF-8
    return job


@pytest.mark.parametrize("make,labels", [
    (lambda: plumex.Job.from_toml(EXAMPLES / "LAGOON.toml"), {"time_origin": "2020-01-01"}),
    (lambda: plumex.Job.read(EXAMPLES / "TANKLEAK.INP", 2), {}),
    (latin1_titled, {}),
    (job_with_wells_only, {"units": {"length": "ft", "time": "yr"}}),
    (job_with_grid_only, {}),
])
def test_to_xarray_is_what_xarray_opens_of_the_results_file(tmp_path, make, labels):
    xr = pytest.importorskip("xarray")
    r = plumex.evaluate(make(), **labels)
    r.write(tmp_path / "JOB.nc")
    with xr.open_dataset(tmp_path / "JOB.nc") as opened:
        xr.testing.assert_identical(r.to_xarray(), opened.load())


def test_to_xarray_of_a_run_is_its_results_file_opened(tmp_path, command):
    xr = pytest.importorskip("xarray")
    stem = run_example(command, tmp_path, "LAGOON")
    ds = plumex.read_results(stem).to_xarray()
    with xr.open_dataset(f"{stem}.nc") as opened:
        xr.testing.assert_identical(ds, opened.load())
    assert dict(ds.sizes) == {"well": 5, "well_time": 21, "time": 2, "z": 4, "y": 17, "x": 21}
    assert ds.concentration.dims == ("time", "z", "y", "x") and ds.concentration.attrs["units"] == "mg/L"
    assert list(ds.well_name.values) == ["MW-1", "MW-2", "MW-3", "MW-4D", "MW-4S"]


def test_the_module_imports_xarray_only_for_to_xarray(tmp_path):
    code = ("import sys, plumex\n"
            "assert 'xarray' not in sys.modules\n"
            "sys.modules['xarray'] = None\n"
            "r = plumex.evaluate(plumex.Job.read(sys.argv[1], 1))\n"
            "try:\n"
            "    r.to_xarray()\n"
            "except ImportError as e:\n"
            "    print(e)\n")
    done = subprocess.run([sys.executable, "-c", code, str(EXAMPLES / "LANDFILL.INP")], capture_output=True,
                          text=True, check=True)
    assert done.stdout == ("Results.to_xarray needs the package xarray (Debian's python3-xarray): "
                           "import of xarray halted; None in sys.modules\n")


def changed_record(stem):
    obs = stem.with_suffix(".OBS")
    obs.write_bytes(obs.read_bytes().replace(b"E", b"e", 1))


@pytest.mark.parametrize("case,kind,message", [
    ("missing run", "unusable", "cannot read {d}/JOB.LST: No such file or directory (has the job been run?)"),
    ("changed file", "refused",
     "{d}/LAGOON.OBS is not the file the run wrote (another SHA-256): the results are not the set the run "
     "recorded in {d}/LAGOON.run.json (a run ended while it put its files in place, or a file was changed "
     "since); run the job again"),
    ("not netcdf", "refused", "{d}/T.nc: not a results file of plumex (NetCDF: Unknown file format)"),
    ("folder", "unusable", "{d}/F.nc: is a folder, not a results file"),
    ("unwritable", "failed", "cannot write {d}/no/JOB.nc: No such file or directory"),
])
def test_results_errors_name_the_file_and_their_kind(tmp_path, command, case, kind, message):
    d = tmp_path
    if case == "missing run":
        call = lambda: plumex.read_results(d / "JOB")
    elif case == "changed file":
        stem = run_example(command, d, "LAGOON")
        changed_record(stem)
        call = lambda: plumex.read_results(stem)
    elif case == "not netcdf":
        shutil.copy(EXAMPLES / "LAGOON.toml", d / "T.nc")  # a job given for its results
        call = lambda: plumex.read_results_file(d / "T.nc")
    elif case == "folder":
        (d / "F.nc").mkdir()
        call = lambda: plumex.read_results_file(d / "F.nc")
    else:
        call = lambda: plumex.evaluate(job_with_wells_only()).write(d / "no" / "JOB.nc")
    with pytest.raises(plumex.ResultsError) as raised:
        call()
    assert (raised.value.kind, str(raised.value)) == (kind, message.format(d=d))
    assert isinstance(raised.value, plumex.InputError) and isinstance(raised.value, OSError)
    assert not (d / "no" / "JOB.nc").exists()


def test_a_missing_results_file_raises_file_not_found(tmp_path):
    with pytest.raises(FileNotFoundError) as raised:
        plumex.read_results_file(tmp_path / "JOB.nc")
    assert raised.value.filename == str(tmp_path / "JOB.nc")
