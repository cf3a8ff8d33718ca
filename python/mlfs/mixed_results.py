"""The result of mixedlm(...).fit(), with the names and the parameterisation
of statsmodels' MixedLMResults. Every number is the library's (its
estimates, covariances, random effects, residuals and predictions), read
from the FitResult it keeps as `mlfs`; here they are only named and
arranged as statsmodels arranges them.

One outcome (statsmodels' model): params are fe_params, then the lower
triangle of cov_re / scale row by row ("Group Var", "Group x x Cov",
"x Var"), as statsmodels' params; their covariance (cov_params, bse) is the
library's covariance of the estimates carried to those parameters (the
Jacobian of cov_re / scale at the estimates); bse_re = sqrt(scale) times
their bse, statsmodels' figure. Several outcomes ("y1 + y2 ~ ..."): each
name is prefixed by its outcome ("y1: Intercept", "y1: Group"); params are
fe_params, the lower triangle of cov_re and of the level-1 covariance
("y1 Residual Var", "y1 x y2 Residual Cov"), none scaled; scale is that
level-1 covariance (a DataFrame), and bse the library's."""

import math
import warnings
from statistics import NormalDist

import numpy as np
import pandas as pd

from .mixed_summary import Summary


def _upper_index(n):
    """Position of element (a, b), a <= b, of an n x n symmetric matrix in
    the list of its upper triangle row by row."""
    pos, k = {}, 0
    for a in range(n):
        for b in range(a, n):
            pos[(a, b)] = k
            k += 1
    return pos


def _lower_pairs(n):
    """The lower triangle row by row, statsmodels' order: (i, j), j <= i."""
    return [(i, j) for i in range(n) for j in range(i + 1)]


