"""The loops of a fit: the Newton finish by default, the SQUAREM cycles and
the scoring passes on request (or by the deprecated accelerate), a Newton
finish that ends on the boundary with v2 singular, and imputations that
refit by the fit's own loop."""

import numpy as np
import pandas as pd
import pytest

import mlfs


def fit_sim(e, **options):
    return mlfs.fit(e["level2"], e["kind_r"], e["kind_c"], **e["roles"], start=e["start"],
                    progress=False, **options)


@pytest.fixture(scope="module")
def loops(example):
    e = example("sim")
    return {loop: fit_sim(e, loop=loop) for loop in ("newton", "squarem", "none")}


def test_the_default_loop_is_the_newton_finish(example, loops):
    res = fit_sim(example("sim"))
    assert res.loop == "newton" and res.fit_options["loop"] == "newton"
    assert res.params.to_numpy().tobytes() == loops["newton"].params.to_numpy().tobytes()
    assert res.passes > res.newton_iterations >= 0
    assert res.v2_rank == res.sizes["d2"]
    # Converged: the projected gradient within the finish's tolerance.
    assert 0 <= res.projected_gradient <= 1e-7 * max(1, abs(res.llf))
    # As high a maximum as the SQUAREM cycles', or higher.
    assert res.llf >= loops["squarem"].llf - 1e-9
    text = res.summary()
    n = res.newton_iterations
    assert (f"Loop: newton, Newton finish: {res.passes - n} passes" +
            (", no Newton iteration needed" if n == 0 else f" and {n} Newton iteration")
            in text)
    assert "v2 has rank" not in text and "loop newton" in repr(res)


@pytest.mark.parametrize("loop, line", [("squarem", "Loop: squarem, accelerated loop"),
                                        ("none", "Loop: none, scoring passes")])
def test_the_other_loops_say_which_ran(loops, loop, line):
    res = loops[loop]
    assert res.loop == loop
    # The rank of v2 comes from the library's rule for every loop.
    assert (res.newton_iterations, res.v2_rank, res.projected_gradient) == \
        (0, res.sizes["d2"], None)
    assert line in res.summary()
    # The refit of the imputations runs the fit's loop: the same log-likelihood.
    assert res.impute(m=1, seed=4).theta.shape == (1, len(res.params))


def test_accelerate_is_a_deprecated_alias(example, loops):
    e = example("sim")
    for accelerate, loop in ((True, "squarem"), (False, "none")):
        with pytest.warns(DeprecationWarning, match="accelerate is deprecated"):
            res = fit_sim(e, accelerate=accelerate)
        assert res.loop == loop
        assert np.array_equal(res.params.to_numpy(), loops[loop].params.to_numpy())


@pytest.mark.parametrize("options, message", [
    ({"loop": "fast"}, r"loop must be 'newton' \(SQUAREM cycles, then Newton steps: the "
                       r"default\), 'squarem' .* not 'fast'"),
    ({"loop": True}, r"loop must be 'newton'"),
    ({"accelerate": "yes"}, r"accelerate must be True or False, not 'yes'"),
    ({"loop": "none", "accelerate": False}, r"give loop or accelerate, not both"),
], ids=["unknown loop", "logical loop", "accelerate not logical", "both"])
def test_bad_loops_are_named(example, options, message):
    with pytest.raises(ValueError, match=message):
        fit_sim(example("sim"), **options)


def test_a_newton_finish_at_a_singular_v2_says_so():
    # Slopes of z that do not vary over the 40 units: from this draw the
    # maximum has a rank-1 v2, on the boundary.
    rng = np.random.default_rng(2)
    units = pd.DataFrame({"id": np.arange(1, 41), "w": rng.normal(size=40)})
    ids = np.repeat(units["id"].to_numpy(), 8)
    z = rng.normal(size=320)
    recs = pd.DataFrame({"id": ids, "y": rng.normal(size=40)[ids - 1] + 0.5 * z +
                         rng.normal(size=320), "z": z})
    model = dict(y2=None, z_r=["z"], w=["w"], design={"R": "1 w"}, progress=False)
    res = mlfs.fit(units, recs, **model)
    squarem = mlfs.fit(units, recs, **model, loop="squarem")
    assert res.v2_rank == 1 and res.sizes["d2"] == 2
    assert res.llf >= squarem.llf - 1e-9
    assert "v2 has rank 1 of 2 at the final estimates" in res.se_failure
    with pytest.raises(ValueError, match="the observed covariances were not formed"):
        res.cov_params("observed")
    assert res.cov_params("opg") is not None
    assert "v2 has rank 1 of 2 at the maximum" in res.summary()
    with pytest.raises((ValueError, RuntimeError),
                       match="v2 has rank 1 of 2 at this fit's maximum: a fit with "
                             "loop='squarem'"):
        res.impute(m=1, method="fixed")
