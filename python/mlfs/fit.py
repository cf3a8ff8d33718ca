"""fit(): the model of a DataFrame's columns, fitted in this process by the
estimator compiled into the package."""

import sys
import warnings

import numpy as np

from . import _core, model
from .results import FitResult

LOOPS = ("newton", "squarem", "none")
# What the library's messages call the description of the columns.
NAME = "the model of the columns"


def _progress_line(pass_, loglik, rise):
    sys.stderr.write(f"pass {pass_}: log-likelihood {loglik:.6f}, rise {rise:.3g}\n")
    sys.stderr.flush()


def fit(level2=None, kind_r=None, kind_c=None, *, id="id", y2=model.Y2_DEFAULT, y_r="y",
        y_c="y", w=None,
        z_r=None, d_r=None, z_c=None, d_c=None, design=None, start=None, threads=None,
        se="observed", loop="newton", progress=True, max_passes=0, accelerate=None,
        reml=False):
    """Fits the two-level normal model of the columns.

    level2   the units: a DataFrame (or dict of arrays) with the ID column,
             the level-2 outcomes y2 and the level-2 covariates w; None:
             the units are the records' distinct IDs, with no level-2
             outcome or covariate
    kind_r, kind_c  the records of each kind (kind_c None: one kind), with
             the unit's ID, the outcomes y_r / y_c, the z-covariates (their
             coefficients vary over the units) and the d-covariates (fixed)
    y2, y_r, y_c  a column or a list of columns (several outcomes); y2 None
             or [] for no level-2 outcome (unstated: "y" of level2, none
             without level2). Missing outcomes are NaN.
    w        the level-2 covariates; None: none
    z_*, d_* the z- and d-covariates; None: none. Only the columns named
             enter the model: other columns of the frames (text among them)
             are not read
    design   the level-2 design of each coefficient's mean: {"R": groups,
             "C": groups, "L2": groups}, a group per coefficient (the
             intercept, then each z, outcome by outcome; or one outcome's,
             repeated) listing its terms, 1 and names of w ("1 w1" or
             [1, "w1"]; "0" alone: a mean of 0, with no element of
             alpha), or one string for every coefficient's mean. It
             is needed for every kind (and "L2" with a level-2 outcome)
             when there are level-2 covariates; without w every mean is 1
    start    None (from the outcomes' variances), a dict of v2, alpha, sgRR
             and sgCC, or the numbers of an initial-value file in its order
    threads  None: as many as the fit's size gains from, up to the cores the
             process may use; the numbers are the same for any count
    se       "observed": also the observed-information and robust
             covariances; "opg": S2I only
    loop     "newton" (the default): SQUAREM cycles until the
             log-likelihood rises slowly, then bounded Newton steps on the
             scale of the covariances' Cholesky factors, to the maximum even
             where it lies on the boundary (v2 singular); "squarem": the
             SQUAREM cycles alone; "none": plain scoring passes
    progress True: a line per pass and per Newton iteration on stderr;
             False: none; or a function f(pass, loglik, rise)
    max_passes  0: no limit (Newton iterations count as passes)
    accelerate  deprecated: True is loop="squarem", False loop="none"
    reml     False (the default): maximum likelihood; True: REML, the
             restricted likelihood (as statsmodels' reml=True and lme4's
             REML = TRUE), which needs loop="newton"; llf is then the
             REML log-likelihood
    """
    loop = _loop_of(loop, accelerate)
    m = model.build(level2, kind_r, kind_c, id, y2, y_r, y_c, w, z_r, d_r, z_c, d_c, design)
    return run(m, start, threads, se, loop, progress, max_passes, reml)


def run(m, start, threads, se, loop, progress, max_passes, reml=False):
    """The library's fit of a built model (mlfs.model.Model), from start
    (None: from the outcomes' variances), as a FitResult; by REML when
    reml."""
    if not isinstance(reml, (bool, np.bool_)):
        raise ValueError(f"reml must be True or False (False, the default: maximum likelihood), "
                         f"not {reml!r}")
    if reml and loop != "newton":
        raise ValueError(f"reml=True needs loop='newton': the REML criterion is maximised by the "
                         f"Newton finish; leave loop out or give loop='newton', not {loop!r}")
    if se not in ("observed", "opg"):
        raise ValueError(f"se must be 'observed' or 'opg', not {se!r}")
    if threads is None:
        threads = 0
    if isinstance(threads, bool) or not isinstance(threads, (int, np.integer)) or threads < 0:
        raise ValueError(f"threads must be a whole number, 0 or more (0: as many as the fit gains from), not {threads!r}")
    if isinstance(max_passes, bool) or not isinstance(max_passes, (int, np.integer)) or max_passes < 0:
        raise ValueError(f"max_passes must be a whole number, 0 or more (0: no limit), not {max_passes!r}")
    if progress is True:
        report = _progress_line
    elif progress is False or progress is None:
        report = None
    elif callable(progress):
        report = progress
    else:
        raise ValueError("progress must be True, False or a function f(pass, loglik, rise)")

    shape = _core.Shape(NAME, m.text)
    sizes = shape.sizes()
    s = model.start_values(m, sizes) if start is None else model.given_start(start, sizes)
    s = {k: np.ascontiguousarray(v, dtype=float).ravel() for k, v in s.items()}
    kinds = m.kinds
    data = _core.Data(shape, m.units, kinds["R"].table,
                      kinds["C"].table if "C" in kinds else None)
    _give_names(data, "units", id=[m.id], y=m.y2, w=m.w)
    for k, kind in kinds.items():
        _give_names(data, k, id=[m.id], y=kind.y, z=kind.z, d=kind.d)
    handle = _core.Fit(data, s["v2"], s["alpha"], s["sgRR"], s["sgCC"], int(threads), loop,
                       se == "observed", int(max_passes), bool(reml))
    handle.run(report)
    names, rows = handle.labels(), handle.v2_rows()
    options = {"threads": int(threads), "loop": loop, "max_passes": int(max_passes),
               "reml": bool(reml)}
    return FitResult(m, sizes, handle, names, rows, se, start=s, options=options)


def _give_names(data, table, **names):
    """The names of a table's columns, for the library's messages."""
    for array, n in names.items():
        if len(n) > 0:
            data.set_names(table, array, [str(c) for c in n])


def _loop_of(loop, accelerate):
    """The loop asked for: loop, or the deprecated accelerate when that is
    given instead."""
    if accelerate is not None:
        if not isinstance(accelerate, (bool, np.bool_)):
            raise ValueError(f"accelerate must be True or False, not {accelerate!r}; it is "
                             "deprecated: give loop='squarem' (True) or loop='none' (False)")
        if loop != "newton":
            raise ValueError("give loop or accelerate, not both; accelerate is deprecated: "
                             "accelerate=True is loop='squarem', accelerate=False loop='none'")
        warnings.warn("accelerate is deprecated: accelerate=True is loop='squarem', "
                      "accelerate=False loop='none'", DeprecationWarning, stacklevel=3)
        return "squarem" if accelerate else "none"
    if not isinstance(loop, str) or loop not in LOOPS:
        raise ValueError(f"loop must be 'newton' (SQUAREM cycles, then Newton steps: the "
                         f"default), 'squarem' (SQUAREM cycles) or 'none' (scoring passes), "
                         f"not {loop!r}")
    return loop
