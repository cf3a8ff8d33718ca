"""Imputations from a fit of examples/sim: the frames keep every observed
cell and fill every missing one, the draws do not depend on the thread
count or on how many are asked for, fixed imputations take the estimates,
and the completed sets pool by Rubin's rules."""

import copy

import numpy as np
import pandas as pd
import pytest

import mlfs

OUTCOMES = {"level2": ["y"], "R": ["y"], "C": ["y"]}


def fit_sim(e, **options):
    return mlfs.fit(e["level2"], e["kind_r"], e["kind_c"], z_r=["z1"], z_c=["z1"],
                    start=e["start"], progress=False, **options)


@pytest.fixture(scope="module")
def sim(example):
    e = example("sim")
    return e, {t: fit_sim(e, threads=t) for t in (1, 3)}


def inputs(e):
    return {"level2": e["level2"], "R": e["kind_r"], "C": e["kind_c"]}


def test_frames_keep_the_data_and_fill_the_missing_outcomes(sim):
    e, fits = sim
    res, m = fits[3], 4
    imp = res.impute(m=m, seed=11)
    assert isinstance(imp, mlfs.Imputations)
    assert (imp.m, imp.seed, imp.method) == (m, 11, "proper")
    assert list(imp.frames) == ["level2", "R", "C"]
    for k, frame in inputs(e).items():
        f, n, y = imp.frames[k], len(frame), OUTCOMES[k]
        assert list(f.columns) == [".imp", ".id"] + list(frame.columns)
        assert np.array_equal(f[".imp"], np.repeat(np.arange(m + 1), n))
        assert np.array_equal(f[".id"], np.tile(np.arange(1, n + 1), m + 1))
        missing = frame[y].isna().to_numpy()
        assert missing.any() and not missing.all()
        blocks = [f.iloc[i * n:(i + 1) * n].drop(columns=[".imp", ".id"])
                  .set_index(frame.index) for i in range(m + 1)]
        for i, b in enumerate(blocks):
            # Every other column as given, every observed outcome to the bit.
            pd.testing.assert_frame_equal(b.drop(columns=y), frame.drop(columns=y))
            given, out = frame[y].to_numpy(), b[y].to_numpy()
            assert np.array_equal(out[~missing], given[~missing])
            if i == 0:
                assert np.isnan(out[missing]).all()
            else:
                assert np.isfinite(out[missing]).all()
        # Each imputation draws its own values.
        assert not np.array_equal(blocks[1][y].to_numpy()[missing],
                                  blocks[2][y].to_numpy()[missing])
        sets = imp.datasets(k)
        assert len(sets) == m
        for d, b in zip(sets, blocks[1:]):
            pd.testing.assert_frame_equal(d, b)
    assert imp.theta.shape == (m, len(res.params))
    assert list(imp.theta.columns) == list(res.params.index)
    assert list(imp.theta.index) == [1, 2, 3, 4]
    assert "4 proper imputations (seed 11)" in repr(imp)
    with pytest.raises(ValueError, match="^kind must be one of 'level2', 'R', 'C'"):
        imp.datasets("L2")


def test_one_kind_without_a_level2_outcome(example):
    e = example("sim")
    res = mlfs.fit(e["level2"].drop(columns="y"), e["kind_r"], z_r=["z1"], y2=None,
                   progress=False)
    imp = res.impute(m=2, seed=3, method="fixed")
    assert list(imp.frames) == ["level2", "R"]
    assert np.isfinite(imp.frames["R"]["y"][imp.frames["R"][".imp"] > 0]).all()
    pd.testing.assert_frame_equal(imp.datasets("level2")[1], e["level2"].drop(columns="y"))


def frames_equal(a, b, upto):
    for k in a.frames:
        fa, fb = (f[f[".imp"] <= upto].reset_index(drop=True) for f in (a.frames[k], b.frames[k]))
        pd.testing.assert_frame_equal(fa, fb)
    assert np.array_equal(a.theta.to_numpy()[:upto], b.theta.to_numpy()[:upto])


def test_draws_the_same_at_any_thread_count_and_for_any_number_asked_for(sim):
    _, fits = sim
    four = {t: res.impute(m=4, seed=2024) for t, res in fits.items()}
    frames_equal(four[1], four[3], 4)
    # Imputations 1 and 2 of four are those of two.
    frames_equal(fits[1].impute(m=2, seed=2024), four[3], 2)
    # Another seed, other draws.
    other = fits[1].impute(m=1, seed=2025)
    assert not np.array_equal(other.theta.to_numpy()[0], four[1].theta.to_numpy()[0])
    # The largest seed is a seed.
    assert fits[1].impute(m=1, seed=2 ** 64 - 1, method="fixed").seed == 2 ** 64 - 1


def test_fixed_imputations_take_the_estimates(sim):
    _, fits = sim
    res = fits[1]
    fixed = res.impute(m=3, seed=5, method="fixed")
    for i in range(3):
        assert np.array_equal(fixed.theta.to_numpy()[i], res.params.to_numpy())
    proper = res.impute(m=3, seed=5)
    assert not (proper.theta.to_numpy() == res.params.to_numpy()).any()


@pytest.mark.parametrize("arguments, name", [
    (dict(m=0), "m"), (dict(m=10001), "m"), (dict(m=2.0), "m"), (dict(m=True), "m"),
    (dict(seed=-1), "seed"), (dict(seed=2 ** 64), "seed"), (dict(seed=1.5), "seed"),
    (dict(seed="1"), "seed"), (dict(method="Proper"), "method"), (dict(method=None), "method"),
])
def test_bad_arguments_name_themselves(sim, arguments, name):
    _, fits = sim
    with pytest.raises(ValueError, match=f"^{name} must be "):
        fits[1].impute(**arguments)


def test_a_refit_that_does_not_reproduce_the_fit_is_refused(sim):
    _, fits = sim
    res = copy.copy(fits[1])
    res.start = {k: v.copy() for k, v in res.start.items()}
    res.start["sgRR"] = res.start["sgRR"] * 2
    with pytest.raises(RuntimeError, match="not the fit's"):
        res.impute(m=1)


def test_rubins_rules_on_the_level2_outcome(sim):
    e, fits = sim
    res, m = fits[1], 20
    imp = res.impute(m=m, seed=1)
    sets = imp.datasets("level2")
    n = len(e["level2"])
    q = np.array([d["y"].mean() for d in sets])
    u = np.array([d["y"].var(ddof=1) / n for d in sets])
    qbar, W, B = q.mean(), u.mean(), q.var(ddof=1)
    T = W + (1 + 1 / m) * B
    assert np.isfinite(T) and T > W and B > 0
    # The fraction of missing information is below the missing share's
    # bound of one and above nothing.
    assert 0 < (1 + 1 / m) * B / T < 1
    # The pooled mean is the model's mean of the outcome over the units.
    p = res.params
    model_mean = p["L2: y ~ 1"] + p["L2: y ~ w1"] * e["level2"]["w1"].mean()
    assert abs(qbar - model_mean) < 3 * np.sqrt(T)
