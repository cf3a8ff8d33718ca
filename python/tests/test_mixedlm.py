"""mlfs.mixedlm against statsmodels' MixedLM.from_formula(...).fit(reml=False)
(and fit(reml=True)) on the same small simulated frames: the log-likelihood to 1e-6 relative,
the fixed effects by name to 1e-4, and the rest of the results under
statsmodels' names. statsmodels runs its default optimisers (BFGS, then
L-BFGS; L-BFGS alone stops on a singular matrix from the random intercept's
frame), which on these well-conditioned frames reach the maximum's first
five or six digits; the library's loop goes to the maximum."""

import re

import numpy as np
import pandas as pd
import patsy
import pytest
import statsmodels.formula.api as smf

import mlfs


def sleep_frame(seed=1, subjects=18, days=10):
    """Reaction times over days, a random intercept and slope per subject."""
    rng = np.random.default_rng(seed)
    g = np.repeat(np.arange(subjects), days)
    d = np.tile(np.arange(days), subjects).astype(float)
    b = rng.normal(size=(subjects, 2)) * [25.0, 6.0]
    y = 250 + b[g, 0] + (10 + b[g, 1]) * d + rng.normal(0, 25, len(g))
    return pd.DataFrame({"Reaction": y, "Days": d, "Subject": [f"S{i:03d}" for i in g]})


def school_frame(seed=2, J=40, n=12):
    """Pupils in schools: sex (three levels) and x per pupil, size (number)
    and vr (three levels) per school, repeated in its pupils' rows; a random
    intercept and slope of x, and a cross-level interaction x:size."""
    rng = np.random.default_rng(seed)
    g = np.repeat(np.arange(J), n)
    size = rng.normal(size=J)
    vr = np.array(["low", "mid", "top"])[rng.integers(0, 3, J)]
    x = rng.normal(size=J * n)
    sex = np.array(["F", "M", "X"])[rng.integers(0, 3, J * n)]
    b = rng.normal(size=(J, 2)) * [0.8, 0.4]
    y = (1 + 0.5 * size[g] + (vr[g] == "top") * 0.7 + b[g, 0] + (0.3 + 0.2 * size[g] + b[g, 1]) * x
         + 0.4 * (sex == "M") - 0.2 * (sex == "X") + rng.normal(size=J * n))
    return pd.DataFrame({"y": y, "x": x, "sex": sex, "size": size[g], "size2": np.exp(size[g]),
                         "vr": vr[g], "school": g + 101})


SESSIONS = [
    # name, frame, formula, re_formula, groups (None: the array of school)
    ("sleepstudy, random slope", sleep_frame, "Reaction ~ Days", "~Days", "Subject",
     {"Intercept": "intercept", "Days": "slope"}),
    ("factor, unit-level column, cross-level interaction", school_frame, "y ~ C(sex) + x * size",
     "~x", "school",
     {"Intercept": "intercept", "C(sex)[T.M]": "fixed", "C(sex)[T.X]": "fixed", "x": "slope",
      "size": "unit", "x:size": "fixed"}),
    # The random slope of a column the fixed part lacks has a mean of 0
    # (regression: NotImplementedError).
    ("random slope of mean 0", school_frame, "y ~ 1", "~x", "school",
     {"Intercept": "intercept"}),
    ("unit-level factor, I(), np.log, groups an array", school_frame,
     "y ~ C(vr) + I(x ** 2) + np.log(size2)", None, None,
     {"Intercept": "intercept", "C(vr)[T.mid]": "unit", "C(vr)[T.top]": "unit",
      "I(x ** 2)": "fixed", "np.log(size2)": "unit"}),
]


@pytest.fixture(scope="module", params=SESSIONS, ids=[s[0] for s in SESSIONS])
def session(request):
    _, frame, formula, re_formula, groups, roles = request.param
    data = frame()
    g = groups if groups is not None else data["school"].to_numpy()
    peer = smf.mixedlm(formula, data, groups=g, re_formula=re_formula).fit(reml=False)
    ours = mlfs.mixedlm(formula, data, groups=g, re_formula=re_formula).fit(reml=False)
    return data, peer, ours, roles


