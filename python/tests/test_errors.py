"""Faults of the input, found before the fit starts: a ValueError naming
the frame, the column and the first bad row."""

import os
import signal
import threading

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


@pytest.fixture
def sigint_raises():
    """Python's own SIGINT handler, whatever the tests inherited: a run started
    in the background of a shell without job control ignores SIGINT, and then
    no fit is (or should be) interrupted."""
    before = signal.signal(signal.SIGINT, signal.default_int_handler)
    yield
    signal.signal(signal.SIGINT, before)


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
    ("design groups", lambda u, r: None, {"design": {"R": ["1 w1", "1", "1"], "L2": "1"}},
     r"design\['R'\] has 3 groups of terms; give one per coefficient \(2"),
    ("design term", lambda u, r: None, {"design": {"R": ["1 w2", "1"], "L2": "1"}},
     r"design\['R'\], group 1: 'w2' is not a term"),
    ("design unstated with w", lambda u, r: None, {"design": None},
     r"^design\['R'\] is needed: with level-2 covariates \(w=\['w1'\]\) give kind R's "
     r"coefficients' means their terms, one group per coefficient \(the intercept, then each "
     r"z\), e.g. design=\{'R': \['1 w1', '1'\]\}, or one string for the same terms in every "
     r"mean, design=\{'R': '1 w1'\}$"),
    ("level-2 outcome's design unstated", lambda u, r: None, {"design": {"R": "1 w1"}},
     r"^design\['L2'\] is needed: with level-2 covariates \(w=\['w1'\]\) give the level-2 "
     r"outcomes' means their terms, one group per outcome, e.g. design=\{'L2': '1 w1'\}$"),
    ("start length", lambda u, r: None, {"start": [1.0] * 5},
     r"start has 5 numbers; the model needs 17: v2 \(3 x 3\), alpha \(7\), sgRR \(1 x 1\), in this order"),
]


# Every column in its role: the level-2 covariate w1 in every mean.
ROLES = {"z_r": ["z1"], "d_r": ["d1"], "w": ["w1"], "design": {"R": "1 w1", "L2": "1 w1"}}


@pytest.mark.parametrize("change, options, message", [c[1:] for c in CASES],
                         ids=[c[0] for c in CASES])
def test_bad_input_is_named(frames, change, options, message):
    level2, kind_r = frames
    change(level2, kind_r)
    with pytest.raises(ValueError, match=message):
        mlfs.fit(level2, kind_r, progress=False, **{**ROLES, **options})


def test_start_that_is_no_covariance(frames):
    level2, kind_r = frames
    start = {"v2": -np.eye(3), "alpha": np.zeros(7), "sgRR": [[1.0]]}
    with pytest.raises(ValueError, match=r"start\['v2'\] is not positive definite"):
        mlfs.fit(level2, kind_r, start=start, progress=False, **ROLES)


@pytest.mark.parametrize("threads", [1, 3])
def test_interrupt_stops_the_fit(frames, threads, sigint_raises):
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


def test_interrupt_stops_a_fit_in_another_thread(frames, sigint_raises):
    """SIGINT stops a fit that runs in a worker thread, where Python's signal
    handlers never run: KeyboardInterrupt in that thread once the pass ends,
    as in the main thread (where Python raises its own). A fit started after
    it runs to the end."""
    level2, kind_r = frames
    in_pass, go_on = threading.Event(), threading.Event()
    passes, outcome = [], {}

    def report(pass_, loglik, rise):
        passes.append(pass_)
        if pass_ == 2:
            in_pass.set()
            go_on.wait(30)

    def work():
        try:
            outcome["fit"] = mlfs.fit(level2, kind_r, z_r=["z1"], loop="none", progress=report)
        except BaseException as e:  # noqa: B902 (the test asks which)
            outcome["raised"] = e

    worker = threading.Thread(target=work)
    worker.start()
    assert in_pass.wait(30)
    with pytest.raises(KeyboardInterrupt):
        signal.raise_signal(signal.SIGINT)
    go_on.set()
    worker.join(30)
    assert not worker.is_alive()
    assert isinstance(outcome.get("raised"), KeyboardInterrupt), outcome
    assert passes == [1, 2]

    after = {}
    worker = threading.Thread(target=lambda: after.setdefault(
        "fit", mlfs.fit(level2, kind_r, z_r=["z1"], progress=False)))
    worker.start()
    worker.join(60)
    assert after["fit"].passes > 2


