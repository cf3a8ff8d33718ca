"""The README's Python session, as written: the code block of its section on
the package, run from the clone's root by this Python (the package as
installed), prints the summary of the fit of examples/w."""

import os
import re
import subprocess
import sys

SECTION = "## Use from Python: the package `mlfs`"
FIRST_LINE = "import numpy as np, pandas as pd"


def readme_session(readme):
    """The block of Python code in the section SECTION of readme that starts
    with FIRST_LINE."""
    with open(readme, encoding="utf-8") as f:
        text = f.read()
    assert SECTION + "\n" in text, f"{readme} has no section '{SECTION}'"
    section = text.split(SECTION + "\n", 1)[1].split("\n## ", 1)[0]
    blocks = [b for b in re.findall(r"^```python\n(.*?)^```$", section, re.S | re.M)
              if b.startswith(FIRST_LINE + "\n")]
    assert len(blocks) == 1, f"the section '{SECTION}' has {len(blocks)} Python blocks " \
        f"starting with '{FIRST_LINE}'"
    return blocks[0]


def test_readme_session_prints_the_summary_of_examples_w(source_dir):
    code = readme_session(os.path.join(source_dir, "README.md"))
    run = subprocess.run([sys.executable, "-c", code], cwd=source_dir,
                         capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    out = run.stdout.splitlines()
    # The summary's head (2,000 units in examples/w), and the rows the session
    # looks up by name.
    assert out[0] == "mlfs: two-level normal model, maximum likelihood"
    assert out[1].startswith("Units: 2000, ")
    assert re.fullmatch(r"Log-likelihood: -[0-9]+\.[0-9]{6}   AIC: .*", out[2])
    assert any(line.startswith("R: z1 ~ 1 ") for line in out)
    # A line of progress per pass on stderr.
    assert run.stderr.startswith("pass 1: log-likelihood ")
