"""mixedlm(): a formula over one DataFrame, in the call shape of statsmodels'
MixedLM.from_formula, made into the library's model through patsy.

The fixed part `formula` and the random part `re_formula` become patsy's
design matrices X and Z; the groups are the units. Each column of X has one
role in the two-level model, found from the data as in R's formulas:
  - "Intercept": the constant of the intercept's mean;
  - a column of Z (a random slope z): the constant of that slope's mean;
  - a column constant within every group (the library's unit_varies): a
    level-2 covariate w, a term of the intercept's mean;
  - any other column (varying within a group): a fixed d-covariate. A
    cross-level interaction x:w is one of these; it is the same model as w
    in the mean of x's slope.
Several outcomes: patsy's multivariate left side, "y1 + y2 ~ x" (a sum of
outcomes is I(y1 + y2)), each outcome with the same right side and its own
coefficients, random effects and level-1 (co)variances.
Missing values: an outcome may be NaN (the model's missing outcome); a
covariate or group that is missing is an error naming the column and the row
(missing="drop" drops those rows, as statsmodels does, outcomes included)."""

import ast

import numpy as np
import pandas as pd
import patsy

from . import _core, checks, model
from .fit import _loop_of, run
from .mixed_results import MixedLMResults

MISSING = ("none", "drop", "raise")
# NaN passes into the designs; the rows are checked here, by column.
KEEP_NA = patsy.NAAction(NA_types=[])
# Keyword arguments of statsmodels' MixedLM.fit that steer only its
# optimiser: the library's loop reaches the same maximum without them.
OPTIMISER = ("disp", "gtol", "maxiter", "eps", "maxcor", "ftol", "tol", "maxls")


def mixedlm(formula, data, re_formula=None, vc_formula=None, subset=None, use_sparse=False,
            missing="none", *, groups, eval_env=0):
    """The model of a formula over one DataFrame, as statsmodels'
    MixedLM.from_formula(formula, data, re_formula, vc_formula, groups=...):

    formula     the outcome and the fixed part, through patsy: C(), *, :,
                I(), np.log() etc. "y1 + y2 ~ ..." for several outcomes
    data        a DataFrame (or dict of arrays): one row per record, a
                group's own columns repeated in each of its rows
    groups      a column name of data, or an array of one label per row
    re_formula  the random part: None or "1" a random intercept, "~x" (or
                "x", "~C(f)") an intercept and the slopes of the columns
    vc_formula  variance components: not implemented (None)
    missing     "none": NaN outcomes are missing outcomes, a missing
                covariate or group an error; "drop": rows with any missing
                value in the formulas' columns or the groups dropped;
                "raise": any missing value an error
    eval_env    the namespace of the formulas' functions: 0 the caller's,
                -1 none
    Returns a MixedLM; its fit() fits it by maximum likelihood."""
    env = patsy.EvalEnvironment({}) if eval_env == -1 else \
        patsy.EvalEnvironment.capture(int(eval_env) + 1)
    return MixedLM(formula, data, groups, re_formula, vc_formula, subset, missing, env)


def _columns_of(text, data):
    """The columns of data that a formula's right or left side reads: the
    names in each factor's code, and Q("...")."""
    desc = patsy.ModelDesc.from_formula(text)
    found = []
    for term in list(desc.lhs_termlist) + list(desc.rhs_termlist):
        for factor in term.factors:
            tree = ast.parse(factor.code.strip(), mode="eval")
            for node in ast.walk(tree):
                name = None
                if isinstance(node, ast.Name):
                    name = node.id
                elif (isinstance(node, ast.Call) and isinstance(node.func, ast.Name)
                      and node.func.id == "Q" and node.args
                      and isinstance(node.args[0], ast.Constant)):
                    name = node.args[0].value
                if name in data.columns and name not in found:
                    found.append(name)
    return found


def _sides(formula):
    """The left and right sides of formula ("y ~ x"), as text."""
    if not isinstance(formula, str) or "~" not in formula:
        raise ValueError(f"formula must be a string 'outcome ~ fixed part', not {formula!r}")
    lhs, rhs = formula.split("~", 1)
    if not lhs.strip():
        raise ValueError(f"formula {formula!r} has no outcome: give 'outcome ~ fixed part'")
    return lhs, rhs


