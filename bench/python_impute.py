#!/usr/bin/env python3
"""Imputation benchmark of the Python package: the fit, then 2 and 20
imputations from its result.

Draws one data set per shape (numpy, a fixed seed) and times, in a fresh
process per run, mlfs.fit() (checks, tables, the fit by the default loop and
the observed covariances) and res.impute(m=2) and res.impute(m=20) from the
finished fit. Each PACKAGE is a folder that holds a built package mlfs (the
CMake build's build/python, or one of an older commit); the runs of the
packages take turns, REPS times over, so that they share the machine's
load. The table gives the median of each time per shape and package.

Shapes: sim (profiles/sim.profile's: a level-2 outcome on w1, records of
kinds R and C with a random slope on z1 and a fixed d1, about 10 of each
kind per unit) and exam (a general one: one kind of record, a random
intercept and slope, two fixed covariates, no level-2 outcome, about 20
records per unit); 15 % of the outcomes missing at each level.

Usage: bench/python_impute.py [--units N] [--reps R] [PACKAGE ...]
       (default 20000 units, 5 runs, build/python)
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SHAPES = ("sim", "exam")


def draw(shape, units, seed=1):
    """The frames of one shape: units, kind R (and kind C for sim)."""
    import numpy as np
    import pandas as pd
    rng = np.random.default_rng(seed)
    w1 = rng.normal(size=units)
    ids = np.arange(1, units + 1)

    def missing(y):
        return np.where(rng.random(y.size) < 0.15, np.nan, y)

    def records(per, b0, b1):
        n = np.maximum(1, rng.poisson(per, units))
        unit = np.repeat(np.arange(units), n)
        z1, d1 = rng.normal(size=unit.size), rng.normal(size=unit.size)
        y = b0[unit] + b1[unit] * z1 + 0.2 * d1 + rng.normal(0, 0.8, unit.size)
        return unit, pd.DataFrame({"id": ids[unit], "y": missing(y), "z1": z1, "d1": d1})

    if shape == "exam":
        b0, b1 = 0.3 * w1 + rng.normal(0, 0.4, units), 0.5 + rng.normal(0, 0.15, units)
        unit, r = records(20, b0, b1)
        r["d2"] = (rng.random(len(r)) < 0.4).astype(float)
        r["y"] = r["y"] - 0.1 * r["d2"]
        return pd.DataFrame({"id": ids, "w1": w1}), r, None
    u = rng.normal(0, 0.5, (units, 5))
    y2 = 1 + 0.5 * w1 + u[:, 0]
    _, r = records(10, 0.3 * w1 + u[:, 1], 0.5 + 0.3 * u[:, 2])
    _, c = records(10, -0.2 * w1 + u[:, 3], 0.2 + 0.3 * u[:, 4])
    return pd.DataFrame({"id": ids, "y": missing(y2), "w1": w1}), r, c


def one_run(shape, units):
    """The times of one run, in this process, of the package on sys.path."""
    import mlfs
    level2, r, c = draw(shape, units)
    if shape == "exam":
        args, kw = (level2, r), dict(y2=None, z_r=["z1"])
    else:
        args, kw = (level2, r, c), dict(z_r=["z1"], z_c=["z1"])
    out = {"records": len(r) + (0 if c is None else len(c))}
    t = time.perf_counter()
    res = mlfs.fit(*args, progress=False, **kw)
    out["fit"] = time.perf_counter() - t
    out["passes"] = res.passes
    for m in (2, 20):
        t = time.perf_counter()
        res.impute(m=m, seed=1)
        out[f"impute {m}"] = time.perf_counter() - t
    return out


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--one":
        print(json.dumps(one_run(sys.argv[2], int(sys.argv[3]))))
        return
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--units", type=int, default=20000)
    p.add_argument("--reps", type=int, default=5)
    p.add_argument("packages", nargs="*", default=[os.path.join(ROOT, "build", "python")])
    a = p.parse_args()
    runs = {(s, k): [] for s in SHAPES for k in a.packages}
    for _ in range(a.reps):
        for s in SHAPES:
            for k in a.packages:
                env = dict(os.environ, PYTHONPATH=os.path.abspath(k))
                done = subprocess.run([sys.executable, os.path.abspath(__file__), "--one", s,
                                       str(a.units)], env=env, check=True, capture_output=True,
                                      text=True, cwd=os.path.abspath(k))
                runs[s, k].append(json.loads(done.stdout))
    print(f"{a.units} units, medians of {a.reps} runs (s)")
    print("| shape | records | package | passes | fit | impute m=2 | impute m=20 | m=2 / fit |")
    print("|---|---:|---|---:|---:|---:|---:|---:|")
    for (s, k), rs in runs.items():
        med = {key: statistics.median(r[key] for r in rs) for key in ("fit", "impute 2", "impute 20")}
        print(f"| {s} | {rs[0]['records']} | {k} | {rs[0]['passes']} | {med['fit']:.3f} | "
              f"{med['impute 2']:.3f} | {med['impute 20']:.3f} | "
              f"{med['impute 2'] / med['fit']:.2f} |")


if __name__ == "__main__":
    main()
