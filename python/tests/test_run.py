"""job.run: the programs' own files, byte for byte, and a refused job."""
import os
import shutil
import subprocess

import pytest

import plumex
from conftest import EXAMPLES


@pytest.mark.parametrize("stem,program", [("TANKLEAK", 2), ("LAGOON", 3)])
def test_run_writes_what_the_program_writes(tmp_path, bin_dir, stem, program):
    # The TOML job runs through the library; the program runs on the bundled input file.
    job = plumex.Job.from_toml(EXAMPLES / f"{stem}.toml")
    job.run(tmp_path / "library")
    by_program = tmp_path / "program"
    by_program.mkdir()
    shutil.copy(EXAMPLES / f"{stem}.INP", by_program)
    subprocess.run([os.path.join(bin_dir, f"plumex{program}")], input=f"{stem}\n".encode(), cwd=by_program,
                   check=True, capture_output=True)
    names = sorted(p.name for p in by_program.iterdir())
    assert sorted(p.name for p in (tmp_path / "library").iterdir()) == names
    for name in names:
        if not name.endswith(".INP"):  # the bundled file has remarks; the library's holds only values
            assert (tmp_path / "library" / name).read_bytes() == (by_program / name).read_bytes(), name
    written = plumex.Job.read(tmp_path / "library" / f"{stem}.INP", program)
    assert (written.V, written.NOBS, list(written.HCONC)) == (job.V, job.NOBS, list(job.HCONC))


def test_run_of_a_refused_job_raises_with_the_check(tmp_path):
    job = plumex.Job.read(EXAMPLES / "LANDFILL.INP", program=1)
    job.CO = 0.0
    with pytest.raises(plumex.JobError, match="PATCH CONCENTRATION MUST BE > 0.0") as raised:
        job.run(tmp_path, stem="SITE")
    assert raised.value.check == "CO"
    assert (tmp_path / "SITE.LST").exists() and not (tmp_path / "SITE.OBS").exists()
    with pytest.raises(ValueError, match="stem"):
        job.run(tmp_path, stem="two words")
