"""The bundled examples fitted in this process give the doubles of the
program `mlfs --profile` on their files: each estimate of alpha printed as
the program prints it is its line of the .alp file."""

import numpy as np
import pytest

import mlfs


def fit_example(e, name, **options):
    return mlfs.fit(e["level2"], e["kind_r"], e["kind_c"], **e["roles"], start=e["start"],
                    progress=False, **options)


@pytest.mark.parametrize("name", ["sim", "w"])
def test_estimates_are_the_programs(example, program_run, name):
    res = fit_example(example(name), name, loop="none", se="opg")
    lines = ["%15.10f " % p for p in res.params.iloc[:res.nalpha]]
    assert lines == program_run(name)


def test_threads_give_the_same_doubles(example):
    e = example("w")
    fits = [fit_example(e, "w", threads=t) for t in (1, 2, 7)]
    assert fits[0].loop == "newton"
    for other in fits[1:]:
        assert other.params.to_numpy().tobytes() == fits[0].params.to_numpy().tobytes()
        assert other.llf == fits[0].llf and other.passes == fits[0].passes
        assert (other.newton_iterations, other.v2_rank, other.projected_gradient) == \
            (fits[0].newton_iterations, fits[0].v2_rank, fits[0].projected_gradient)
        assert np.array_equal(other.cov_params("robust").to_numpy(),
                              fits[0].cov_params("robust").to_numpy())
        assert np.array_equal(other.random_effects.to_numpy(), fits[0].random_effects.to_numpy())


def test_results_of_sim(example, capsys):
    e = example("sim")
    res = mlfs.fit(e["level2"], e["kind_r"], e["kind_c"], **e["roles"])
    # A line per pass and per Newton iteration on stderr.
    err = capsys.readouterr().err.splitlines()
    assert len(err) == res.passes
    assert err[0].startswith("pass 1: log-likelihood ")
    assert list(res.params.index[[0, 2, 3, 12, 13]]) == [
        "R fixed d1", "R intercept ~ 1", "R intercept ~ w1", "var(R intercept)",
        "cov(R intercept, R slope z1)"]
    assert list(res.params.index[-2:]) == ["var(R level-1 error)", "var(C level-1 error)"]
    # Standard errors and intervals of the observed information by default.
    V = res.cov_params()
    assert V is res.cov_params("observed")
    assert np.array_equal(res.bse.to_numpy(), np.sqrt(np.diag(V.to_numpy())))
    ci = res.conf_int()
    assert (ci[0] < res.params).all() and (res.params < ci[1]).all()
    assert res.aic == -2 * res.llf + 2 * 29 and res.nobs == 500 and res.converged
    # The units in level2's order, the records' residuals and conditional
    # means in input order: arrays by kind, the outcome less its residual
    # where it is observed, the residual NaN where it is missing.
    re = res.random_effects
    assert list(re.index) == list(e["level2"]["id"])
    assert list(re.columns[:5]) == ["R intercept", "R slope z1", "C intercept", "C slope z1", "Y2"]
    for k, frame in (("R", e["kind_r"]), ("C", e["kind_c"])):
        r, f, y = res.resid[k], res.fittedvalues[k], frame["y"].to_numpy()
        assert r.shape == f.shape == y.shape
        assert np.array_equal(np.isnan(r), np.isnan(y)) and np.isfinite(f).all()
        seen = ~np.isnan(y)
        assert np.allclose(y[seen] - f[seen], r[seen], rtol=0, atol=1e-6)
    text = res.summary()
    assert "v2: not near the boundary" in text and "R intercept ~ w1" in text
    assert list(res.to_frame().columns) == ["coef", "std err", "z", "P>|z|", "[0.025", "0.975]"]