def test_the_fit_is_statsmodels(session):
    data, peer, ours, roles = session
    assert ours.model.roles == roles
    assert abs(ours.llf - peer.llf) <= 1e-6 * abs(peer.llf)
    assert list(ours.fe_params.index) == list(peer.fe_params.index)
    assert np.allclose(ours.fe_params, peer.fe_params, rtol=1e-4, atol=1e-6)
    # The parameters in statsmodels' order, names and scale (cov_re / scale).
    assert list(ours.params.index) == list(peer.params.index)
    assert list(ours.cov_re.index) == list(peer.cov_re.index)
    assert np.allclose(ours.cov_re, peer.cov_re, rtol=2e-3, atol=1e-5)
    assert ours.scale == pytest.approx(peer.scale, rel=1e-4)
    assert np.allclose(ours.params, peer.params, rtol=2e-3, atol=1e-5)
    for name in ("bse", "bse_fe", "bse_re"):
        assert list(getattr(ours, name).index) == list(getattr(peer, name).index), name
        assert np.allclose(getattr(ours, name), getattr(peer, name), rtol=2e-3), name
    assert np.allclose(ours.conf_int(), peer.conf_int(), rtol=2e-3, atol=1e-4)
    assert (ours.nobs, ours.ngroups, ours.aic, ours.bic) == pytest.approx(
        (peer.nobs, peer.model.n_groups, peer.aic, peer.bic), rel=1e-6)
    assert ours.converged and ours.method == "ML"
    # Random effects by group, fitted values and residuals in input order.
    assert list(ours.random_effects) == list(peer.random_effects)
    first = list(peer.random_effects)[0]
    pd.testing.assert_series_equal(ours.random_effects[first], peer.random_effects[first],
                                   rtol=2e-3, atol=1e-3 * np.sqrt(peer.scale))
    sd = np.sqrt(peer.scale)
    for name in ("fittedvalues", "resid"):
        mine, theirs = getattr(ours, name), getattr(peer, name)
        assert mine.index.equals(data.index)
        assert np.max(np.abs(mine.to_numpy() - theirs.to_numpy())) < 1e-3 * sd, name


def test_bse_fe_is_the_whole_informations_as_statsmodels():
    """statsmodels' cov_params inverts its whole Hessian (the fixed effects
    and the covariances together), as the library's observed information
    does: bse_fe agrees to 1e-4 where the fixed effects' own block
    (Fit.fixed_covariance, lme4's vcov) is 0.35% smaller on this frame."""
    _, frame, formula, re_formula, groups, _ = SESSIONS[1]
    data = frame()
    peer = smf.mixedlm(formula, data, groups=groups, re_formula=re_formula).fit(reml=False)
    ours = mlfs.mixedlm(formula, data, groups=groups, re_formula=re_formula).fit(reml=False)
    assert np.allclose(ours.bse_fe, peer.bse_fe, rtol=1e-4, atol=0)
    alpha = list(ours.mlfs.params.iloc[:ours.mlfs.sizes["nalpha"]])
    at = [alpha.index(v) for v in ours.fe_params]
    fixed = np.sqrt(np.diag(ours.mlfs._fit.fixed_covariance()))[at]
    assert np.all(fixed <= ours.bse_fe.to_numpy())
    assert np.max(1 - fixed / peer.bse_fe.to_numpy()) > 3e-3


def test_fit_is_silent_as_statsmodels(capfd):
    data = sleep_frame()
    mlfs.mixedlm("Reaction ~ Days", data, groups="Subject", re_formula="~Days").fit(reml=False)
    assert capfd.readouterr() == ("", "")


def test_predict_is_the_fixed_part(session):
    """predict(exog): the fixed-effects mean, fe_params times the design of
    the rows (new rows through the formula, or the design's own columns)."""
    data, peer, ours, _ = session
    new = data.sample(7, random_state=3)
    X = patsy.dmatrix(ours.model.design_info, new, return_type="dataframe")
    expected = X.to_numpy() @ ours.fe_params.to_numpy()
    got = ours.predict(new)
    assert isinstance(got, pd.Series) and got.index.equals(new.index)
    assert np.allclose(got, expected, rtol=1e-12, atol=1e-10)
    assert np.allclose(ours.predict(X.to_numpy()), expected, rtol=1e-12, atol=1e-10)
    assert np.allclose(ours.predict(new), peer.predict(new), rtol=1e-4)
    assert np.allclose(ours.predict(), ours.model.exog @ ours.fe_params.to_numpy(),
                       rtol=1e-12, atol=1e-10)


def test_summary_is_laid_out_as_statsmodels(session):
    _, peer, ours, _ = session
    text = str(ours.summary())
    lines = text.splitlines()
    assert lines[0].strip() == "Mixed Linear Model Regression Results"
    for field in ("Model:", "No. Observations:", "No. Groups:", "Method:", "Scale:",
                  "Log-Likelihood:", "Converged:"):
        assert field in text, field
    assert "Method:" in text and " ML " in text.split("Method:")[1].split("\n")[0] + " "
    header = [line for line in lines if "Coef." in line][0].split()
    assert header == ["Coef.", "Std.Err.", "z", "P>|z|", "[0.025", "0.975]"]
    # A row per parameter, named as statsmodels' summary names it.
    theirs = [line.split()[0] for line in str(peer.summary()).splitlines()
              if line.split() and line.split()[0] in ("Intercept",) + tuple(peer.params.index)]
    ours_rows = [line.split()[0] for line in lines
                 if line.split() and line.split()[0] in tuple(ours.params.index)]
    assert ours_rows == theirs