def _missing_row(data, cols):
    """The first (column, row position) among cols where data is missing."""
    for c in cols:
        bad = pd.isna(data[c]).to_numpy()
        if bad.any():
            return c, int(np.argmax(bad))
    return None


class MixedLM:
    """A mixed model of one DataFrame (mixedlm()), as the library fits it.

    exog, exog_re, endog   patsy's fixed design X, random design Z and the
                outcomes (a vector for one), as arrays; exog_names, exog_re_names, endog_names
                their columns (exog_re_names with the group's name for the
                intercept, as statsmodels names it)
    group_labels  the groups in increasing order; n_groups, nobs
    roles       per column of X its role: "intercept", "slope" (the mean of
                the random slope of that column), "unit" (a level-2
                covariate: constant within every group) or "fixed"
    """

    def __init__(self, formula, data, groups, re_formula, vc_formula, subset, missing, env):
        if vc_formula is not None:
            raise NotImplementedError("vc_formula (variance components) is not implemented: "
                                      "mlfs fits one random part per group, re_formula")
        if subset is not None:
            raise NotImplementedError("subset is not implemented: select the rows first, "
                                      "mixedlm(formula, data[subset], ...)")
        if missing not in MISSING:
            raise ValueError(f"missing must be 'none', 'drop' or 'raise', not {missing!r}")
        data = checks.as_frame(data, "data")
        lhs, rhs = _sides(formula)
        if re_formula is None:
            re_formula = "1"
        if not isinstance(re_formula, str):
            raise ValueError(f"re_formula must be a string such as '1' or '~x', not "
                             f"{re_formula!r}")
        re_text = re_formula if "~" in re_formula else "~" + re_formula
        if re_text.split("~", 1)[0].strip():
            raise ValueError(f"re_formula {re_formula!r} has a left side: give the random "
                             "part alone, e.g. '~x'")

        if isinstance(groups, str):
            if groups not in data.columns:
                have = ", ".join(f"'{c}'" for c in data.columns)
                raise ValueError(f"data: no column '{groups}' (groups); its columns are {have}")
            group_name, g = groups, data[groups]
        else:
            labels = np.asarray(groups)
            if labels.ndim != 1 or len(labels) != len(data):
                raise ValueError(f"groups must be a column name of data or an array of "
                                 f"{len(data)} labels, one per row")
            group_name, g = "Group", pd.Series(labels, index=data.index)
        outcomes = _columns_of(lhs + "~ 1", data)
        covariates = _columns_of("~" + rhs, data) + _columns_of(re_text, data)
        covariates = list(dict.fromkeys(c for c in covariates if c not in outcomes))
        data, g = self._rows(data, g, group_name, groups, outcomes, covariates, missing)

        Y, X = patsy.dmatrices(formula, data, NA_action=KEEP_NA, eval_env=env,
                               return_type="dataframe")
        Z = patsy.dmatrix(re_text, data, NA_action=KEEP_NA, eval_env=env,
                          return_type="dataframe")
        for what, M in (("fixed part", X), ("random part", Z)):
            bad = ~np.isfinite(M.to_numpy())
            if bad.any():
                r, c = np.argwhere(bad)[0]
                raise ValueError(f"data: column '{M.columns[c]}' of the {what} is "
                                 f"{M.iat[r, c]!r} in row {M.index[r]}; the designs must be "
                                 "finite numbers: drop or fill the row")
        if "Intercept" not in X.columns:
            raise NotImplementedError(f"a fixed part without an intercept ({formula!r}) is not "
                                      "implemented: mlfs estimates the mean of each group's "
                                      "intercept; keep the intercept")
        if "Intercept" not in Z.columns:
            raise NotImplementedError(f"a random part without an intercept ({re_formula!r}) is "
                                      "not implemented: mlfs gives each group a random "
                                      "intercept; keep it (e.g. '~x', not '0 + x')")
        # A random slope without a fixed column has its mean held at 0, as
        # statsmodels' (no element of the fixed effects).
        slopes = [c for c in Z.columns if c != "Intercept"]

        self.formula, self.re_formula, self.data = formula, re_formula, data
        self.design_info = X.design_info
        self.exog, self.exog_re = X.to_numpy(), Z.to_numpy()
        self.exog_names, self.endog_names = list(X.columns), list(Y.columns)
        self.exog_re_names = [group_name if c == "Intercept" else c for c in Z.columns]
        self.group_name = group_name
        self._Y = checks.outcomes(Y, "data", self.endog_names)
        self.endog = self._Y[:, 0] if self._Y.shape[1] == 1 else self._Y
        codes, labels = pd.factorize(g, sort=True)
        self.groups = g.to_numpy()
        self.group_labels = list(labels)
        self.n_groups = len(labels)
        self.nobs = len(data)
        self.group_sizes = np.bincount(codes, minlength=self.n_groups)
        self.k_fe, self.k_re = X.shape[1], Z.shape[1]
        self.k_re2 = self.k_re * (self.k_re + 1) // 2
        self._codes = codes.astype(np.int32)
        self._build(slopes, Z)

    @staticmethod
    def _rows(data, g, group_name, groups, outcomes, covariates, missing):
        """The rows of data the model takes, by `missing`, with their groups."""
        if missing == "drop":
            keep = (data[covariates + outcomes].notna().all(axis=1) & g.notna()).to_numpy()
            return data[keep], g[keep]
        look = covariates + (outcomes if missing == "raise" else [])
        found = _missing_row(data, look)
        if found is not None:
            c, pos = found
            role = "outcome" if c in outcomes else "covariate"
            raise ValueError(f"data: {role} column '{c}' is missing in row {data.index[pos]}; "
                             + ("give missing='none' to fit with missing outcomes, or "
                                "missing='drop' to drop the row" if role == "outcome" else
                                "covariates must be known in every row: fill it, drop the "
                                "row, or give missing='drop'"))
        bad = pd.isna(g).to_numpy()
        if bad.any():
            pos = int(np.argmax(bad))
            shown = f"column '{group_name}'" if isinstance(groups, str) else "the array groups"
            raise ValueError(f"data: the group ({shown}) is missing in row {data.index[pos]}; "
                             "every record needs its group: fill it, drop the row, or give "
                             "missing='drop'")
        return data, g

    def _build(self, slopes, Z):
        """The library's model: roles of X's columns, the units' and records'
        tables and the design of each coefficient's mean (the slopes' columns
        from Z; a slope without a column of X has a mean of 0)."""
        X, names = self.exog, self.exog_names
        rest = [j for j, c in enumerate(names) if c != "Intercept" and c not in slopes]
        varies = _core.unit_varies(np.ascontiguousarray(X[:, rest]), self._codes,
                                   self.n_groups) if rest else np.zeros(0, dtype=int)
        unit_cols = [j for j, v in zip(rest, varies) if v < 0]
        fixed_cols = [j for j, v in zip(rest, varies) if v >= 0]
        slope_cols = [names.index(c) for c in slopes if c in names]
        self.roles = {}
        for j, c in enumerate(names):
            self.roles[c] = ("intercept" if c == "Intercept" else "slope" if c in slopes else
                             "unit" if j in unit_cols else "fixed")
        self._cols = {"w": unit_cols, "z": slope_cols, "d": fixed_cols}
        self._held = [c in names for c in slopes]  # each slope: its mean is estimated
        w = [names[j] for j in unit_cols]
        z = list(slopes)
        d = [names[j] for j in fixed_cols]
        first = np.zeros(self.n_groups, dtype=np.intp)
        first[self._codes[::-1]] = np.arange(len(self._codes))[::-1]
        W = X[np.ix_(first, unit_cols)]
        Zm = Z[slopes].to_numpy() if slopes else np.zeros((X.shape[0], 0))
        D = X[:, fixed_cols]
        checks.full_rank("data", z + d, np.hstack([Zm, D]), True)
        checks.full_rank("data (one row per group)", w, W, True)

        labels = pd.Index(self.group_labels)
        frame = pd.DataFrame({self.group_name: labels[self._codes]}, index=self.data.index)
        for c, col in zip(self.endog_names, self._Y.T):
            frame[c] = col
        for c, col in zip(z + d, np.hstack([Zm, D]).T):
            frame[c] = col
        units_frame = pd.DataFrame({self.group_name: labels})
        for j, c in enumerate(w):
            units_frame[c] = W[:, j]
        ids = np.arange(1, self.n_groups + 1, dtype=np.int32)
        table = {"id": self._codes + 1, "y": self._Y, "z": Zm, "d": D}
        units = {"id": ids, "y": np.zeros((self.n_groups, 0)), "w": W}
        kind = model.Kind("R", "data", list(self.endog_names), z, d, frame, table)
        design = {"R": ([["1"] + w] + [["1"] if h else [] for h in self._held]) *
                  len(self.endog_names), "L2": []}
        self._model = model.Model(self.group_name, [], w, {"R": kind}, design, units,
                                  frame=units_frame)
        self._model.text = model.description(self._model)

    def fit(self, start_params=None, reml=False, niter_sa=0, do_cg=True, fe_pen=None,
            cov_pen=None, free=None, full_output=False, method=None, *, threads=None,
            loop="newton", progress=False, max_passes=0, **fit_kwargs):
        """Fits the model by maximum likelihood with the library, returning
        a MixedLMResults; the arguments are statsmodels' MixedLM.fit's, then
        the library's.

        reml        False (the default, where statsmodels' is True): maximum
                    likelihood; True: REML (with loop "newton"), llf
                    then the REML log-likelihood and aic, bic nan, as
                    statsmodels' of a REML fit
        threads, loop, progress, max_passes  as for mlfs.fit (progress
                    False: no line per pass)
        statsmodels' optimiser arguments (method, niter_sa, full_output and
        fit_kwargs such as maxiter or gtol) are taken and not used: the
        library's loop finds the maximum. start_params, fe_pen, cov_pen,
        free and do_cg=False are not implemented."""
        for name, value, default in (("start_params", start_params, None),
                                     ("fe_pen", fe_pen, None), ("cov_pen", cov_pen, None),
                                     ("free", free, None), ("do_cg", do_cg, True)):
            if value is not default:
                raise NotImplementedError(f"{name}={value!r} is not implemented: mlfs fits from "
                                          "its own start values, without penalties or fixed "
                                          "parameters")
        unknown = [k for k in fit_kwargs if k not in OPTIMISER]
        if unknown:
            raise TypeError(f"fit() got an unexpected keyword argument '{unknown[0]}'")
        loop = _loop_of(loop, None)
        res = run(self._model, None, threads, "observed", loop, progress, max_passes, reml)
        return MixedLMResults(self, res)

    def design_of(self, exog, transform=True):
        """The fixed design of new rows, and their index (None but for a
        DataFrame): a DataFrame or dict of the data's columns through the
        formula, or an array of X's columns; every number finite."""
        index = None
        if transform and isinstance(exog, (pd.DataFrame, dict)):
            X = patsy.dmatrix(self.design_info, exog, NA_action=KEEP_NA,
                              return_type="dataframe")
            index = X.index if isinstance(exog, pd.DataFrame) else None
            X = X.to_numpy()
        else:
            X = np.atleast_2d(np.asarray(exog, dtype=float))
            if X.ndim != 2 or X.shape[1] != self.k_fe:
                raise ValueError(f"exog has {X.shape[-1]} columns; the fixed design has "
                                 f"{self.k_fe}: {', '.join(self.exog_names)}")
        bad = ~np.isfinite(X)
        if bad.any():
            r, c = np.argwhere(bad)[0]
            raise ValueError(f"exog: column '{self.exog_names[c]}' is {X[r, c]!r} in row "
                             f"{r if index is None else index[r]}; give finite numbers")
        return X, index

    def _tables(self, X):
        """The library's records and units of rows of the fixed design X,
        each row its own unit (its level-2 covariates its own)."""
        n = X.shape[0]
        ids = np.arange(1, n + 1, dtype=np.int32)
        c = self._cols
        # A slope of mean 0 adds nothing to the fixed part: its z is 0 here.
        Zm = np.zeros((n, len(self._held)))
        Zm[:, np.flatnonzero(self._held)] = X[:, c["z"]]
        records = {"id": ids, "z": Zm,
                   "d": np.ascontiguousarray(X[:, c["d"]])}
        units = {"id": ids, "w": np.ascontiguousarray(X[:, c["w"]])}
        return records, units

    def __repr__(self):
        return (f"<mlfs.MixedLM: {self.formula!r}, random part {self.re_formula!r}, "
                f"{self.nobs} records in {self.n_groups} groups>")
