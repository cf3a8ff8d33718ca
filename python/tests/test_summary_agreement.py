"""One fit three ways: `mlfs --profile` on the data of the stored w run
(tests/summary/fixtures/w), summarised by mlfs_summary, and the same
numbers fitted in this process, both with the package's default loop and
standard errors. The package's names of the parameters are the library's,
which mlfs_summary prints (the data's columns carry the generic names, w1
... and d1 ...); its boundary flag (this fit is near the boundary) and the
rank of v2 are the summary's too."""

import csv
import os
import re
import shutil
import subprocess

import mlfs

from conftest import EXAMPLES, PROGRAMS, SOURCE
from test_boundary import stored_run


def test_names_flag_and_rank_are_mlfs_summarys(tmp_path):
    stored = os.path.join(SOURCE, "tests", "summary", "fixtures", "w")
    for f in EXAMPLES["w"]["files"] + (EXAMPLES["w"]["init"],):
        shutil.copy(os.path.join(stored, f), tmp_path)
    env = {k: v for k, v in os.environ.items() if not k.startswith("MLFS_")}
    env.update(MLFS_ACCEL="newton", MLFS_SE="observed")
    subprocess.run([os.path.join(PROGRAMS, "mlfs"), "--profile",
                    os.path.join(SOURCE, "profiles", "L1Cw8Rw1R2A.profile")],
                   cwd=tmp_path, env=env, check=True, stdout=subprocess.DEVNULL)
    summary = subprocess.run([os.path.join(PROGRAMS, "mlfs_summary"), "L1Cw8Rw1R2A", "--csv",
                              "rows.csv"], cwd=tmp_path, env=env, check=True,
                             capture_output=True, text=True).stdout
    with open(tmp_path / "rows.csv", encoding="utf-8", newline="") as f:
        rows = list(csv.DictReader(f))

    e, _ = stored_run("w")
    res = mlfs.fit(e["level2"], e["kind_r"], e["kind_c"], **e["roles"], start=e["start"],
                   progress=False)
    assert list(res.params.index) == [r["name"] for r in rows]

    flag = re.search(r"\nBOUNDARY FLAG: (.*)\n", summary)
    assert flag is not None and res.boundary()["flag"] == flag.group(1)
    rank = re.search(r"\n +v2 has rank (\d+) of (\d+) at the maximum\n", summary)
    assert res.v2_rank == (int(rank.group(1)) if rank else res.sizes["d2"])