@pytest.mark.parametrize("frame, formula, re_formula, groups",
                         [s[1:5] for s in SESSIONS[:2]], ids=[s[0] for s in SESSIONS[:2]])
def test_reml_is_statsmodels_reml(frame, formula, re_formula, groups):
    """fit(reml=True) against statsmodels' fit(reml=True): llf, the REML
    log-likelihood, to 1e-6 relative, fe_params to 1e-4, cov_re to 1e-3;
    aic and bic nan, as statsmodels' of a REML fit. The column interface's
    reml=True is the same fit."""
    data = frame()
    peer = smf.mixedlm(formula, data, groups=groups, re_formula=re_formula).fit(reml=True)
    ours = mlfs.mixedlm(formula, data, groups=groups, re_formula=re_formula).fit(reml=True)
    assert ours.reml and ours.method == "REML"
    assert abs(ours.llf - peer.llf) <= 1e-6 * abs(peer.llf)
    assert np.allclose(ours.fe_params, peer.fe_params, rtol=1e-4, atol=1e-6)
    assert np.allclose(ours.cov_re, peer.cov_re, rtol=1e-3, atol=1e-5)
    assert ours.scale == pytest.approx(peer.scale, rel=1e-4)
    assert np.isnan(ours.aic) and np.isnan(ours.bic)
    assert re.search(r"Method:\s+REML\s", str(ours.summary()))
    ml = mlfs.mixedlm(formula, data, groups=groups, re_formula=re_formula).fit()
    assert not ml.reml and ml.llf != ours.llf
    if formula == "Reaction ~ Days":
        records = data.assign(Subject=pd.factorize(data["Subject"])[0] + 1)
        cols = mlfs.fit(None, records, id="Subject", y_r="Reaction", z_r=["Days"], reml=True,
                        progress=False)
        assert cols.reml and cols.llf == pytest.approx(ours.llf, rel=1e-12)
        assert cols.summary().startswith("mlfs: two-level normal model, REML")


def test_reml_refuses_units_too_large_for_newton_steps():
    """REML needs the Newton finish, whose dense covariance of a unit of 1600
    records is too large: an error before any pass, where ML fits."""
    rng = np.random.default_rng(3)
    g = np.concatenate([np.zeros(1600, int), np.repeat(np.arange(1, 21), 5)])
    data = pd.DataFrame({"y": rng.normal(size=len(g)) + rng.normal(size=21)[g], "g": g})
    with pytest.raises(ValueError, match=r"^REML needs the Newton finish, but the units' dense "
                       r"covariances are too large for Newton steps \(level-2 unit 1 has 1600 "
                       r"observed values\): fit by ML instead!$"):
        mlfs.mixedlm("y ~ 1", data, groups="g").fit(reml=True)


def test_missing_outcomes_are_fitted_where_statsmodels_drops_the_rows():
    """An outcome that is NaN is a missing outcome: with one outcome its
    record adds nothing to the likelihood, which is then statsmodels' on the
    rows left (missing="drop"). Its fitted value is its group's mean; its
    residual is NaN."""
    data = school_frame()
    data.loc[data.index[::7], "y"] = np.nan
    # statsmodels' optimiser arguments are taken, and change nothing.
    ours = mlfs.mixedlm("y ~ x + size", data, groups="school", re_formula="~x").fit(
        reml=False, method="lbfgs", maxiter=50)
    peer = smf.mixedlm("y ~ x + size", data, groups="school", re_formula="~x",
                       missing="drop").fit(reml=False)
    assert abs(ours.llf - peer.llf) <= 1e-6 * abs(peer.llf)
    assert np.allclose(ours.fe_params, peer.fe_params, rtol=1e-4)
    gone = data["y"].isna().to_numpy()
    assert np.isnan(ours.resid[gone]).all() and np.isfinite(ours.resid[~gone]).all()
    assert np.isfinite(ours.fittedvalues).all()
    assert ours.nobs == len(data)