def test_advice_fits_what_the_column_holds(frames):
    """A column that is not numeric gets advice for what it holds: numbers as
    text convert with pd.to_numeric, text and categories are coded (and the
    coding advised works); IDs are coded alike in every frame."""
    level2, kind_r = frames
    sexes = np.where(np.arange(len(kind_r)) % 3 == 0, "M", "F")
    cases = [
        ("kind_r", "d1", sexes.astype(object),
         "kind_r: covariate column 'd1' is not numeric (dtype object); it holds text such as "
         "'M' (row 0), not numbers: code it as numbers, e.g. kind_r['d1'].map({'M': 0, 'F': 1}), "
         "or as indicator columns, pd.get_dummies(kind_r['d1'], drop_first=True, dtype=float)"),
        ("kind_r", "d1", kind_r["d1"].astype(str).astype(object),
         "kind_r: covariate column 'd1' is not numeric (dtype object); it holds numbers as "
         "text: convert it, e.g. pd.to_numeric(kind_r['d1'])"),
        ("kind_r", "d1", pd.Categorical(np.array(["a", "b", "c"])[np.arange(len(kind_r)) % 3]),
         "kind_r: covariate column 'd1' is not numeric (dtype category); it is categorical: "
         "code it as numbers, e.g. kind_r['d1'].cat.codes, or as indicator columns, "
         "pd.get_dummies(kind_r['d1'], drop_first=True, dtype=float)"),
        ("kind_r", "d1", pd.Timestamp("2020-01-01") + pd.to_timedelta(np.arange(len(kind_r)), "D"),
         "kind_r: covariate column 'd1' is not numeric (dtype datetime64[ns]); code it as "
         "numbers, e.g. the days since the first, (kind_r['d1'] - kind_r['d1'].min()).dt.days"),
        ("level2", "id", ("s" + level2["id"].astype(str)).astype(object),
         "level2: ID column 'id' is not numeric (dtype object); it holds text such as 's1' "
         "(row 0), not numbers: code the IDs as whole numbers, the same in every frame, e.g. "
         "codes = {k: i + 1 for i, k in enumerate(level2['id'].unique())} and "
         "level2['id'].map(codes)"),
    ]
    for what, col, values, message in cases:
        frames_now = {"level2": level2.copy(), "kind_r": kind_r.copy()}
        frames_now[what][col] = values
        with pytest.raises(ValueError) as e:
            mlfs.fit(frames_now["level2"], frames_now["kind_r"], progress=False, **ROLES)
        assert str(e.value) == message
    # The advice for the two-level text column runs and gives a column that fits.
    coded = kind_r.copy()
    coded["d1"] = pd.Series(sexes, index=kind_r.index).map({"M": 0, "F": 1})
    assert mlfs.fit(level2, coded, progress=False, **ROLES).passes > 0


@pytest.mark.parametrize("column, message", [
    (5.0, r"^level2: column 'y' is a scalar, not a 1-D array; give one value per row$"),
    (np.zeros((40, 2)), r"^level2: column 'y' is an array of 2 dimensions, not a 1-D array"),
])
def test_a_column_that_is_not_one_dimensional_is_a_value_error(frames, column, message):
    """A dict column that is a scalar (once a TypeError from len()) or a
    matrix is a ValueError naming the frame and the column."""
    level2, kind_r = frames
    units = {"id": level2["id"].to_numpy(), "y": column, "w1": level2["w1"].to_numpy()}
    with pytest.raises(ValueError, match=message):
        mlfs.fit(units, kind_r, z_r=["z1"], progress=False)


def test_a_column_argument_that_is_no_name_is_a_value_error(frames):
    level2, kind_r = frames
    with pytest.raises(ValueError, match=r"^kind_r: z_r must be a column name or a list of "
                                         r"column names, not 3$"):
        mlfs.fit(level2, kind_r, z_r=3, progress=False)


def test_no_positive_variance_no_standard_error(frames):
    """A parameter whose variance is 0 or negative has SE, z, p and interval
    NaN in every table, never 0 or an error."""
    level2, kind_r = frames
    res = mlfs.fit(level2, kind_r, z_r=["z1"], se="opg", progress=False)
    for kind in ("opg", None):
        V = res.cov_params(kind)
        V.iloc[0, 0], V.iloc[1, 1] = 0.0, -1e-12
        se = res.std_errors(kind)
        assert np.isnan(se.iloc[:2]).all() and (se.iloc[2:] > 0).all()
        table = res.to_frame(kind)
        assert table.iloc[:2, 1:].isna().all().all()
        assert table.iloc[2:, 1:].notna().all().all()
    assert np.isnan(res.bse.iloc[:2]).all() and np.isnan(res.pvalues.iloc[:2]).all()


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
    if options["w"]:
        options["design"] = {"R": "1 w1", "L2": "1 w1"}
    with pytest.raises(ValueError, match=message):
        mlfs.fit(level2, pupils, id="school", z_r=z, d_r=["d1"], progress=False, **options)
