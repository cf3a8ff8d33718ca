"""The result of a fit, with the names of statsmodels' results where the
meaning is the same. It keeps the library's fit, which its numbers are
read from and its imputations drawn from."""

import copy
import math
from statistics import NormalDist

import numpy as np
import pandas as pd

from . import _core, imputation


class FitResult:
    """Estimates, covariances and unit results of one fit.

    params      the estimates (alpha, the distinct elements of v2, sgRR,
                sgCC), named by the library in the data's column names
                ("R fixed girl", "R slope ses ~ size", "var(R intercept)",
                "cov(R[read], R[math] level-1 errors)")
    llf         the log-likelihood at the last pass's start values; of a
                fit by REML (reml True) the REML log-likelihood, -1/2 of
                lme4's REML criterion, and aic, bic nan, as statsmodels
    nobs        the level-2 units (what aic and bic count)
    passes      the passes run, Newton iterations included; converged: the
                rise fell to the tolerance
    loop        the loop that ran: "newton", "squarem" or "none"
    newton_iterations  the Newton iterations of the finish (0 for the others)
    v2_rank     the rank of v2 at the end (below its order: v2 is singular
                there, a boundary fit), by the library's rule, for any loop
    projected_gradient  the largest element of the gradient projected on
                the bounds at the end; None but for the Newton finish
    v2, sgRR, sgCC  the covariance matrices as DataFrames
    start       the start values the fit ran from (v2, alpha, sgRR, sgCC,
                flat, matrices row by row)
    fit_options the options of its loop (threads, loop, max_passes, reml)
    """

    def __init__(self, model, sizes, fit, names, rows, se, start, options):
        """From the library's fit (mlfs._core.Fit) after its run: its numbers
        are read once, and the fit is kept for impute()."""
        self.model = model
        self.start = start
        self.fit_options = options
        self.loop = options["loop"]
        self.sizes = sizes
        self.nalpha = sizes["nalpha"]
        est = fit.estimates()
        upper = np.triu_indices(sizes["d2"])
        values = [est["alpha"], est["v2"][upper]]
        values += [est["sgRR"][np.triu_indices(sizes["nYR"])]]
        if sizes["nYC"] > 0:
            values += [est["sgCC"][np.triu_indices(sizes["nYC"])]]
        self.params = pd.Series(np.concatenate(values), index=names, name="params")
        self.v2 = pd.DataFrame(est["v2"], index=rows, columns=rows)
        R, C = model.kinds["R"], model.kinds.get("C")
        self.sgRR = pd.DataFrame(est["sgRR"], index=R.y, columns=R.y)
        self.sgCC = pd.DataFrame(est["sgCC"], index=C.y, columns=C.y) if C else None
        self.llf = float(fit.loglik())
        self.reml = bool(fit.reml())
        self.rise = float(fit.rise())
        self.passes = int(fit.passes())
        self.newton_iterations = int(fit.newton_iterations())
        self.v2_rank = int(fit.v2_rank())
        self.projected_gradient = fit.projected_gradient() if self.loop == "newton" else None
        max_passes = options["max_passes"]
        self.converged = max_passes == 0 or self.passes < max_passes
        self.nobs = len(model.units["id"])
        self.nrecords = {k: len(kind.table["id"]) for k, kind in model.kinds.items()}
        self.se = se
        observed = robust = None
        self.se_failure = "not asked for (se=\"opg\")"
        if se == "observed":
            try:
                observed, robust = fit.covariances()
                self.se_failure = ""
            except RuntimeError as e:
                self.se_failure = str(e)
        frame = lambda m: None if m is None else pd.DataFrame(m, index=names, columns=names)
        self._cov = {"opg": frame(fit.S2I()), "observed": frame(observed),
                     "robust": frame(robust)}
        ids, uhat, Vu = fit.units()
        residuals = fit.residuals()
        self._units = {"id": ids, "uhat": uhat, "Vu": Vu}
        self._residuals = {k: r for k, r in zip(("R", "C"), residuals) if k in model.kinds}
        self._fitted = {k: fit.predict(k, kind.table, None, None, 1)
                        for k, kind in model.kinds.items()}
        self._rows = rows
        self._fit = fit

    # -- the library's fit, which pickles cannot hold --------------------
    def __getstate__(self):
        """Everything but the library's fit: an unpickled result has every
        number, and impute() asks for a new fit."""
        state = dict(self.__dict__)
        state["_fit"] = None
        return state

    def __copy__(self):
        new = object.__new__(type(self))
        new.__dict__.update(self.__dict__)
        return new

    def __deepcopy__(self, memo):
        new = object.__new__(type(self))
        memo[id(self)] = new
        for k, v in self.__dict__.items():
            setattr(new, k, v if k == "_fit" else copy.deepcopy(v, memo))
        return new

    # -- covariances and tests ------------------------------------------
    def cov_params(self, kind=None):
        """The covariance matrix of the estimates: "observed" (observed
        information), "robust" (sandwich) or "opg" (outer products of the
        scores); by default the fit's se."""
        kind = self._kind(kind)
        return self._cov[kind]

    def _kind(self, kind):
        if kind is None:
            kind = self.se if self._cov[self.se] is not None else "opg"
        if kind not in self._cov:
            raise ValueError(f"kind must be 'observed', 'robust' or 'opg', not {kind!r}")
        if self._cov[kind] is None:
            raise ValueError(f"the {kind} covariances were not formed: {self.se_failure}")
        return kind

    def std_errors(self, kind=None):
        V = self.cov_params(kind)
        d = np.diag(V.to_numpy())
        return pd.Series(np.sqrt(np.where(d > 0, d, np.nan)), index=self.params.index, name="bse")

    @property
    def bse(self):
        return self.std_errors()

    @property
    def tvalues(self):
        return (self.params / self.bse).rename("tvalues")

    @property
    def pvalues(self):
        return self.tvalues.abs().map(lambda t: math.erfc(t / math.sqrt(2))).rename("pvalues")

    def conf_int(self, alpha=0.05, kind=None):
        """Wald intervals: a DataFrame of the lower (0) and upper (1) bounds."""
        z = NormalDist().inv_cdf(1 - alpha / 2)
        se = self.std_errors(kind)
        return pd.DataFrame({0: self.params - z * se, 1: self.params + z * se})

    @property
    def aic(self):
        if self.reml:
            return math.nan
        return -2 * self.llf + 2 * len(self.params)

    @property
    def bic(self):
        if self.reml:
            return math.nan
        return -2 * self.llf + math.log(self.nobs) * len(self.params)

    # -- units and records ----------------------------------------------
    @property
    def random_effects(self):
        """Per unit (rows in level2's order, indexed by ID) the conditional
        means of its coefficients and level-2 residuals, and their
        conditional SDs (columns "sd: <row>")."""
        u, rows = self._units, self._rows
        sd = np.sqrt(np.maximum(np.diagonal(u["Vu"], axis1=1, axis2=2), 0))
        out = pd.DataFrame(u["uhat"], columns=rows,
                           index=pd.Index(u["id"], name=self.model.id))
        for j, r in enumerate(rows):
            out["sd: " + r] = sd[:, j]
        return out

    @property
    def random_effects_cov(self):
        """The conditional covariances of the units' vectors: J x d2 x d2."""
        return self._units["Vu"]

    def _per_kind(self, values):
        """Arrays of the records in input order: for one kind the array
        itself, for two a dict by kind ("R", "C"); an outcome's values as a
        vector (n), several outcomes' as columns (n x nY)."""
        out = {k: v[:, 0] if v.shape[1] == 1 else v for k, v in values.items()}
        return out["R"] if len(out) == 1 else out

    @property
    def resid(self):
        """Each record's residuals from its unit's conditional mean (the
        library's), NaN at a missing outcome, in input order: an array for
        one kind of record (n, or n x nY for several outcomes), a dict of
        them by kind ("R", "C") for two."""
        return self._per_kind(self._residuals)

    @property
    def fittedvalues(self):
        """Each record's conditional mean given its unit's data (the
        library's prediction with the unit's random effects), also where the
        outcome is missing; arranged as resid."""
        return self._per_kind(self._fitted)

    # -- imputations -----------------------------------------------------
    def impute(self, m=5, seed=1, method="proper"):
        """m imputations of the missing outcomes, drawn from this fit (see
        mlfs.Imputations).
        method "proper" draws each imputation's parameters from the
        large-sample normal of the estimates; "fixed" takes the estimates
        (it understates the between-imputation variance: for comparison
        only). The draws depend on the data, seed and the imputation's
        number only: the same at any thread count, and the first m of a
        longer run are these. A result that was pickled has no fit to draw
        from: fit again."""
        return imputation.impute(self, m, seed, method)

    # -- tables -----------------------------------------------------------
    def to_frame(self, kind=None):
        """The summary table: estimate, SE, z, p and the 95% interval."""
        ci = self.conf_int(kind=kind)
        se = self.std_errors(kind)
        return pd.DataFrame({"coef": self.params, "std err": se, "z": self.params / se,
                             "P>|z|": (self.params / se).abs().map(
                                 lambda t: math.erfc(t / math.sqrt(2))),
                             "[0.025": ci[0], "0.975]": ci[1]})

    def boundary(self, kind=None):
        """Whether v2 is on or near the boundary (singular), by the library's
        check with the rules of mlfs_summary: a flag (None, "near the
        boundary" or "boundary (singular) fit"), the rules that hold and the
        figures they rest on."""
        b = _core.boundary_check(self.v2.to_numpy(), self.cov_params(kind).to_numpy(), self.nalpha)
        i, j = b["max_cor_i"], b["max_cor_j"]
        return {"flag": b["flag"], "min_eigen": b["min_eigen"], "max_eigen": b["max_eigen"],
                "ratio": b["eigen_ratio"], "min_eigen_se": b["min_eigen_se"],
                "max_cor": b["max_abs_cor"],
                "cor_pair": None if i is None else (self.v2.index[i], self.v2.index[j]),
                "flags": {"nonpositive_variance": b["nonpositive_variance"] is not None,
                          "ratio": b["ratio_flag"], "correlation": b["correlation_flag"],
                          "eigen_se": b["eigen_se_flag"]},
                "nonpositive": [self.params.index[k] for k in b["nonpositive"]]}

    def summary(self, kind=None):
        """The summary table as text, with the boundary check of v2."""
        kind = self._kind(kind)
        counts = ", ".join(f"{n} kind-{k} records" for k, n in self.nrecords.items())
        b = self.boundary(kind)
        head = [
            "mlfs: two-level normal model, " + ("REML" if self.reml else "maximum likelihood"),
            f"Units: {self.nobs}, {counts}",
            f"Log-likelihood: {self.llf:.6f}   AIC: {self.aic:.4f}   BIC: {self.bic:.4f}",
            f"Passes: {self.passes} ({'converged' if self.converged else 'pass limit reached'})"
            f"   Standard errors: {kind}",
            *self.loop_lines(),
            "v2: " + (b["flag"] if b["flag"] else "not near the boundary") +
            f" (smallest eigenvalue {b['min_eigen']:.4g}, ratio to the largest "
            f"{b['ratio']:.3g})",
            "",
        ]
        table = self.to_frame(kind).to_string(float_format=lambda x: f"{x:.6f}")
        return "\n".join(head) + table + "\n"

    def loop_lines(self):
        """What summary() says of the loop: its name, what it ran and, when
        the Newton finish ended with a singular v2, its rank."""
        if self.loop == "newton":
            n = self.newton_iterations
            newton = ("no Newton iteration needed" if n == 0 else
                      f"and {n} Newton iteration{'' if n == 1 else 's'}")
            line = (f"Loop: newton, Newton finish: "
                    f"{self.passes - n} pass{'' if self.passes - n == 1 else 'es'}"
                    f"{',' if n == 0 else ''} {newton}; "
                    f"projected gradient {self.projected_gradient:.3g}")
        elif self.loop == "squarem":
            line = "Loop: squarem, accelerated loop"
        else:
            line = "Loop: none, scoring passes"
        d2 = self.sizes["d2"]
        if self.v2_rank < d2:
            return [line, f"v2 has rank {self.v2_rank} of {d2} at the maximum: it is singular "
                          "there (a boundary fit)"]
        return [line]

    def __repr__(self):
        return (f"<mlfs.FitResult: {len(self.params)} parameters, {self.nobs} units, "
                f"llf {self.llf:.6f}, {self.passes} passes, loop {self.loop}>")
