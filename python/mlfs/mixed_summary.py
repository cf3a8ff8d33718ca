"""The text of a mixedlm() fit's summary, laid out as statsmodels'
MixedLMResults.summary(): a title, the model's figures in two columns of
name and value, then the table of the coefficients (Coef., Std.Err., z,
P>|z| and the interval) and of the random part's (co)variances (Coef. and
Std.Err. only), between rules."""

import math
from statistics import NormalDist

import numpy as np
import pandas as pd

TITLE = "Mixed Linear Model Regression Results"


def _cell(x):
    return f"{x:.3f}" if np.isfinite(x) else ""


class Summary:
    """tables: the model's figures (a DataFrame of four columns of text)
    and the coefficients (a DataFrame of text); str() or as_text() the
    layout."""

    def __init__(self, res, alpha=0.05):
        model = res.model
        sizes = model.group_sizes
        multi = isinstance(res.scale, pd.DataFrame)
        info = [("Model:", "MixedLM"), ("No. Observations:", str(res.nobs)),
                ("No. Groups:", str(res.ngroups)),
                ("Min. group size:", "%.0f" % sizes.min()),
                ("Max. group size:", "%.0f" % sizes.max()),
                ("Mean group size:", "%.1f" % sizes.mean()),
                ("Dependent Variable:", ", ".join(model.endog_names)),
                ("Method:", res.method),
                ("Scale:", "see Residual rows" if multi else "%.4f" % res.scale),
                ("Log-Likelihood:", "%.4f" % res.llf),
                ("Converged:", "Yes" if res.converged else "No")]
        half = (len(info) + 1) // 2
        left, right = info[:half], info[half:] + [("", "")] * (2 * half - len(info))
        self.tables = [pd.DataFrame([[a, b, c, d] for (a, b), (c, d) in zip(left, right)])]

        k = len(res.fe_params)
        se = res.bse.to_numpy()
        z = NormalDist().inv_cdf(1 - alpha / 2)
        rows = []
        for i, name in enumerate(res.params.index):
            if i < k:
                b, s = res.params.iloc[i], se[i]
                t = b / s
                p = math.erfc(abs(t) / math.sqrt(2)) if np.isfinite(t) else np.nan
                rows.append([_cell(v) for v in (b, s, t, p, b - z * s, b + z * s)])
            else:
                rows.append([_cell(res._re_shown[i - k]), _cell(res.bse_re.iloc[i - k]),
                             "", "", "", ""])
        columns = ["Coef.", "Std.Err.", "z", "P>|z|", "[" + str(alpha / 2),
                   str(1 - alpha / 2) + "]"]
        self.tables.append(pd.DataFrame(rows, index=res.params.index, columns=columns))
        self.title = TITLE

    def as_text(self):
        info, coef = self.tables
        index = [str(i) for i in coef.index]
        wi = max(len(s) for s in index)
        widths = [max(len(h), *(len(v) for v in coef[h])) for h in coef.columns]
        head = " " * wi + "".join(" " + h.rjust(w) for h, w in zip(coef.columns, widths))
        body = [i.ljust(wi) + "".join(" " + v.rjust(w) for v, w in zip(row, widths))
                for i, row in zip(index, coef.itertuples(index=False))]
        width = len(head)
        cols = [max(len(v) for v in info[j]) for j in range(4)]
        spare = max(width - sum(cols), 4)
        pads = [spare // 4 + (1 if j < spare % 4 else 0) for j in range(4)]
        lines = ["".join(str(v).ljust(w + p) for v, w, p in zip(row, cols, pads))
                 for row in info.itertuples(index=False)]
        width = max(width, max(len(s) for s in lines))
        title = " " * max(0, (width - len(TITLE)) // 2) + TITLE
        out = [title, "=" * width, *lines, "-" * width, head, "-" * width, *body, "=" * width]
        return "\n".join(out) + "\n"

    def __str__(self):
        return self.as_text()

    def __repr__(self):
        return self.as_text()
