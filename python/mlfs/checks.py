"""Checks of the input frames, made before the fit starts. Each error is a
ValueError naming the frame, the column and the first bad row (its index
label), and saying what to do."""

from collections.abc import Iterable, Mapping

import numpy as np
import pandas as pd

ID_MIN, ID_MAX = -2147483648, 2147483647


def as_frame(x, what):
    """A DataFrame from a DataFrame or a dict of 1-D arrays of one length."""
    if isinstance(x, pd.DataFrame):
        return x
    if isinstance(x, Mapping):
        for k, v in x.items():
            if np.ndim(v) != 1:
                kind = "a scalar" if np.ndim(v) == 0 else f"an array of {np.ndim(v)} dimensions"
                raise ValueError(f"{what}: column '{k}' is {kind}, not a 1-D array; give one "
                                 "value per row")
        lengths = {k: len(np.asarray(v)) for k, v in x.items()}
        if len(set(lengths.values())) > 1:
            raise ValueError(f"{what}: the columns have different lengths ({lengths}); "
                             "give arrays of one length")
        return pd.DataFrame({k: np.asarray(v) for k, v in x.items()})
    raise ValueError(f"{what} must be a pandas DataFrame or a dict of numpy arrays, "
                     f"not {type(x).__name__}")


def names(value, what, frame, arg):
    """Column names from None, one name or a list of names, each a column of
    the frame and none twice."""
    if value is None:
        cols = []
    elif isinstance(value, str):
        cols = [value]
    elif isinstance(value, Iterable) and not isinstance(value, Mapping):
        cols = list(value)
    else:
        raise ValueError(f"{what}: {arg} must be a column name or a list of column names, "
                         f"not {value!r}")
    for c in cols:
        if c not in frame.columns:
            have = ", ".join(f"'{n}'" for n in frame.columns)
            raise ValueError(f"{what}: no column '{c}' ({arg}); its columns are {have}")
    seen = set()
    for c in cols:
        if c in seen:
            raise ValueError(f"{what}: column '{c}' is named twice in {arg}")
        seen.add(c)
    return cols


def disjoint(what, roles):
    """No column in two roles: roles is a list of (argument, columns)."""
    owner = {}
    for arg, cols in roles:
        for c in cols:
            if c in owner:
                raise ValueError(f"{what}: column '{c}' is both in {owner[c]} and in {arg}; "
                                 "give each column one role")
            owner[c] = arg


def _row(frame, pos):
    return frame.index[pos]


def _doubles(frame, what, col, role):
    s = frame[col]
    if not pd.api.types.is_numeric_dtype(s) or pd.api.types.is_complex_dtype(s):
        raise ValueError(f"{what}: {role} column '{col}' is not numeric (dtype {s.dtype}); "
                         + _advice(s, what, col, role))
    return s.to_numpy(dtype=float, na_value=np.nan)


def _advice(s, what, col, role):
    """How to make numbers of a column that is not numeric, by what it holds:
    numbers written as text convert; text and categories are coded."""
    ref = f"{what}['{col}']"
    if pd.api.types.is_complex_dtype(s):
        return "give real numbers, e.g. its real part, " + ref + ".to_numpy().real"
    if not isinstance(s.dtype, pd.CategoricalDtype) and (
            pd.api.types.is_object_dtype(s) or pd.api.types.is_string_dtype(s)):
        given = s.dropna()
        numbers = pd.to_numeric(given, errors="coerce")
        if numbers.notna().all():
            return f"it holds numbers as text: convert it, e.g. pd.to_numeric({ref})"
        pos = int(np.argmax(numbers.isna().to_numpy()))
        text = f"it holds text such as {given.iloc[pos]!r} (row {given.index[pos]}), not numbers: "
    elif isinstance(s.dtype, pd.CategoricalDtype):
        text = "it is categorical: "
    elif pd.api.types.is_datetime64_any_dtype(s):
        return f"code it as numbers, e.g. the days since the first, ({ref} - {ref}.min()).dt.days"
    elif pd.api.types.is_timedelta64_dtype(s):
        return f"code it as numbers, e.g. {ref}.dt.total_seconds()"
    else:
        return "convert it to numbers first"
    if role == "ID":
        return (text + "code the IDs as whole numbers, the same in every frame, e.g. "
                f"codes = {{k: i + 1 for i, k in enumerate(level2['{col}'].unique())}} and "
                f"{ref}.map(codes)")
    levels = list(s.dropna().unique())
    if len(levels) == 2:
        coded = f"{ref}.map({{{levels[0]!r}: 0, {levels[1]!r}: 1}})"
    elif isinstance(s.dtype, pd.CategoricalDtype):
        coded = f"{ref}.cat.codes"
    else:
        coded = f"{ref}.map({{...}})"
    return (text + f"code it as numbers, e.g. {coded}, or as indicator columns, "
            f"pd.get_dummies({ref}, drop_first=True, dtype=float)")


