"""Job.evaluate on a site job: species, screened wells and control planes as labelled arrays."""
import csv
import subprocess

import numpy as np
import pytest

import plumex
from conftest import EXAMPLES
from test_results import command  # noqa: F401  (the fixture)

# A small grid added to the bundled site job, so that every part of the results is there.
GRID = """
[distribution]
times = ["10 yr", "20 yr"]
x = { from = 0, to = 400, step = 100 }
y = { from = -40, to = 40, step = 40 }
z = { from = 0, to = 15, step = 7.5 }
"""

YEAR = 365.25


@pytest.fixture(scope="module")
def run_dryclean(tmp_path_factory, command):  # noqa: F811
    """`plumex run` on DRYCLEAN.toml with GRID: the folder and the job."""
    folder = tmp_path_factory.mktemp("dryclean")
    (folder / "DRYCLEAN.toml").write_text((EXAMPLES / "DRYCLEAN.toml").read_text() + GRID)
    subprocess.run([command, "run", "--quiet", "DRYCLEAN.toml"], cwd=folder, check=True, capture_output=True)
    return folder, plumex.Job.from_toml(folder / "DRYCLEAN.toml")


def wells_table(folder):
    """The run's table of the wells' values."""
    with open(folder / "DRYCLEAN.wells.csv", newline="") as f:
        return list(csv.reader(f))


def test_a_site_jobs_dataset_holds_every_species_with_names_times_and_units(run_dryclean):
    xr = pytest.importorskip("xarray")
    folder, job = run_dryclean
    ds = job.evaluate()
    assert isinstance(ds, xr.Dataset)
    assert dict(ds.sizes) == {"well": 2, "well_time": 31, "time": 2, "z": 3, "y": 3, "x": 5, "plane": 1,
                              "plane_time": 31}
    assert list(ds.well_name.values) == ["SW-1", "MW-3"] and list(ds.plane_name.values) == ["stream"]
    np.testing.assert_array_equal(ds.well_time.values, np.arange(31) * YEAR)
    np.testing.assert_array_equal(ds.plane_time.values, np.arange(31) * YEAR)
    np.testing.assert_array_equal(ds.time.values, [10 * YEAR, 20 * YEAR])
    np.testing.assert_array_equal(ds.x.values, [0, 100, 200, 300, 400])
    np.testing.assert_array_equal(ds.z.values, [0, 7.5, 15])
    # SW-1 draws from its screen, 2 to 8 m; MW-3 is a point.
    np.testing.assert_array_equal(ds.well_screen_bottom.values, [2, np.nan])
    np.testing.assert_array_equal(ds.well_screen_top.values, [8, np.nan])
    for species in ("PCE", "TCE", "cis-DCE", "VC"):
        assert ds[species].dims == ("time", "z", "y", "x") and ds[species].attrs["units"] == "mg/L"
        assert ds[f"{species}_at_wells"].dims == ("well", "well_time")
        assert ds[f"{species}_at_wells"].attrs["units"] == "mg/L"
        assert ds[f"{species}_discharge"].dims == ("plane", "plane_time")
        assert ds[f"{species}_discharge"].attrs["units"] == "mg/d"  # mg/L x m3/d x 1000 L/m3
        assert ds[f"{species}_plane_mean"].attrs["units"] == "mg/L"


def test_a_site_jobs_dataset_is_its_runs_results_file_and_table(run_dryclean):
    xr = pytest.importorskip("xarray")
    folder, job = run_dryclean
    ds = job.evaluate()
    # The run's table, written by the command from its own evaluation: SW-1's TCE after 20 years.
    rows = wells_table(folder)
    assert rows[0] == ["well", "species", "time (d)", "concentration (mg/L)"]
    [value] = [float(r[3]) for r in rows[1:] if r[:2] == ["SW-1", "TCE"] and float(r[2]) == 20 * YEAR]
    assert value > 0
    assert ds["TCE_at_wells"].sel(well_time=20 * YEAR).values[0] == value
    # The results file holds no unit of a discharge (the library knows no mass unit); the TOML job does.
    with xr.open_dataset(folder / "DRYCLEAN.nc") as opened:
        expected = opened.load()
    for species in ("PCE", "TCE", "cis-DCE", "VC"):
        del ds[f"{species}_discharge"].attrs["units"]
    xr.testing.assert_identical(ds, expected)


def test_without_xarray_a_site_job_gives_numpy_arrays_by_the_same_names(run_dryclean, monkeypatch):
    folder, job = run_dryclean
    results = plumex.evaluate(job)
    monkeypatch.setitem(__import__("sys").modules, "xarray", None)
    arrays = job.evaluate()
    assert isinstance(arrays, dict)
    assert list(arrays["well_name"]) == ["SW-1", "MW-3"] and list(arrays["plane_name"]) == ["stream"]
    assert arrays["dims"]["VC_at_wells"] == ("well", "well_time")
    assert arrays["dims"]["VC"] == ("time", "z", "y", "x")
    assert arrays["dims"]["VC_discharge"] == ("plane", "plane_time")
    assert (arrays["units"]["VC_at_wells"], arrays["units"]["VC_discharge"], arrays["units"]["x"]) == (
        "mg/L", "mg/d", "m")
    np.testing.assert_array_equal(arrays["VC_at_wells"], results.quantity("VC").wells)
    np.testing.assert_array_equal(arrays["VC"], results.quantity("VC").grid)
    np.testing.assert_array_equal(arrays["time"], [10 * YEAR, 20 * YEAR])
    assert arrays["attrs"]["quantities"] == "PCE TCE cis-DCE VC"


def test_a_job_that_is_no_site_job_evaluates_as_before_unless_labelled():
    job = plumex.Job.from_toml(EXAMPLES / "LAGOON.toml")
    results = job.evaluate()
    assert isinstance(results, plumex.Results)
    np.testing.assert_array_equal(results.quantity("concentration").wells,
                                  plumex.evaluate(job).quantity("concentration").wells)
    xr = pytest.importorskip("xarray")
    xr.testing.assert_identical(job.evaluate(labelled=True), results.to_xarray())
    site = plumex.Job.from_toml(EXAMPLES / "DRYCLEAN.toml")
    assert site.evaluate(labelled=False).quantities == ("PCE", "TCE", "cis-DCE", "VC")
