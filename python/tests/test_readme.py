"""The README's Python sessions, as written: the code blocks of its section
on the package, run from the clone's root by this Python (the package as
installed): the formula session prints statsmodels' summary of a mixedlm
fit, the column session after it the summary of the fit of examples/w, and
the imputations after that pool."""

import os
import re
import subprocess
import sys

SECTION = "## Use from Python: the package `mlfs`"
FIRST_LINE = "import numpy as np, pandas as pd"
COLUMNS_LINE = 'w = lambda p, n: [f"{p}{i}" for i in range(1, n + 1)]'
IMPUTE_LINE = "imp = res.impute(m=20, seed=1)"


def readme_session(readme, first=FIRST_LINE):
    """The block of Python code in the section SECTION of readme that starts
    with the line first."""
    with open(readme, encoding="utf-8") as f:
        text = f.read()
    assert SECTION + "\n" in text, f"{readme} has no section '{SECTION}'"
    section = text.split(SECTION + "\n", 1)[1].split("\n## ", 1)[0]
    blocks = [b for b in re.findall(r"^```python\n(.*?)^```$", section, re.S | re.M)
              if b.startswith(first + "\n")]
    assert len(blocks) == 1, f"the section '{SECTION}' has {len(blocks)} Python blocks " \
        f"starting with '{first}'"
    return blocks[0]


def run_sessions(source_dir, *firsts):
    readme = os.path.join(source_dir, "README.md")
    code = "".join(readme_session(readme, first) for first in firsts)
    return code, readme


def test_readme_formula_session_prints_statsmodels_summary(source_dir):
    code, _ = run_sessions(source_dir, FIRST_LINE)
    run = subprocess.run([sys.executable, "-c", code], cwd=source_dir,
                         capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    out = run.stdout.splitlines()
    # statsmodels' layout: the title, the model's figures, a row per
    # parameter by patsy's and statsmodels' names; no progress lines.
    assert out[0].strip() == "Mixed Linear Model Regression Results"
    assert re.match(r"No\. Observations: +3434 +Method: +ML ", out[3])
    names = ["Intercept", "z1", "w1", "z1:w1", "d1", "id Var", "id x z1 Cov", "z1 Var"]
    rows = [line for line in out if any(line.startswith(n + "  ") for n in names)]
    assert [next(n for n in names[::-1] if r.startswith(n + "  ")) for r in rows] == names
    assert run.stderr == ""


def test_readme_session_prints_the_summary_of_examples_w(source_dir):
    code, _ = run_sessions(source_dir, FIRST_LINE, COLUMNS_LINE)
    run = subprocess.run([sys.executable, "-c", code], cwd=source_dir,
                         capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    out = run.stdout.splitlines()
    # The summary's head (2,000 units in examples/w), and the rows the session
    # looks up by name.
    out = out[out.index("mlfs: two-level normal model, maximum likelihood"):]
    assert out[1].startswith("Units: 2000, ")
    assert re.fullmatch(r"Log-likelihood: -[0-9]+\.[0-9]{6}   AIC: .*", out[2])
    assert any(line.startswith("R slope z1 ~ 1 ") for line in out)
    # A line of progress per pass on stderr.
    assert run.stderr.startswith("pass 1: log-likelihood ")


def test_readme_imputations_pool_after_the_session(source_dir):
    code, readme = run_sessions(source_dir, FIRST_LINE, COLUMNS_LINE, IMPUTE_LINE)
    # The block's last expression, the pooled estimate and SE, printed.
    lines = code.rstrip("\n").split("\n")
    last = lines[-1].split("#")[0].strip()
    code = "\n".join(lines[:-1] + [f"print(*({last}))"]) + "\n"
    run = subprocess.run([sys.executable, "-c", code], cwd=source_dir,
                         capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    estimate, se = (float(x) for x in run.stdout.splitlines()[-1].split())
    # The pooled mean of the kind-R outcome of examples/w: within a few
    # hundredths of the mean of its observed values, with an SE that counts
    # the records.
    with open(os.path.join(source_dir, "examples", "w", "L1Rw1.dat"), encoding="ascii") as f:
        tokens = f.read().split()
    width = 2 + 6  # ID, y, z1, d1 ... d5
    def number(t):
        try:
            return float(t)
        except ValueError:
            return None
    observed = [x for x in map(number, tokens[1::width]) if x is not None]
    assert abs(estimate - sum(observed) / len(observed)) < 0.05
    assert 0 < se < 0.05, se