def ids(frame, what, col):
    """The ID column as int32: whole numbers in the 32-bit range."""
    x = _doubles(frame, what, col, "ID")
    bad = ~np.isfinite(x) | (x != np.round(x)) | (x < ID_MIN) | (x > ID_MAX)
    if bad.any():
        pos = int(np.argmax(bad))
        raise ValueError(f"{what}: ID column '{col}' is {x[pos]!r} in row {_row(frame, pos)}; "
                         f"IDs are whole numbers from {ID_MIN} to {ID_MAX}")
    return x.astype(np.int32)


def covariates(frame, what, cols):
    """Covariate columns as an n x k matrix of finite doubles."""
    out = np.empty((len(frame), len(cols)))
    for j, c in enumerate(cols):
        x = _doubles(frame, what, c, "covariate")
        bad = ~np.isfinite(x)
        if bad.any():
            pos = int(np.argmax(bad))
            raise ValueError(f"{what}: covariate column '{c}' is {x[pos]!r} in row "
                             f"{_row(frame, pos)}; covariates must be finite numbers: drop "
                             "or fill the row")
        out[:, j] = x
    return out


def outcomes(frame, what, cols):
    """Outcome columns as an n x k matrix, NaN where missing; each observed
    somewhere."""
    out = np.empty((len(frame), len(cols)))
    for j, c in enumerate(cols):
        x = _doubles(frame, what, c, "outcome")
        bad = np.isinf(x)
        if bad.any():
            pos = int(np.argmax(bad))
            raise ValueError(f"{what}: outcome column '{c}' is {x[pos]!r} in row "
                             f"{_row(frame, pos)}; a missing outcome is NaN")
        if len(x) > 0 and np.isnan(x).all():
            raise ValueError(f"{what}: outcome column '{c}' is missing (NaN) in every row; "
                             "the model cannot be estimated without it: drop it")
        out[:, j] = x
    return out


def unique_ids(frame, what, col, x):
    """Each unit once."""
    dup = pd.Series(x).duplicated().to_numpy()
    if dup.any():
        pos = int(np.argmax(dup))
        first = int(np.argmax(x == x[pos]))
        raise ValueError(f"{what}: ID column '{col}' has {x[pos]} twice, in rows "
                         f"{_row(frame, first)} and {_row(frame, pos)}; each unit takes one row")


def known_ids(frame, what, col, x, units):
    """Every record's unit is a row of level2."""
    orphan = ~np.isin(x, units)
    if orphan.any():
        pos = int(np.argmax(orphan))
        raise ValueError(f"{what}: ID {x[pos]} in row {_row(frame, pos)} (column '{col}') has "
                         "no unit in level2; add the unit or drop its records")


def full_rank(what, cols, X, intercept):
    """No covariate constant (beside the intercept) or a linear combination of
    the columns before it, judged on the centred and scaled columns."""
    basis = []
    for j, c in enumerate(cols):
        x = X[:, j]
        centre = x.mean() if intercept else 0.0
        v = x - centre
        scale = np.sqrt(np.mean(v * v))
        if not scale > 1e-12 * max(1.0, abs(centre)):
            raise ValueError(f"{what}: covariate column '{c}' is constant ({x[0]!r}); it "
                             "cannot be told apart from the intercept: drop it")
        v = v / scale
        for b in basis:
            v = v - (b @ v) / len(v) * b
        rest = np.sqrt(np.mean(v * v))
        if rest < 1e-8:
            earlier = ", ".join(f"'{n}'" for n in cols[:j])
            raise ValueError(f"{what}: covariate column '{c}' is a linear combination of "
                             f"{earlier}{' and the intercept' if intercept else ''}; drop one "
                             "of them")
        basis.append(v / rest)
