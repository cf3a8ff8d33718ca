#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/:
- <profile>/ for the start-up targets: a few valid small data sets (from
  make_data.py) and broken variants of them. An input is the L2, L1R and L1C
  files and the initial-value file, joined by the byte 0xFF;
- description/: the shipped and test profile descriptions and broken ones;
- general_readers/: a description of a general shape and small data files of
  it, joined by the byte 0xFF, valid and broken;
- c_api_tables/: byte strings of a few lengths, which the target decodes into
  a shape, tables, start values and options.

Usage: make_corpus.py [BUILD_FOLDER]
With a build folder (holding mlfs_sim and mlfs_w) it also writes a seed that
converges in two passes: a data set whose initial values are the program's
own final estimates for it, so that the close-down is reached too."""
import glob
import os
import random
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


ROOT = os.path.dirname(HERE)


def write_cases(target, cases):
    out = os.path.join(HERE, "corpus", target)
    os.makedirs(out, exist_ok=True)
    for name, data in cases.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


def description_seeds():
    cases = {}
    for path in sorted(glob.glob(os.path.join(ROOT, "profiles", "*.profile")) +
                       glob.glob(os.path.join(ROOT, "tests", "profiles", "*.profile"))):
        cases[os.path.basename(path)] = open(path, "rb").read()
    sim = cases["sim.profile"]
    cases.update({
        "repeated_key": sim + b"nW2 = 1\n",
        "unknown_key": sim + b"nWW = 1\n",
        "count_too_large": sim.replace(b"nDR = 1", b"nDR = 51"),
        "count_not_whole": sim.replace(b"nDR = 1", b"nDR = 1.5"),
        "missing_key": sim.replace(b"nZC = 1\n", b""),
        "bad_design": sim.replace(b"xbetaR_layout = full", b"xbetaR = 1 w1 | 1 w9"),
        "path_file_name": sim + b"file_L2 = ../x.dat\n",
        "same_file_twice": sim + b"file_L2 = a.dat\nfile_L1R = a.dat\n",
        "name_not_identifier": sim.replace(b"name = sim", b"name = 9 lives"),
        "no_equals": b"name sim\n",
        "nul_byte": sim.replace(b"nW2", b"n\0W2"),
        "binary_line": sim + b"\x01\x02\xfe = 3\n",
        "long_line": sim + b"name" + b"x" * 3000 + b" = 1\n",
    })
    return cases


# The general shapes of the readers' seeds: description text, then nY2, nW2,
# nYR, nZR, nDR, nYC, nZC, nDC.
GENERAL = {
    "two_level2": ("test_gen_two_level2.profile", 2, 2, 2, 1, 1, 1, 1, 1),
    "bivariate": ("test_gen_bivariate.profile", 0, 0, 2, 0, 1, 0, 0, 0),
    "no_fixed": ("test_gen_no_fixed.profile", 0, 1, 1, 1, 0, 0, 0, 0),
    "one_kind": ("test_gen_one_kind.profile", 0, 1, 1, 1, 1, 0, 0, 0),
    "two_outcomes": ("test_gen_two_outcomes.profile", 0, 1, 2, 1, 1, 1, 0, 1),
}


def general_data(counts, units, rng):
    """The L2, L1R and (with nYC above 0) L1C files of a small data set."""
    nY2, nW2, nYR, nZR, nDR, nYC, nZC, nDC = counts

    def num():
        return "%.3f" % rng.gauss(0.0, 1.0)

    def outcome():
        return rng.choice(["NA", "."]) if rng.random() < 0.1 else num()

    l2, r, c = [], [], []
    for j in range(units):
        uid = str(10 + 3 * j)
        l2.append(" ".join([uid] + [outcome() for _ in range(nY2)] + [num() for _ in range(nW2)]))
        for _ in range(rng.randint(2, 4)):
            r.append(" ".join([uid] + [outcome() for _ in range(nYR)] +
                              [num() for _ in range(nZR + nDR)]))
        for _ in range(rng.randint(2, 4) if nYC else 0):
            c.append(" ".join([uid] + [outcome() for _ in range(nYC)] +
                              [num() for _ in range(nZC + nDC)]))
    files = [("\n".join(x) + "\n").encode() for x in (l2, r, c)]
    return files if nYC else files[:2]


def general_readers_seeds():
    rng = random.Random(5)
    cases = {}
    for name, (profile, *counts) in GENERAL.items():
        desc = open(os.path.join(ROOT, "tests", "profiles", profile), "rb").read()
        files = general_data(counts, 12, rng)
        cases[name] = SEP.join([desc] + files)
        tiny = general_data(counts, 3, rng)
        cases[name + "_tiny"] = SEP.join([desc] + tiny)
    desc = open(os.path.join(ROOT, "tests", "profiles", "test_gen_two_level2.profile"), "rb").read()
    l2, r, c = general_data(GENERAL["two_level2"][1:], 4, rng)
    first = l2.split(b"\n")[0]
    cases.update({
        "no_L1R_file": SEP.join([desc, l2]),
        "empty_L2": SEP.join([desc, b"", r, c]),
        "duplicate_id": SEP.join([desc, l2 + first + b"\n", r, c]),
        "unknown_id": SEP.join([desc, l2, b"999" + r[r.index(b" "):], c]),
        "truncated_record": SEP.join([desc, l2, r, c.rstrip(b"\n").rsplit(b" ", 1)[0]]),
        "bad_covariate": SEP.join([desc, first_line_edit(l2, lambda s: s + b"x"), r, c]),
        "huge_covariate": SEP.join([desc, first_line_edit(
            l2, lambda s: b" ".join(s.split(b" ")[:3] + [b"1e145"] + s.split(b" ")[4:])), r, c]),
        "outcome_missing_everywhere": SEP.join([desc, b"\n".join(
            b" ".join(ln.split(b" ")[:2] + [b"NA"] + ln.split(b" ")[3:])
            for ln in l2.strip().split(b"\n")) + b"\n", r, c]),
        "nul_byte": SEP.join([desc, l2, first_line_edit(r, lambda s: s[:2] + b"\0" + s[2:]), c]),
        "huge_id": SEP.join([desc, b"99999999999" + l2[l2.index(b" "):], r, c]),
    })
    return cases


# The shapes of c_api_tables_fuzzer.cpp, in its order: nY2, nW2, nYR, nZR,
# nDR, nYC, nZC, nDC.
TABLE_SHAPES = [(1, 1, 1, 1, 1, 1, 1, 1), (1, 0, 1, 0, 2, 1, 0, 1), (0, 0, 2, 0, 1, 0, 0, 0),
                (0, 1, 1, 1, 0, 0, 0, 0), (2, 2, 2, 1, 1, 1, 1, 1), (0, 1, 2, 1, 1, 1, 0, 1)]


def table_input(shape, units, per_unit, rng, start_mode=0, loop=0, se=0, passes=3):
    """The bytes from which the target decodes these tables and this fit. The
    target's FuzzedDataProvider takes every number it reads from the end of
    the input, one byte for each (a range below 256), so the bytes are
    listed in the order it reads them and then reversed. A value byte below
    200 is (b % 41 - 20) / 4, an ID byte below 240 is b % 48, a width byte
    below 245 the shape's count."""
    nY2, nW2, nYR, nZR, nDR, nYC, nZC, nDC = TABLE_SHAPES[shape]
    out = [shape]

    def values(k):
        out.extend(rng.randrange(200) for _ in range(k))

    def table(n, ids, widths):
        out.extend([0, n] + [0] * len(widths))
        out.extend(ids)
        for w in widths:
            values(n * w)

    table(units, list(range(units)), [nY2, nW2])
    for nY, nZ, nD in [(nYR, nZR, nDR)] + ([(nYC, nZC, nDC)] if nYC else []):
        ids = [j for j in range(units) for _ in range(per_unit)]
        table(len(ids), ids, [nY, nZ, nD])
    if not nYC:
        out.append(0)  # an empty kind-C table, not NULL
    out.extend([start_mode, loop, se, 0, passes - 1])
    return bytes(reversed(out))


def c_api_tables_seeds():
    rng = random.Random(7)
    cases = {}
    for shape in range(len(TABLE_SHAPES)):
        cases["shape%d" % shape] = table_input(shape, 40, 3, rng)
        cases["shape%d_small" % shape] = table_input(shape, 6, 2, rng, loop=shape % 3,
                                                   se=1)
        cases["shape%d_newton" % shape] = table_input(shape, 30, 4, rng, loop=2, se=1)
    cases["random"] = bytes(rng.randrange(256) for _ in range(600))
    return cases


def main():
    write_cases("description", description_seeds())
    write_cases("general_readers", general_readers_seeds())
    write_cases("c_api_tables", c_api_tables_seeds())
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
