"""The library's unit columns (_core.unit_varies) and means of records
(_core.Fit.predict) through the glue, on examples/sim."""

import numpy as np
import pytest

import mlfs
from mlfs import _core


def test_unit_varies_first_rows_from_0():
    X = np.array([[5.0, 1.0, np.nan], [5.0, 1.0, np.nan], [7.0, 2.0, 0.0], [7.0, 3.0, -0.0]])
    unit = np.array([0, 0, 1, 1])
    assert _core.unit_varies(X, unit, 2).tolist() == [-1, 3, -1]
    with pytest.raises(ValueError, match=r"^row 4 has the unit code 2: the codes run from 0 "
                                         r"to units - 1 \(1\)$"):
        _core.unit_varies(X, np.array([0, 0, 1, 2]), 2)


def test_predict_of_the_fits_records_and_of_a_new_unit(example):
    e = example("sim")
    res = mlfs.fit(e["level2"], e["kind_r"], e["kind_c"], z_r=["z1"], z_c=["z1"],
                   start=e["start"], progress=False)
    fit, m = res._fit, res.model
    resid = fit.residuals()
    for i, k in enumerate(["R", "C"]):
        t = m.kinds[k].table
        own = fit.predict(k, t)
        assert own.shape == (len(t["id"]), 1)
        # The units as a table are the fit's own: the same doubles.
        assert np.array_equal(fit.predict(k, t, units=m.units, level=1), own)
        y = np.asarray(t["y"])
        seen = ~np.isnan(y)
        np.testing.assert_allclose(own[seen] + resid[i][seen], y[seen], rtol=0, atol=1e-5)
        off = np.arange(len(t["id"]), dtype=float)
        np.testing.assert_allclose(fit.predict(k, t, offset=off, level=0),
                                   fit.predict(k, t, level=0) + off[:, None], rtol=1e-13)
    # A unit the fit does not hold has no deviation; a unit missing from the
    # units is named.
    rec = {"id": np.array([999]), "z": np.array([[0.5]]), "d": np.array([[1.0]])}
    units = {"id": np.array([999]), "w": np.array([[0.2]])}
    assert fit.predict("R", rec, units, level=1)[0, 0] == fit.predict("R", rec, units, level=0)[0, 0]
    with pytest.raises(ValueError, match=r"^Row 1 \(ID 999\) of the kind-R records: no unit of "
                                         r"the fit's level-2 units has this ID"):
        fit.predict("R", rec)
