"""Faults of the input, found before the fit starts: a ValueError naming
the frame, the column and the first bad row."""

import os
import signal

import numpy as np
import pandas as pd
import pytest

import mlfs


@pytest.fixture
def frames():
    rng = np.random.default_rng(3)
    J, n = 40, 200
    level2 = pd.DataFrame({"id": np.arange(1, J + 1), "y": rng.normal(size=J),
                           "w1": rng.normal(size=J)})
    kind_r = pd.DataFrame({"id": np.repeat(level2["id"], n // J).to_numpy(),
                           "y": rng.normal(size=n), "z1": rng.normal(size=n),
                           "d1": rng.normal(size=n)})
    return level2, kind_r


def set_at(frame, col, row, value):
    frame[col] = frame[col].astype(object if isinstance(value, str) else float)
    frame.loc[row, col] = value


CASES = [
    ("non-numeric covariate", lambda u, r: r.__setitem__("d1", ["a"] * len(r)), {},
     r"kind_r: covariate column 'd1' is not numeric \(dtype object\)"),
    ("NaN ID", lambda u, r: set_at(u, "id", 3, np.nan), {},
     r"level2: ID column 'id' is nan in row 3; IDs are whole numbers"),
    ("fractional ID", lambda u, r: set_at(r, "id", 5, 1.5), {},
     r"kind_r: ID column 'id' is 1.5 in row 5"),
    ("NaN covariate", lambda u, r: set_at(r, "z1", 7, np.nan), {},
     r"kind_r: covariate column 'z1' is nan in row 7; covariates must be finite"),
    ("infinite outcome", lambda u, r: set_at(u, "y", 2, np.inf), {},
     r"level2: outcome column 'y' is inf in row 2; a missing outcome is NaN"),
    ("duplicate ID", lambda u, r: set_at(u, "id", 3, 2), {},
     r"level2: ID column 'id' has 2 twice, in rows 1 and 3"),
    ("orphan record", lambda u, r: set_at(r, "id", 9, 77), {},
     r"kind_r: ID 77 in row 9 \(column 'id'\) has no unit in level2"),
    ("all-missing outcome", lambda u, r: r.__setitem__("y", np.nan), {},
     r"kind_r: outcome column 'y' is missing \(NaN\) in every row"),
    ("constant covariate", lambda u, r: r.__setitem__("d1", 2.0), {},
     r"kind_r: covariate column 'd1' is constant \(2.0\)"),
    ("collinear covariate", lambda u, r: r.__setitem__("d1", 2 * r["z1"] + 1), {},
     r"kind_r: covariate column 'd1' is a linear combination of 'z1' and the intercept"),
    ("absent column", lambda u, r: None, {"z_r": ["z9"]},
     r"kind_r: no column 'z9' \(z_r\); its columns are 'id', 'y', 'z1', 'd1'"),
    ("column in two roles", lambda u, r: None, {"d_r": ["z1", "d1"]},
     r"kind_r: column 'z1' is both in z_r and in d_r"),
    ("design groups", lambda u, r: None, {"design": {"R": ["1 w1", "1", "1"]}},
     r"design\['R'\] has 3 groups of terms; give one per coefficient \(2"),
    ("design term", lambda u, r: None, {"design": {"R": ["1 w2", "1"]}},
     r"design\['R'\], group 1: 'w2' is not a term"),
    ("start length", lambda u, r: None, {"start": [1.0] * 5},
     r"start has 5 numbers; the model needs 17: v2 \(3 x 3\), alpha \(7\), sgRR \(1 x 1\), in this order"),
]


@pytest.mark.parametrize("change, options, message", [c[1:] for c in CASES],
                         ids=[c[0] for c in CASES])
def test_bad_input_is_named(frames, change, options, message):
    level2, kind_r = frames
    change(level2, kind_r)
    with pytest.raises(ValueError, match=message):
        mlfs.fit(level2, kind_r, progress=False, **{"z_r": ["z1"], **options})


def test_start_that_is_no_covariance(frames):
    level2, kind_r = frames
    start = {"v2": -np.eye(3), "alpha": np.zeros(7), "sgRR": [[1.0]]}
    with pytest.raises(ValueError, match=r"start\['v2'\] is not positive definite"):
        mlfs.fit(level2, kind_r, z_r=["z1"], start=start, progress=False)


@pytest.mark.parametrize("threads", [1, 3])
def test_interrupt_stops_the_fit(frames, threads):
    """SIGINT during the fit is KeyboardInterrupt once the pass ends; the
    next fit runs as before."""
    level2, kind_r = frames
    passes = []

    def interrupt(pass_, loglik, rise):
        passes.append(pass_)
        if pass_ == 2:
            os.kill(os.getpid(), signal.SIGINT)

    with pytest.raises(KeyboardInterrupt):
        mlfs.fit(level2, kind_r, z_r=["z1"], threads=threads, loop="none",
                 progress=interrupt)
    assert passes == [1, 2]
    again = mlfs.fit(level2, kind_r, z_r=["z1"], threads=threads, progress=False)
    assert again.passes > 2


def school_frames(J, z=("z1",), per=5, seed=5):
    """J schools of `per` pupils, with the random-slope columns z."""
    rng = np.random.default_rng(seed)
    level2 = pd.DataFrame({"school": np.arange(1, J + 1), "y": rng.normal(size=J),
                           "w1": rng.normal(size=J)})
    pupils = {"school": np.repeat(level2["school"], per).to_numpy(), "y": rng.normal(size=J * per)}
    for v in z:
        pupils[v] = rng.normal(size=J * per)
    pupils["d1"] = rng.normal(size=J * per)
    return level2, pd.DataFrame(pupils)


TOO_FEW = (r"Too few units of school: this model has {} parameters, and its scoring passes need "
           r"data in at least as many units \(their information matrix sums one outer product of "
           r"scores per unit\); {} data\. Give more units, or fewer random coefficients\.$")

# Models the data cannot identify, refused before the first pass in the
# frames' names, where the first pass ended in the dump of S2 ("Row i = 8
# causes singularity ... Matrix, S2 in estimate_S2I(), Not Positive
# Definite!!!").
START_CASES = [
    ("slope of a school-level variable", 40, ["vrtop"], {"w": ["w1"]},
     lambda u, r: r.__setitem__("vrtop", 0.1 * r["school"]),
     r"^vrtop is constant within every school; its random slope cannot be told apart from the "
     r"intercept\. Drop it from the random part \(it may stay a fixed term\)\.$"),
    ("one school", 1, ["z1"], {"w": []}, None, TOO_FEW.format(11, "1 unit has")),
    ("three schools", 3, ["z1"], {"w": ["w1"]}, None, TOO_FEW.format(14, "3 units have")),
    ("a 4 x 4 random part on 10 schools", 10, ["z1", "z2", "z3"], {"w": ["w1"]}, None,
     TOO_FEW.format(27, "10 units have")),
]


@pytest.mark.parametrize("J, z, options, change, message", [c[1:] for c in START_CASES],
                         ids=[c[0] for c in START_CASES])
def test_unidentified_model_is_named(J, z, options, change, message):
    level2, pupils = school_frames(J, z)
    if change is not None:
        change(level2, pupils)
    with pytest.raises(ValueError, match=message):
        mlfs.fit(level2, pupils, id="school", z_r=z, progress=False, **options)
