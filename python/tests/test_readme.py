"""The README's Python example runs as written from the clone's root."""
import os
import re
import subprocess
import sys

import plumex
from conftest import ROOT


def test_readme_example_plots_the_breakthrough_curves(tmp_path):
    readme = (ROOT / "README.md").read_text()
    section = readme[readme.index("### Python"):]
    code = re.search(r"```python\n(.*?)```", section, re.S).group(1)
    # A clone's root of its own, so that the figure lands in tmp_path.
    (tmp_path / "examples").symlink_to(ROOT / "examples")
    env = dict(os.environ, MPLBACKEND="Agg", PYTHONPATH=os.path.dirname(plumex.__file__))
    subprocess.run([sys.executable, "-c", code], cwd=tmp_path, env=env, check=True)
    assert (tmp_path / "LAGOON_btc.png").read_bytes().startswith(b"\x89PNG")
