#!/usr/bin/env python3
"""Writes the seed corpus of the start-up fuzz targets into fuzz/corpus/<profile>/:
a few valid small data sets (from make_data.py) and broken variants of them.
An input is the L2, L1R and L1C files and the initial-value file, joined by
the byte 0xFF.

Usage: make_corpus.py [BUILD_FOLDER]
With a build folder (holding mlfs_sim and mlfs_w) it also writes a seed that
converges in two passes: a data set whose initial values are the program's
own final estimates for it, so that the close-down is reached too."""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SEP = b"\xff"
NAMES = {
    "sim": ("simL2.dat", "simL1R.dat", "simL1C.dat", "sim.init"),
    "w": ("L2wA.dat", "L1Rw1.dat", "L1Cw8.dat", "L1Cw8Rw1R2A.init"),
}


def data_set(profile, units, seed):
    with tempfile.TemporaryDirectory() as d:
        subprocess.run([sys.executable, os.path.join(HERE, "make_data.py"), profile, d,
                        str(units), str(seed)], check=True)
        return [open(os.path.join(d, n), "rb").read() for n in NAMES[profile]]


def converged(profile, units, seed, build):
    """A data set and, as its initial values, the estimates of a full run."""
    with tempfile.TemporaryDirectory() as d:
        subprocess.run([sys.executable, os.path.join(HERE, "make_data.py"), profile, d,
                        str(units), str(seed)], check=True)
        subprocess.run([os.path.join(build, "mlfs_" + profile)], cwd=d, check=True,
                       stdout=subprocess.DEVNULL)
        stem = NAMES[profile][3][:-len(".init")]
        init = b"".join(open(os.path.join(d, stem + ext), "rb").read()
                        for ext in (".v2", ".alp", ".sgRR", ".sgCC"))
        return [open(os.path.join(d, n), "rb").read() for n in NAMES[profile][:3]] + [init]


def first_line_edit(text, f):
    lines = text.split(b"\n")
    lines[0] = f(lines[0])
    return b"\n".join(lines)


def main():
    for profile, (small, tiny) in {"sim": (40, 5), "w": (14, 8)}.items():
        out = os.path.join(HERE, "corpus", profile)
        os.makedirs(out, exist_ok=True)
        base = data_set(profile, small, 1)
        little = data_set(profile, tiny, 2)
        l2, r, c, init = little
        cases = {
            "valid_small": base,
            "valid_tiny": little,
            "no_init_file": [l2, r, c],
            "no_L1C_file": [l2, r],
            "empty_L2": [b"", r, c, init],
            "duplicate_id": [l2 + l2.split(b"\n")[0] + b"\n", r, c, init],
            "unknown_L1R_id": [l2, b"99999" + r[r.index(b" "):], c, init],
            "truncated_L1C": [l2, r, c.rstrip(b"\n").rsplit(b" ", 1)[0], init],
            "bad_covariate": [first_line_edit(l2, lambda s: s + b"x"), r, c, init],
            "nul_in_L1R": [l2, first_line_edit(r, lambda s: s[:3] + b"\0" + s[3:]), c, init],
            "huge_id": [b"99999999999" + l2[l2.index(b" "):], r, c, init],
            "all_missing": [l2, b"\n".join(
                ln.split(b" ")[0] + b" NA " + b" ".join(ln.split(b" ")[2:])
                for ln in r.strip().split(b"\n")) + b"\n", c, init],
            "zero_init": [l2, r, c, b"0\n"],
            "init_not_numbers": [l2, r, c, b"abc def\n"],
            "infinite_value": [first_line_edit(l2, lambda s: s.split(b" ")[0] + b" 1e999 " +
                                               b" ".join(s.split(b" ")[2:])), r, c, init],
        }
        if len(sys.argv) > 1:
            # w needs more units than its 89 free parameters for S2 to be invertible.
            cases["converged"] = converged(profile, 40 if profile == "sim" else 95, 3, sys.argv[1])
        for name, parts in cases.items():
            with open(os.path.join(out, name), "wb") as f:
                f.write(SEP.join(parts))


if __name__ == "__main__":
    main()
