"""mlfs: maximum-likelihood estimation of two-level normal models with
missing outcomes, fitted in this process from pandas DataFrames.

    import mlfs
    res = mlfs.mixedlm("y ~ x + size", data, groups="school", re_formula="~x").fit()
    print(res.summary())
    res = mlfs.fit(units, pupils, teachers, w=["size"], z_r=["ses"],
                   design={"R": ["1 size", "1"], "C": "1"})
    imp = res.impute(m=20, seed=1)
"""

from ._core import version as _version
from .fit import fit
from .formula import MixedLM, mixedlm
from .imputation import Imputations
from .mixed_results import MixedLMResults
from .results import FitResult

__version__ = _version()
__all__ = ["fit", "mixedlm", "FitResult", "MixedLM", "MixedLMResults", "Imputations",
           "__version__"]
