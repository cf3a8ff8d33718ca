"""Imputations from a fit of examples/sim: the frames keep every observed
cell and fill every missing one, the draws do not depend on the thread
count or on how many are asked for, nor on whether the fit is the result's
own or a new one, fixed imputations take the estimates, a pickled result
has no fit to draw from, and the completed sets pool by Rubin's rules."""

import copy
import pickle
import threading

import numpy as np
import pandas as pd
import pytest

import mlfs

OUTCOMES = {"level2": ["y"], "R": ["y"], "C": ["y"]}


def fit_sim(e, **options):
    return mlfs.fit(e["level2"], e["kind_r"], e["kind_c"], **e["roles"], start=e["start"],
                    progress=False, **options)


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
    res = mlfs.fit(e["level2"].drop(columns="y"), e["kind_r"], z_r=["z1"], d_r=["d1"], y2=None,
                   w=["w1"], design={"R": "1 w1"}, progress=False)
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


def test_draws_from_the_kept_fit_are_those_of_a_refit(sim):
    """The result's fit draws the bytes a fresh fit of the same tables from
    the same start values draws (here one that forms the observed
    information only for the imputations, se="opg"), and drawing twice from
    one fit changes nothing."""
    e, fits = sim
    refit = fit_sim(e, threads=1, se="opg")
    for method in ("proper", "fixed"):
        kept = fits[1].impute(m=3, seed=7, method=method)
        frames_equal(kept, refit.impute(m=3, seed=7, method=method), 3)
        frames_equal(kept, fits[1].impute(m=3, seed=7, method=method), 3)


def test_threads_drawing_from_one_fit_at_once_draw_what_one_draws(sim):
    """The library takes one call on a fit at a time: the result's fit
    serialises them, so threads imputing from it at once (the GIL released
    while each draws) get the draws of one after the other."""
    e, _ = sim
    # se="opg": the first imputation forms the observed information, in
    # whichever thread comes first. A few rounds, as a race may not show in one.
    for _ in range(3):
        res = fit_sim(e, threads=3, se="opg")
        out = [None] * 4

        def work(i):
            out[i] = res.impute(m=2, seed=9)

        workers = [threading.Thread(target=work, args=(i,)) for i in range(4)]
        for w in workers:
            w.start()
        for w in workers:
            w.join(60)
        alone = res.impute(m=2, seed=9)
        for imp in out:
            frames_equal(imp, alone, 2)


def test_a_pickled_result_keeps_the_numbers_and_impute_asks_for_a_fit(sim):
    """The library's fit cannot be pickled: a result pickles without it,
    with every number, and its impute() says to fit again; a copy keeps the
    fit."""
    _, fits = sim
    res = fits[1]
    back = pickle.loads(pickle.dumps(res))
    pd.testing.assert_series_equal(back.params, res.params)
    for kind in ("observed", "robust", "opg"):
        pd.testing.assert_frame_equal(back.cov_params(kind), res.cov_params(kind))
    pd.testing.assert_frame_equal(back.random_effects, res.random_effects)
    for k in res.resid:
        assert np.array_equal(back.resid[k], res.resid[k], equal_nan=True)
        assert np.array_equal(back.fittedvalues[k], res.fittedvalues[k])
    assert back.summary() == res.summary()
    with pytest.raises(ValueError, match=r"^this result has no fit to draw imputations from: "
                       r"it was pickled, which keeps the numbers but not the library's fit; "
                       r"fit again with mlfs\.fit\(\) and impute from that result$"):
        back.impute(m=1)
    for c in (copy.copy(res), copy.deepcopy(res)):
        frames_equal(c.impute(m=1, seed=3), res.impute(m=1, seed=3), 1)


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
    model_mean = p["Y2 ~ 1"] + p["Y2 ~ w1"] * e["level2"]["w1"].mean()
    assert abs(qbar - model_mean) < 3 * np.sqrt(T)
