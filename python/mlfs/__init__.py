"""mlfs: maximum-likelihood estimation of two-level normal models with
missing outcomes, fitted in this process from pandas DataFrames.

    import mlfs
    res = mlfs.fit(units, pupils, teachers, w=["size"], z_r=["ses"])
    print(res.summary())
    imp = res.impute(m=20, seed=1)
"""

from ._core import version as _version
from .fit import fit
from .imputation import Imputations
from .results import FitResult

__version__ = _version()
__all__ = ["fit", "FitResult", "Imputations", "__version__"]
