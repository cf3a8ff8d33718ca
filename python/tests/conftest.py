"""Fixtures of the tests: the bundled examples as DataFrames, and the
program mlfs of the build run on their files.

MLFS_SOURCE_DIR (default: the clone this folder is in) gives examples/ and
profiles/; MLFS_PROGRAM_DIR (default: its build/) the program mlfs."""

import os
import shutil
import subprocess

import numpy as np
import pandas as pd
import pytest

SOURCE = os.environ.get("MLFS_SOURCE_DIR") or os.path.dirname(
    os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PROGRAMS = os.environ.get("MLFS_PROGRAM_DIR") or os.path.join(SOURCE, "build")

# Per example: its folder, profile, files, the columns of each file after
# the ID and the outcome, and the level-2 design of its profile (examples/w:
# xbetaR_layout = first_five_and_constant; every other mean takes 1 and all
# of w).
W7 = "1 " + " ".join(f"w{i}" for i in range(1, 8))
EXAMPLES = {
    "sim": dict(profile="sim.profile", files=("simL2.dat", "simL1R.dat", "simL1C.dat"),
                init="sim.init", w=["w1"], r=(["z1"], ["d1"]), c=(["z1"], ["d1"]),
                design={"R": "1 w1", "C": "1 w1", "L2": "1 w1"}),
    "w": dict(profile="L1Cw8Rw1R2A.profile", files=("L2wA.dat", "L1Rw1.dat", "L1Cw8.dat"),
              init="L1Cw8Rw1R2A.init", w=[f"w{i}" for i in range(1, 8)],
              r=(["z1"], [f"d{i}" for i in range(1, 6)]),
              c=([f"z{i}" for i in range(1, 4)], [f"d{i}" for i in range(1, 9)]),
              design={"R": ["1 w1 w2 w3 w4", "1"], "C": W7, "L2": W7}),
}


def roles(name):
    """The keyword arguments of mlfs.fit that give every column of an
    example its role, as its profile does."""
    e = EXAMPLES[name]
    return dict(w=e["w"], z_r=e["r"][0], d_r=e["r"][1], z_c=e["c"][0], d_c=e["c"][1],
                design=e["design"])


def read_data_file(path, covariates):
    """A data file as the programs read it: records of ID, outcome and the
    covariates, line breaks aside; an outcome token that is not a number is
    a missing outcome."""
    with open(path, encoding="ascii") as f:
        tokens = np.array(f.read().split(), dtype=object).reshape(-1, 2 + len(covariates))

    def number(t):
        try:
            return float(t)
        except ValueError:
            return np.nan

    out = {"id": tokens[:, 0].astype(np.int64), "y": np.array([number(t) for t in tokens[:, 1]])}
    for j, c in enumerate(covariates):
        out[c] = tokens[:, 2 + j].astype(float)
    return pd.DataFrame(out)


def read_numbers(path):
    with open(path, encoding="ascii") as f:
        return [float(t) for t in f.read().split()]


@pytest.fixture(scope="session")
def source_dir():
    """The clone whose examples, profiles and README the tests read."""
    return SOURCE


@pytest.fixture(scope="session")
def example():
    """example(name): the frames of a bundled example and the numbers of its
    initial-value file."""
    cache = {}

    def load(name):
        if name not in cache:
            e = EXAMPLES[name]
            folder = os.path.join(SOURCE, "examples", name)
            L2, R, C = (os.path.join(folder, f) for f in e["files"])
            cache[name] = dict(
                level2=read_data_file(L2, e["w"]),
                kind_r=read_data_file(R, e["r"][0] + e["r"][1]),
                kind_c=read_data_file(C, e["c"][0] + e["c"][1]),
                start=read_numbers(os.path.join(folder, e["init"])),
                z_r=e["r"][0], z_c=e["c"][0], roles=roles(name))
        return cache[name]

    return load


@pytest.fixture(scope="session")
def program_run(tmp_path_factory):
    """program_run(name): the lines of the .alp file that `mlfs --profile`
    writes for the example, run with the plain passes (MLFS_ACCEL=none) in a
    scratch copy of its folder."""
    program = os.path.join(PROGRAMS, "mlfs")
    if not os.access(program, os.X_OK):
        pytest.fail(f"no program {program}: build it first (cmake --build build), or set "
                    "MLFS_PROGRAM_DIR")
    cache = {}

    def run(name):
        if name not in cache:
            e = EXAMPLES[name]
            folder = tmp_path_factory.mktemp(name) / name
            shutil.copytree(os.path.join(SOURCE, "examples", name), folder)
            env = dict(os.environ, MLFS_ACCEL="none")
            env.pop("MLFS_SE", None)
            subprocess.run([program, "--profile", os.path.join(SOURCE, "profiles", e["profile"])],
                           cwd=folder, env=env, check=True, stdout=subprocess.DEVNULL)
            alp = os.path.splitext(e["init"])[0] + ".alp"
            with open(folder / alp, encoding="ascii") as f:
                cache[name] = f.read().splitlines()
        return cache[name]

    return run
