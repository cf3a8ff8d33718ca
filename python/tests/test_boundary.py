"""The boundary check of a fit is the library's: FitResult.boundary() of a
fit of the stored runs' data (tests/summary/fixtures), with the plain passes
and S2I's standard errors as the program ran them, gives the flag and the
figures of mlfs_summary's stored report of that run (the w run is near the
boundary). R's summary() is held to mlfs_summary the same way (r/mlfs
tests, test-fit.R)."""

import os
import re

import pytest

from conftest import EXAMPLES, SOURCE, read_data_file, read_numbers, roles
from test_examples import fit_example


def stored_run(name):
    """The data and start values of the stored run, and mlfs_summary's report of it."""
    e = EXAMPLES[name]
    folder = os.path.join(SOURCE, "tests", "summary", "fixtures", name)
    L2, R, C = (os.path.join(folder, f) for f in e["files"])
    data = dict(level2=read_data_file(L2, e["w"]), kind_r=read_data_file(R, e["r"][0] + e["r"][1]),
                kind_c=read_data_file(C, e["c"][0] + e["c"][1]),
                start=read_numbers(os.path.join(folder, e["init"])), z_r=e["r"][0],
                z_c=e["c"][0], roles=roles(name))
    with open(os.path.join(folder, "expected_summary.txt"), encoding="utf-8") as f:
        return data, f.read()


@pytest.mark.parametrize("name,flag", [("sim", None), ("w", "near the boundary")])
def test_the_flag_is_mlfs_summarys(name, flag):
    data, text = stored_run(name)
    b = fit_example(data, name, loop="none", se="opg").boundary("opg")
    found = re.search(r"\nBOUNDARY FLAG: (.*)\n", text)
    assert (found.group(1) if found else None) == flag
    assert b["flag"] == flag
    assert ("\nNo boundary flag: " in text) == (flag is None)
    assert "  eigenvalues of v2: smallest %.6g, largest %.6g, ratio %.6g\n" % (
        b["min_eigen"], b["max_eigen"], b["ratio"]) in text
    assert "  se of the smallest eigenvalue: %.6g, so it is %.2f se from 0\n" % (
        b["min_eigen_se"], b["min_eigen"] / b["min_eigen_se"]) in text
    # The pair by the summary's names of the rows of v2, the library's.
    assert "  largest |correlation|: %.6f (%s, %s)\n" % (b["max_cor"], *b["cor_pair"]) in text
    assert b["flags"]["eigen_se"] == (flag is not None) and b["nonpositive"] == []
