"""A shape of the general model from arrays in memory: no level-2 outcome,
one kind of record with two outcomes, missing values. The program `mlfs
--profile` on the same numbers, written to files, is the oracle."""

import os
import subprocess

import numpy as np
import pandas as pd
import pytest

import mlfs
from conftest import PROGRAMS

DESCRIPTION = """name = mem
nW2 = 1
nZR = 1
nDR = 1
nZC = 0
nDC = 0
nY2 = 0
nYR = 2
nYC = 0
xbetaR = 1 w1 | 1 | 1 w1 | 1
"""


@pytest.fixture(scope="module")
def frames():
    rng = np.random.default_rng(11)
    J, n = 150, 1200
    units = {"school": np.arange(1, J + 1) * 7, "size": rng.normal(size=J)}
    unit = rng.integers(0, J, n)
    b = rng.normal(size=(J, 4)) @ np.diag([1.0, 0.5, 0.8, 0.3])
    ses, girl = rng.normal(size=n), rng.integers(0, 2, n).astype(float)
    e = rng.normal(size=(n, 2)) @ np.array([[1.0, 0.4], [0.0, 0.8]])
    read = 1 + 0.5 * units["size"][unit] + b[unit, 0] + (0.3 + b[unit, 1]) * ses + 0.2 * girl + e[:, 0]
    math = -1 + b[unit, 2] + (0.1 + b[unit, 3]) * ses - 0.3 * girl + e[:, 1]
    read[rng.random(n) < 0.1] = np.nan
    math[rng.random(n) < 0.1] = np.nan
    pupils = {"school": units["school"][unit], "read": read, "math": math, "ses": ses, "girl": girl}
    return units, pupils


def test_no_level2_outcome_one_kind_is_the_programs(frames, tmp_path):
    units, pupils = frames
    start = {"v2": np.eye(4), "alpha": np.zeros(8), "sgRR": np.eye(2)}
    res = mlfs.fit(units, pupils, id="school", y2=None, y_r=["read", "math"], z_r=["ses"],
                   d_r=["girl"], w=["size"], design={"R": ["1 size", "1"]}, start=start,
                   progress=False)
    # The same numbers as files: "%.17g" keeps every double.
    with open(tmp_path / "memL2.dat", "w") as f:
        for i, w in zip(units["school"], units["size"]):
            f.write(f"{i} {w:.17g}\n")
    def token(x):
        return "." if np.isnan(x) else f"{x:.17g}"

    with open(tmp_path / "memL1R.dat", "w") as f:
        for i, r, m, s, g in zip(*(pupils[c] for c in ("school", "read", "math", "ses", "girl"))):
            f.write(f"{i} {token(r)} {token(m)} {s:.17g} {g:.17g}\n")
    (tmp_path / "mem.profile").write_text(DESCRIPTION)
    (tmp_path / "mem.init").write_text(" ".join(str(x) for x in
                                                [*np.eye(4).ravel(), *[0] * 8, 1, 0, 0, 1]))
    env = {k: v for k, v in os.environ.items() if not k.startswith("MLFS_")}
    env["MLFS_ACCEL"] = "newton"  # the loop of the fit's default
    subprocess.run([os.path.join(PROGRAMS, "mlfs"), "--profile", "mem.profile"], cwd=tmp_path,
                   env=env, check=True, stdout=subprocess.DEVNULL)
    alp = (tmp_path / "mem.alp").read_text().splitlines()
    assert ["%15.10f " % p for p in res.params.iloc[:8]] == alp

    assert res.sizes["nY2"] == 0 and res.sizes["nYC"] == 0 and res.sgCC is None
    assert list(res.params.index[:8]) == [
        "R[read] fixed girl", "R[math] fixed girl", "R[read] intercept ~ 1",
        "R[read] intercept ~ size", "R[read] slope ses ~ 1", "R[math] intercept ~ 1",
        "R[math] intercept ~ size", "R[math] slope ses ~ 1"]
    assert list(res.params.index[-3:]) == ["var(R[read] level-1 error)",
                                           "cov(R[read], R[math] level-1 errors)",
                                           "var(R[math] level-1 error)"]
    assert list(res.random_effects.index) == list(units["school"])
    # One kind of record: its residuals an array in input order, a column
    # per outcome.
    r = res.resid
    assert r.shape == (len(pupils["read"]), 2)
    assert np.array_equal(np.isnan(r[:, 1]), np.isnan(pupils["math"]))


def test_start_values_from_the_outcomes_fit(frames):
    units, pupils = frames
    res = mlfs.fit(pd.DataFrame(units), pd.DataFrame(pupils), id="school", y2=None,
                   y_r="read", z_r="ses", d_r=["girl"], w="size", design={"R": "1 size"},
                   progress=False)
    assert res.converged
    # The simulated values, within a few standard errors.
    truth = {"R fixed girl": 0.2, "R intercept ~ size": 0.5, "R slope ses ~ 1": 0.3}
    for name, value in truth.items():
        assert abs(res.params[name] - value) < 4 * res.bse[name], name


def test_units_from_the_ids_and_only_the_named_columns_read(frames):
    """Without level2 the units are the records' distinct IDs (in increasing
    order), with no level-2 outcome: the fit of a level2 frame of those IDs.
    A column no role names, text here, is not read."""
    units, pupils = frames
    pupils = pd.DataFrame(pupils)
    pupils["name"] = "school " + pupils["school"].astype(str)
    model = dict(id="school", y_r="read", z_r="ses", d_r=["girl"], progress=False)
    alone = mlfs.fit(kind_r=pupils, **model)
    ids = pd.DataFrame({"school": np.unique(pupils["school"])})
    given = mlfs.fit(ids, pupils, y2=None, **model)
    assert alone.sizes["nY2"] == 0 and alone.llf == given.llf
    assert np.array_equal(alone.params.to_numpy(), given.params.to_numpy())
    assert list(alone.random_effects.index) == sorted(set(pupils["school"]))
