"""The model of the columns: the shape as a profile description, the
library's tables and the start values (the names of the parameters are the
library's, in the columns' names: mlfs._core.Fit.labels).

Order (the library's): alpha = [the fixed coefficients of kind R (outcome by
outcome), of kind C, the mean terms of the kind-R unit coefficients
(outcome-major: outcome 1's intercept and z-slopes, then outcome 2's), of
the kind-C ones, of the level-2 outcomes], then the distinct elements of v2,
sgRR and sgCC, each row by row along the upper triangle."""

from dataclasses import dataclass, field

import numpy as np
import pandas as pd

from . import checks


@dataclass
class Kind:
    """One kind of record: its frame's name, outcome, z and d columns, and
    its table."""
    name: str        # "R" or "C"
    what: str        # the argument, in messages: "kind_r"
    y: list
    z: list
    d: list
    frame: object = None  # the input, as a DataFrame
    table: dict = field(default_factory=dict)

    def coefficients(self):
        return ["(Intercept)"] + self.z


@dataclass
class Model:
    id: str
    y2: list
    w: list
    kinds: dict            # "R" and, with a second kind, "C"
    design: dict           # "R", "C": a list of term lists per coefficient ([]: a mean of 0); "L2": per outcome
    units: dict            # the level-2 table
    text: str = ""
    frame: object = None   # the level-2 input, as a DataFrame


