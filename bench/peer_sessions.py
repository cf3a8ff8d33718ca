#!/usr/bin/env python3
"""A statsmodels session against the same session in mlfs, side by side.

Draws lme4's everyday model, y ~ x * w + (1 + x | g): 20 records per
group, x a level-1 covariate, w a group's own covariate (repeated in its
rows), a random intercept and slope, and 10 % of y missing. Fits it with
statsmodels' MixedLM.from_formula(...).fit(reml=False) on the rows with y
(what statsmodels takes) and with mlfs.mixedlm(...).fit(reml=False), the
same call with the function's name changed, on every row (a missing
outcome adds nothing to the likelihood of a model of one outcome, so both
maximise the same function). Prints, per number of groups, the wall time of
each fit (the median of REPS), their ratio, and both log-likelihoods.

Usage: bench/peer_sessions.py [GROUPS ...] [--reps N]   (default 1000 100000, 3 reps;
       statsmodels is skipped above 10^5 groups)
Needs the package mlfs installed (scripts/python-test.sh shows how) and
Debian's python3-statsmodels.
"""
import statistics
import sys
import time
import warnings

import numpy as np
import pandas as pd

import mlfs


def draw(groups, per=20, seed=1):
    rng = np.random.default_rng(seed)
    g = np.repeat(np.arange(groups), per)
    w = rng.normal(size=groups)[g]
    x = rng.normal(size=groups * per)
    u0 = rng.normal(scale=0.8, size=groups)[g]
    u1 = rng.normal(scale=0.4, size=groups)[g]
    y = 1 + 0.5 * x + 0.3 * w + 0.2 * x * w + u0 + u1 * x + rng.normal(size=groups * per)
    y[rng.random(groups * per) < 0.1] = np.nan
    return pd.DataFrame({"y": y, "x": x, "w": w, "g": g})


def timed(fit, reps):
    times, result = [], None
    for _ in range(reps):
        start = time.perf_counter()
        result = fit()
        times.append(time.perf_counter() - start)
    return statistics.median(times), result


def main(argv):
    reps = 3
    if "--reps" in argv:
        at = argv.index("--reps")
        reps = int(argv[at + 1])
        del argv[at:at + 2]
    sizes = [int(a) for a in argv] or [1000, 100000]
    import statsmodels.formula.api as smf
    print(f"{'groups':>8} {'statsmodels s':>14} {'mlfs s':>8} {'ratio':>7} "
          f"{'llf statsmodels':>16} {'llf mlfs':>16}")
    for groups in sizes:
        d = draw(groups)
        seen = d.dropna()
        t_m, r_m = timed(lambda: mlfs.mixedlm("y ~ x * w", d, groups="g",
                                              re_formula="~x").fit(reml=False), reps)
        if groups <= 100000:
            with warnings.catch_warnings():
                warnings.simplefilter("ignore")
                t_s, r_s = timed(lambda: smf.mixedlm("y ~ x * w", seen, groups="g",
                                                     re_formula="~x").fit(reml=False),
                                 1 if groups > 10000 else reps)
            print(f"{groups:>8} {t_s:>14.3f} {t_m:>8.3f} {t_s / t_m:>7.1f} "
                  f"{r_s.llf:>16.6f} {r_m.llf:>16.6f}")
        else:
            print(f"{groups:>8} {'-':>14} {t_m:>8.3f} {'-':>7} {'-':>16} {r_m.llf:>16.6f}")


if __name__ == "__main__":
    main(sys.argv[1:])
