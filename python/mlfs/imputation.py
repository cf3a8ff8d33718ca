"""Multiple imputation of the missing outcomes from a fit's result: m draws,
from the library's fit the result keeps, of every missing outcome from its
conditional normal given the unit's observed data, each under its own
parameters (proper: drawn from the large-sample normal of the estimates;
fixed: the estimates)."""

import numpy as np
import pandas as pd

METHODS = ("proper", "fixed")
M_MAX = 10000
SEED_MAX = 2 ** 64 - 1
KINDS = ("level2", "R", "C")


def _whole(x):
    return isinstance(x, (int, np.integer)) and not isinstance(x, (bool, np.bool_))


def check_arguments(m, seed, method):
    """The arguments of impute(), each a ValueError naming it."""
    if not _whole(m) or not 1 <= m <= M_MAX:
        raise ValueError(f"m must be a whole number from 1 to {M_MAX} (the number of "
                         f"imputations), not {m!r}")
    if not _whole(seed) or not 0 <= seed <= SEED_MAX:
        raise ValueError(f"seed must be a whole number from 0 to 2**64 - 1, not {seed!r}")
    if not isinstance(method, str) or method not in METHODS:
        raise ValueError(f"method must be 'proper' or 'fixed', not {method!r}")


def _long(frame, ycols, observed, drawn):
    """The rows of frame repeated for .imp 0 (the outcomes as given) and 1 ..
    M (the drawn ones), with .imp and .id (the row's position, from 1)
    first."""
    n, M = len(frame), drawn.shape[0]
    out = frame.take(np.tile(np.arange(n), M + 1))
    # A new index rather than reset_index(), which copies every column again.
    out.index = pd.RangeIndex(len(out))
    for j, c in enumerate(ycols):
        out[c] = np.concatenate([observed[:, j], drawn[:, :, j].ravel()])
    out.insert(0, ".id", np.tile(np.arange(1, n + 1), M + 1))
    out.insert(0, ".imp", np.repeat(np.arange(M + 1), n))
    return out


def impute(result, m, seed, method):
    """m imputations from the fit of a FitResult, as FitResult.impute()."""
    check_arguments(m, seed, method)
    if result._fit is None:
        raise ValueError("this result has no fit to draw imputations from: it was pickled, "
                         "which keeps the numbers but not the library's fit; fit again with "
                         "mlfs.fit() and impute from that result")
    model = result.model
    frames = {"level2": model.frame}
    frames.update({k: kind.frame for k, kind in model.kinds.items()})
    for k, frame in frames.items():
        for c in (".imp", ".id"):
            if c in frame.columns:
                what = "level2" if k == "level2" else model.kinds[k].what
                raise ValueError(f"{what} has a column '{c}', which the imputed frames add; "
                                 "rename it")

    try:
        draws = [result._fit.impute(i, int(seed), method) for i in range(1, m + 1)]
    except (ValueError, RuntimeError) as e:
        d2 = result.sizes["d2"]
        if result.v2_rank >= d2:
            raise
        raise type(e)(f"{e}; v2 has rank {result.v2_rank} of {d2} at this fit's maximum: a "
                      "fit with loop='squarem' stops short of the boundary, which may "
                      "serve") from e
    theta, y2, y_R, y_C = (np.stack(a) for a in zip(*draws))
    drawn = {"R": y_R, "C": y_C}
    kinds = model.kinds
    long = {"level2": _long(model.frame, model.y2, model.units["y"], y2)}
    for k, kind in kinds.items():
        long[k] = _long(kind.frame, kind.y, kind.table["y"], drawn[k])
    theta = pd.DataFrame(theta, columns=result.params.index,
                         index=pd.Index(np.arange(1, m + 1), name=".imp"))
    missing = {"level2": int(np.isnan(model.units["y"]).sum())}
    missing.update({k: int(np.isnan(kind.table["y"]).sum()) for k, kind in kinds.items()})
    return Imputations(long, theta, method, int(seed), int(m), missing,
                       {k: f.index for k, f in frames.items()})


class Imputations:
    """m imputations of a fit's missing outcomes.

    frames   per table ("level2", "R" and, with a second kind, "C") a long
             DataFrame: the input frame's rows repeated for .imp 0 (the data
             as given, NaN where missing) and 1 .. m (the outcomes
             completed), with the columns .imp and .id (the row's position
             in the input frame, from 1) first, then the frame's own
    theta    the parameters of each imputation (m rows, named as params)
    method, seed, m   as asked for
    datasets(kind)  the m completed frames of a table, for analysis
    """

    def __init__(self, frames, theta, method, seed, m, missing, index):
        self.frames = frames
        self.theta = theta
        self.method = method
        self.seed = seed
        self.m = m
        self._missing = missing
        self._index = index

    def datasets(self, kind="R"):
        """The m completed frames of the table kind ("level2", "R" or "C"),
        without .imp and .id and with the input frame's index."""
        if kind not in self.frames:
            have = ", ".join(f"'{k}'" for k in self.frames)
            raise ValueError(f"kind must be one of {have}, not {kind!r}")
        f, index = self.frames[kind], self._index[kind]
        n = len(index)
        out = []
        for i in range(1, self.m + 1):
            d = f.iloc[i * n:(i + 1) * n].drop(columns=[".imp", ".id"])
            d.index = index
            out.append(d)
        return out

    def __repr__(self):
        counts = ", ".join(f"{k} {n}" for k, n in self._missing.items())
        return (f"<mlfs.Imputations: {self.m} {self.method} imputation"
                f"{'s' if self.m != 1 else ''} (seed {self.seed}) of the missing outcomes "
                f"({counts} cells); frames: long DataFrames by .imp (0: the data as given), "
                f"datasets(kind): the completed sets, theta: each imputation's parameters>")