class MixedLMResults:
    """Estimates of a mixedlm() fit, named as statsmodels names them.

    model        the MixedLM
    mlfs         the library's result (mlfs.FitResult): its own names,
                 summary(), the robust covariances and impute()
    params, fe_params, cov_re, scale, bse, bse_fe, bse_re, tvalues, pvalues,
    conf_int(), cov_params(), random_effects (dict by group of Series),
    random_effects_cov, fittedvalues and resid (Series in the input's order
    and index; DataFrames for several outcomes), llf, aic, bic, nobs (the
    records), ngroups, converged, method ("ML", or "REML" with reml True),
    summary(), predict(exog); of a REML fit llf is the REML log-likelihood
    and aic, bic are nan, as statsmodels
    """

    def __init__(self, model, res):
        self.model, self.mlfs = model, res
        self.reml = res.reml
        self.method = "REML" if self.reml else "ML"
        nY = len(model.endog_names)
        self.k_fe, self.k_re = model.k_fe * nY, model.k_re * nY
        multi = nY > 1
        pre = (lambda o, name: f"{model.endog_names[o]}: {name}") if multi else \
            (lambda o, name: name)
        c = model._cols
        nw, nz, nd = len(c["w"]), len(c["z"]), len(c["d"])
        nalpha, d2 = res.sizes["nalpha"], res.sizes["d2"]
        upper, level1 = _upper_index(d2), _upper_index(nY)
        position = {j: ("d", k) for k, j in enumerate(c["d"])}
        position.update({j: ("w", k) for k, j in enumerate(c["w"])})
        position.update({j: ("z", k) for k, j in enumerate(c["z"])})

        fe_names, fe_at = [], []
        for o in range(nY):
            # alpha per outcome: the intercept's mean, its w terms, then the
            # mean of each slope that has one (none for a slope of mean 0).
            base = nY * nd + o * (1 + nw + nz)
            for j, name in enumerate(model.exog_names):
                role, k = position.get(j, ("1", 0))
                fe_at.append(o * nd + k if role == "d" else base if role == "1" else
                             base + 1 + k if role == "w" else base + 1 + nw + k)
                fe_names.append(pre(o, name))
        re_names = [pre(o, n) for o in range(nY) for n in model.exog_re_names]
        self.exog_re_names = re_names

        theta = res.params.to_numpy()
        if res.se_failure:
            warnings.warn(f"the observed-information covariances were not formed "
                          f"({res.se_failure}); bse and cov_params are those of the outer "
                          "products of the scores", RuntimeWarning, stacklevel=3)
        V = res.cov_params().to_numpy()
        cov_re = res.v2.to_numpy()
        S = res.sgRR.to_numpy()
        self.scale = float(S[0, 0]) if not multi else \
            pd.DataFrame(S, index=model.endog_names, columns=model.endog_names)
        s = float(S[0, 0])

        # The parameters as a linear map of the library's (J), but for cov_re
        # / scale with one outcome: its Jacobian at the estimates.
        names, rows = list(fe_names), []
        for at in fe_at:
            rows.append({at: 1.0})
        for i, j in _lower_pairs(d2):
            names.append(f"{re_names[i]} Var" if i == j else f"{re_names[j]} x {re_names[i]} Cov")
            at = nalpha + upper[(j, i)]
            rows.append({at: 1.0 / s, nalpha + len(upper): -cov_re[i, j] / s ** 2}
                        if not multi else {at: 1.0})
        if multi:
            ys = model.endog_names
            for i, j in _lower_pairs(nY):
                names.append(f"{ys[i]} Residual Var" if i == j else
                             f"{ys[j]} x {ys[i]} Residual Cov")
                rows.append({nalpha + len(upper) + level1[(j, i)]: 1.0})
        J = np.zeros((len(rows), len(theta)))
        for r, entries in enumerate(rows):
            for at, value in entries.items():
                J[r, at] = value
        values = [theta[at] for at in fe_at] + [
            cov_re[i, j] / (1.0 if multi else s) for i, j in _lower_pairs(d2)]
        if multi:
            values += [S[i, j] for i, j in _lower_pairs(nY)]
        self.k_re2 = len(_lower_pairs(d2))
        # The random part's rows of summary(): cov_re itself (and the level-1
        # covariance), as statsmodels prints them.
        self._re_shown = [cov_re[i, j] for i, j in _lower_pairs(d2)] + values[len(fe_names) +
                                                                              self.k_re2:]
        self.params = pd.Series(values, index=names)
        self.fe_params = self.params.iloc[:len(fe_names)].copy()
        self.cov_re = pd.DataFrame(cov_re, index=re_names, columns=re_names)
        self._cov = pd.DataFrame(J @ V @ J.T, index=names, columns=names)
        self.llf = res.llf
        self.nobs = model.nobs
        self.ngroups = model.n_groups
        self.converged = res.converged

    # -- inference ----------------------------------------------------------
    def cov_params(self):
        """The covariance of params (the library's observed-information
        covariance of its estimates, carried to these parameters)."""
        return self._cov

    @property
    def bse(self):
        d = np.diag(self._cov.to_numpy())
        return pd.Series(np.sqrt(np.where(d > 0, d, np.nan)), index=self.params.index)

    @property
    def bse_fe(self):
        return self.bse.iloc[:len(self.fe_params)]

    @property
    def bse_re(self):
        """The SEs of cov_re's lower triangle (and, for several outcomes,
        the level-1 covariance's): statsmodels' sqrt(scale) * bse."""
        rest = self.bse.iloc[len(self.fe_params):]
        return rest if isinstance(self.scale, pd.DataFrame) else math.sqrt(self.scale) * rest

    @property
    def tvalues(self):
        return self.params / self.bse

    @property
    def pvalues(self):
        return self.tvalues.abs().map(lambda t: math.erfc(t / math.sqrt(2)))

    def conf_int(self, alpha=0.05):
        """Wald intervals of params: a DataFrame of the lower (0) and upper
        (1) bounds."""
        z = NormalDist().inv_cdf(1 - alpha / 2)
        se = self.bse
        return pd.DataFrame({0: self.params - z * se, 1: self.params + z * se})

    @property
    def df_modelwc(self):
        """The estimated parameters, the level-1 variance(s) included."""
        return len(self.mlfs.params)

    @property
    def aic(self):
        if self.reml:
            return math.nan
        return -2 * self.llf + 2 * self.df_modelwc

    @property
    def bic(self):
        if self.reml:
            return math.nan
        return -2 * self.llf + math.log(self.nobs) * self.df_modelwc

    # -- groups and records ---------------------------------------------------
    @property
    def random_effects(self):
        """Per group (in increasing order of the labels) the conditional
        means of its random effects, a Series named as cov_re's rows."""
        u = self.mlfs._units
        labels = self.model.group_labels
        return {labels[i - 1]: pd.Series(row, index=self.exog_re_names)
                for i, row in zip(u["id"], u["uhat"])}

    @property
    def random_effects_cov(self):
        """Per group the conditional covariance of its random effects."""
        u = self.mlfs._units
        labels, names = self.model.group_labels, self.exog_re_names
        return {labels[i - 1]: pd.DataFrame(v, index=names, columns=names)
                for i, v in zip(u["id"], u["Vu"])}

    def _records(self, values):
        index = self.model.data.index
        if values.shape[1] == 1:
            return pd.Series(values[:, 0], index=index)
        return pd.DataFrame(values, index=index, columns=self.model.endog_names)

    @property
    def fittedvalues(self):
        """Each record's mean given its group's data: the fixed part plus
        its group's random effects (the library's), in input order."""
        return self._records(self.mlfs._fitted["R"])

    @property
    def resid(self):
        """The outcome less fittedvalues (the library's residuals), NaN at a
        missing outcome."""
        return self._records(self.mlfs._residuals["R"])

    def predict(self, exog=None, transform=True):
        """The fixed-effects mean (no random effects), as statsmodels'
        predict: exog None for the fitted records (an array), a DataFrame or
        dict of the data's columns (through the formula; a Series by its
        index), or an array of the fixed design's columns."""
        model = self.model
        if exog is None:
            out = self.mlfs._fit.predict("R", model._model.kinds["R"].table, None, None, 0)
            return out[:, 0] if out.shape[1] == 1 else out
        X, index = model.design_of(exog, transform)
        records, units = model._tables(X)
        out = self.mlfs._fit.predict("R", records, units, None, 0)
        if out.shape[1] == 1:
            out = out[:, 0]
            return out if index is None else pd.Series(out, index=index)
        return out if index is None else pd.DataFrame(out, index=index,
                                                      columns=model.endog_names)

    def summary(self, alpha=0.05):
        """The table of statsmodels' MixedLMResults.summary(): the model's
        counts, then the coefficients and the random part's (co)variances."""
        return Summary(self, alpha)

    def __repr__(self):
        return (f"<mlfs.MixedLMResults: {self.model.formula!r}, {self.nobs} records in "
                f"{self.ngroups} groups, llf {self.llf:.6f}>")