def test_missing_drop_fits_the_rows_left():
    """missing="drop" drops the rows with a missing covariate or group, as
    statsmodels does: the fit of the frame without them."""
    data = school_frame()
    data.loc[data.index[3::11], "x"] = np.nan
    data["school"] = data["school"].astype(float)
    data.loc[data.index[5], "school"] = np.nan
    dropped = mlfs.mixedlm("y ~ x + size", data, groups="school", missing="drop").fit()
    left = mlfs.mixedlm("y ~ x + size", data.dropna(subset=["x", "school"]),
                        groups="school").fit()
    assert dropped.llf == left.llf and dropped.nobs == len(data) - 45
    assert dropped.fittedvalues.index.equals(data.dropna(subset=["x", "school"]).index)


def test_several_outcomes_are_the_column_interfaces():
    """"y1 + y2 ~ ..." is two outcomes with the same right side: the fit of
    mlfs.fit with those columns in their roles, each name prefixed by its
    outcome."""
    data = school_frame()
    data["y2"] = 0.5 * data["y"] + data["x"] + np.random.default_rng(4).normal(size=len(data))
    data.loc[data.index[::5], "y2"] = np.nan
    ours = mlfs.mixedlm("y + y2 ~ x + size", data, groups="school").fit()
    level2 = data.groupby("school", as_index=False).first()[["school", "size"]]
    cols = mlfs.fit(level2, data, id="school", y2=None, y_r=["y", "y2"], w=["size"],
                    d_r=["x"], design={"R": "1 size"}, progress=False)
    assert ours.llf == cols.llf
    assert ours.fe_params["y2: x"] == cols.params["R[y2] fixed x"]
    assert ours.fe_params["y: size"] == cols.params["R[y] intercept ~ size"]
    assert list(ours.cov_re.index) == ["y: school", "y2: school"]
    assert ours.scale.loc["y", "y2"] == cols.sgRR.loc["y", "y2"]
    assert ours.fittedvalues.shape == (len(data), 2)


def test_the_column_interface_takes_a_mean_of_0():
    """design "0": the coefficient's mean is 0, the formula's random slope
    of a column the fixed part lacks."""
    data = sleep_frame()
    data["id"] = data["Subject"].str[1:].astype(int) + 1
    cols = mlfs.fit(kind_r=data.assign(y=data["Reaction"]), id="id", z_r=["Days"],
                    design={"R": ["1", "0"]}, progress=False)
    formula = mlfs.mixedlm("Reaction ~ 1", data, groups="id", re_formula="~Days").fit()
    assert cols.llf == formula.llf
    assert list(cols.params.index[:1]) == ["R intercept ~ 1"]
    assert cols.params.iloc[0] == formula.fe_params["Intercept"]
    with pytest.raises(ValueError, match=r"^design\['R'\], group 2: 0 \(a mean of 0\) is given "
                                         r"with other terms: give 0 alone$"):
        mlfs.fit(kind_r=data.assign(y=data["Reaction"]), id="id", z_r=["Days"],
                 design={"R": ["1", "0 1"]}, progress=False)


ERRORS = [
    ("REML with loop='squarem'", dict(), dict(reml=True, loop="squarem"), ValueError,
     r"^reml=True needs loop='newton': the REML criterion is maximised by the Newton finish; "
     r"leave loop out or give loop='newton', not 'squarem'$"),
    ("variance components", dict(vc_formula={"c": "0 + C(sex)"}), None, NotImplementedError,
     r"^vc_formula \(variance components\) is not implemented"),
    ("missing covariate", dict(change=("x", 5, np.nan)), None, ValueError,
     r"^data: covariate column 'x' is missing in row 5; covariates must be known in every "
     r"row: fill it, drop the row, or give missing='drop'$"),
    ("missing group", dict(change=("school", 8, np.nan)), None, ValueError,
     r"^data: the group \(column 'school'\) is missing in row 8; every record needs its "
     r"group"),
    ("missing outcome, missing='raise'", dict(change=("y", 3, np.nan), missing="raise"), None,
     ValueError, r"^data: outcome column 'y' is missing in row 3; give missing='none' to fit "
     r"with missing outcomes, or missing='drop' to drop the row$"),
    ("no fixed intercept", dict(formula="y ~ 0 + x"), None, NotImplementedError,
     r"^a fixed part without an intercept"),
]


@pytest.mark.parametrize("model, fit, error, message", [e[1:] for e in ERRORS],
                         ids=[e[0] for e in ERRORS])
def test_what_is_not_fitted_says_so(model, fit, error, message):
    data = school_frame()
    model = dict(model)
    if "change" in model:
        col, row, value = model.pop("change")
        data[col] = data[col].astype(float)
        data.loc[row, col] = value
    formula = model.pop("formula", "y ~ x + C(sex)")
    with pytest.raises(error, match=message):
        mlfs.mixedlm(formula, data, groups="school", **model).fit(**(fit or {}))