def _groups(value, q, per, w, key):
    """The design of `key` as one list of terms per coefficient: from a list
    of groups (each a list of terms or a string of blank-separated terms: 1
    or a name of w), q long or `per` long (then the same for every outcome),
    or from one string, the terms of every coefficient's mean."""
    if isinstance(value, str):
        value = [value] * q
    groups = [g.split() if isinstance(g, str) else list(g) for g in value]
    if len(groups) == per and per != q:
        groups = groups * (q // per)
    if len(groups) != q:
        raise ValueError(f"design['{key}'] has {len(groups)} groups of terms; give one per "
                         f"coefficient ({q}, outcome by outcome)" +
                         (f" or one per coefficient of an outcome ({per})" if per != q else ""))
    out = []
    for g, terms in enumerate(groups):
        if not terms:
            raise ValueError(f"design['{key}'], group {g + 1}: no term (give 1 for a constant "
                             "mean, or 0 for a mean of 0)")
        if [str(t) for t in terms] == ["0"]:
            out.append([])  # the mean is 0: no element of alpha
            continue
        seen = []
        for t in terms:
            t = "1" if t in (1, "1") else t
            if t in (0, "0"):
                raise ValueError(f"design['{key}'], group {g + 1}: 0 (a mean of 0) is given "
                                 "with other terms: give 0 alone")
            if t != "1" and t not in w:
                raise ValueError(f"design['{key}'], group {g + 1}: '{t}' is not a term (1 for "
                                 f"the constant, or a level-2 covariate of w: {w})")
            if t in seen:
                raise ValueError(f"design['{key}'], group {g + 1}: the term '{t}' is given twice")
            seen.append(t)
        out.append(seen)
    return out


# y2 unstated: "y" of level2, none without level2.
Y2_DEFAULT = object()


def _named(cols):
    """Whether a column argument names a column (not None nor empty)."""
    return cols is not None and (isinstance(cols, str) or len(list(cols)) > 0)


def _units_of_ids(kind_r, kind_c, id):
    """The level-2 frame when none is given: the distinct IDs of the records,
    in increasing order (the IDs are checked as the records' are)."""
    found = []
    for what, frame in (("kind_r", kind_r), ("kind_c", kind_c)):
        if frame is None:
            continue
        frame = checks.as_frame(frame, what)
        if id not in frame.columns:
            raise ValueError(f"{what}: no ID column '{id}'; name it with id=")
        found.append(checks.ids(frame, what, id))
    ids = np.unique(np.concatenate(found)) if found else np.zeros(0, dtype=np.int32)
    return pd.DataFrame({id: ids})


def _design_needed(key, kind, w):
    """The error of a design left unstated while there are level-2
    covariates: what to give, for this key's coefficients."""
    if key == "L2":
        example, shared = "'1 " + " ".join(w) + "'", ""
    else:
        groups = ["1 " + " ".join(w)] + ["1"] * len(kind.z)
        example = "[" + ", ".join(repr(g) for g in groups) + "]"
        shared = (f", or one string for the same terms in every mean, "
                  f"design={{'{key}': '1 {' '.join(w)}'}}")
    what = "the level-2 outcomes'" if key == "L2" else f"kind {key}'s coefficients'"
    per = "outcome" if key == "L2" else "coefficient (the intercept, then each z)"
    return ValueError(f"design['{key}'] is needed: with level-2 covariates (w={w}) give "
                      f"{what} means their terms, one group per {per}, e.g. "
                      f"design={{'{key}': {example}}}{shared}")


def build(level2, kind_r, kind_c, id, y2, y_r, y_c, w, z_r, d_r, z_c, d_c, design):
    """The model of the frames and columns, checked. Every column has the
    role it is named in: w, z and d are none unless named; level2 None takes
    the units from the records' IDs (no level-2 outcome or covariate)."""
    if kind_r is None:
        raise ValueError("kind_r is needed: the records of the first kind")
    if level2 is None:
        if y2 is not Y2_DEFAULT and _named(y2):
            raise ValueError(f"y2={y2!r} names a level-2 outcome, but there is no level2 "
                             "frame: give level2 (the units, one row each), or y2=None")
        if _named(w):
            raise ValueError(f"w={w!r} names level-2 covariates, but there is no level2 "
                             "frame: give level2 (the units, one row each)")
        units = _units_of_ids(kind_r, kind_c, id)
        y2 = None
    else:
        units = checks.as_frame(level2, "level2")
        if y2 is Y2_DEFAULT:
            y2 = "y"
    if len(units) == 0:
        raise ValueError("level2 has no rows")
    if id not in units.columns:
        raise ValueError(f"level2: no ID column '{id}'; name it with id=")
    y2 = checks.names(y2, "level2", units, "y2")
    w = checks.names(w, "level2", units, "w")
    checks.disjoint("level2", [("id", [id]), ("y2", y2), ("w", w)])

    kinds = {}
    for name, what, frame, y, z, d in (("R", "kind_r", kind_r, y_r, z_r, d_r),
                                       ("C", "kind_c", kind_c, y_c, z_c, d_c)):
        if frame is None:
            continue
        frame = checks.as_frame(frame, what)
        if len(frame) == 0:
            raise ValueError(f"{what} has no rows")
        if id not in frame.columns:
            raise ValueError(f"{what}: no ID column '{id}'; name it with id=")
        y = checks.names(y, what, frame, "y_" + name.lower())
        if not y:
            raise ValueError(f"{what}: give at least one outcome column (y_{name.lower()}=)")
        z = checks.names(z, what, frame, "z_" + name.lower())
        d = checks.names(d, what, frame, "d_" + name.lower())
        checks.disjoint(what, [("id", [id]), ("y_" + name.lower(), y),
                               ("z_" + name.lower(), z), ("d_" + name.lower(), d)])
        kinds[name] = Kind(name, what, y, z, d, frame)

    design = dict(design or {})
    for key in design:
        if key not in ("R", "C", "L2") or (key == "C" and "C" not in kinds):
            raise ValueError(f"design has the key '{key}'; its keys are 'R'" +
                             (", 'C'" if "C" in kinds else "") + " and 'L2'")
    if "L2" in design and not y2:
        raise ValueError("design['L2'] is given, but there is no level-2 outcome (y2)")
    for k, kind in kinds.items():
        if k in design:
            per = len(kind.coefficients())
            design[k] = _groups(design[k], per * len(kind.y), per, w, k)
    if "L2" in design:
        design["L2"] = _groups(design["L2"], len(y2), 1, w, "L2")
    for key in list(kinds) + (["L2"] if y2 else []):
        if key not in design:
            if w:
                raise _design_needed(key, kinds.get(key), w)
            q = len(y2) if key == "L2" else len(kinds[key].coefficients()) * len(kinds[key].y)
            design[key] = [["1"]] * q
    design.setdefault("L2", [])

    # The data, checked: IDs, outcomes, covariates, then the links by ID.
    uid = checks.ids(units, "level2", id)
    checks.unique_ids(units, "level2", id, uid)
    W = checks.covariates(units, "level2", w)
    checks.full_rank("level2", w, W, True)
    table2 = {"id": uid, "y": checks.outcomes(units, "level2", y2), "w": W}
    for kind in kinds.values():
        frame = kind.frame
        rid = checks.ids(frame, kind.what, id)
        checks.known_ids(frame, kind.what, id, rid, uid)
        Z = checks.covariates(frame, kind.what, kind.z)
        D = checks.covariates(frame, kind.what, kind.d)
        intercept = any("1" in g for g in design[kind.name])
        checks.full_rank(kind.what, kind.z + kind.d, np.hstack([Z, D]), intercept)
        kind.table = {"id": rid, "y": checks.outcomes(frame, kind.what, kind.y), "z": Z, "d": D}

    m = Model(id, y2, w, kinds, design, table2, frame=units)
    m.text = description(m)
    return m


def description(m):
    """The profile description of the model, with its design spelt out."""
    def terms(g):
        if not g:
            return "0"
        return " ".join("1" if t == "1" else f"w{m.w.index(t) + 1}" for t in g)

    R, C = m.kinds["R"], m.kinds.get("C")
    lines = ["name = python", f"nW2 = {len(m.w)}",
             f"nZR = {len(R.z)}", f"nDR = {len(R.d)}",
             f"nZC = {len(C.z) if C else 0}", f"nDC = {len(C.d) if C else 0}",
             f"nY2 = {len(m.y2)}", f"nYR = {len(R.y)}", f"nYC = {len(C.y) if C else 0}",
             "xbetaR = " + " | ".join(terms(g) for g in m.design["R"])]
    if C:
        lines.append("xbetaC = " + " | ".join(terms(g) for g in m.design["C"]))
    if m.y2:
        lines.append("xbetaY = " + " | ".join(terms(g) for g in m.design["L2"]))
    return "\n".join(lines) + "\n"


def _spread(y):
    """The outcomes' variances, 1 where there is none to take."""
    out = []
    for j in range(y.shape[1]):
        x = y[:, j][~np.isnan(y[:, j])]
        v = x.var(ddof=1) if len(x) > 1 else np.nan
        out.append(v if np.isfinite(v) and v > 0 else 1.0)
    return np.array(out)


def start_values(m, sizes):
    """Diagonal v2 and level-1 covariances from the outcomes' variances (half
    of each to the unit's intercept and to the level-1 error, a twentieth to
    each slope), alpha 0."""
    diag, sig = [], {}
    for kind in m.kinds.values():
        v = _spread(kind.table["y"])
        sig[kind.name] = np.diag(v / 2)
        for vj in v:
            diag += [vj / 2] + [vj / 20] * len(kind.z)
    if m.y2:
        diag += list(_spread(m.units["y"]) / 2)
    return {"v2": np.diag(diag), "alpha": np.zeros(sizes["nalpha"]), "sgRR": sig["R"],
            "sgCC": sig.get("C", np.zeros((0, 0)))}


def given_start(start, sizes):
    """Start values given as a dict of v2, alpha, sgRR and sgCC, or as the
    numbers of an initial-value file in its order."""
    d2, na, nR, nC = sizes["d2"], sizes["nalpha"], sizes["nYR"], sizes["nYC"]
    need = {"v2": d2 * d2, "alpha": na, "sgRR": nR * nR, "sgCC": nC * nC}
    if isinstance(start, dict):
        unknown = set(start) - set(need)
        if unknown:
            raise ValueError(f"start has the key(s) {sorted(unknown)}; its keys are "
                             "v2, alpha, sgRR and sgCC")
        parts = {k: np.asarray(start.get(k, np.zeros(0)), dtype=float).ravel() for k in need}
        for k, n in need.items():
            if parts[k].size != n:
                raise ValueError(f"start['{k}'] has {parts[k].size} numbers; the model needs "
                                 f"{n}")
    else:
        x = np.asarray(start, dtype=float).ravel()
        total = sum(need.values())
        if x.size != total:
            parts = f"v2 ({d2} x {d2}), alpha ({na}), sgRR ({nR} x {nR})"
            parts += f", sgCC ({nC} x {nC})" if nC > 0 else ""
            raise ValueError(f"start has {x.size} numbers; the model needs {total}: {parts}, "
                             "in this order")
        parts, at = {}, 0
        for k, n in need.items():
            parts[k] = x[at:at + n]
            at += n
    if not np.isfinite(np.concatenate(list(parts.values()))).all():
        raise ValueError("start holds a number that is not finite")
    for k, n in (("v2", d2), ("sgRR", nR), ("sgCC", nC)):
        if n > 0:
            try:
                np.linalg.cholesky(parts[k].reshape(n, n))
            except np.linalg.LinAlgError:
                raise ValueError(f"start['{k}'] is not positive definite; give a covariance "
                                 "matrix (a diagonal of variances will do)") from None
    return parts
