#!/usr/bin/env python3
"""Writes a small data set drawn from the two-level model, for one profile,
into a folder: the three data files and the initial-value file.

Usage: make_data.py sim|w FOLDER [UNITS] [SEED]
"""
import random
import sys

PROFILES = {
    # nW2, nZR, nDR, nZC, nDC, file names (L2, L1R, L1C, init)
    "sim": (1, 1, 1, 1, 1, ("simL2.dat", "simL1R.dat", "simL1C.dat", "sim.init")),
    "w": (7, 1, 5, 3, 8, ("L2wA.dat", "L1Rw1.dat", "L1Cw8.dat", "L1Cw8Rw1R2A.init")),
}


def main():
    profile, folder = sys.argv[1], sys.argv[2]
    units = int(sys.argv[3]) if len(sys.argv) > 3 else (40 if profile == "sim" else 120)
    rng = random.Random(int(sys.argv[4]) if len(sys.argv) > 4 else 1)
    nW2, nZR, nDR, nZC, nDC, names = PROFILES[profile]
    qR, qC = nZR + 1, nZC + 1
    d2 = qR + qC + 1
    p2 = nW2 + 1
    kR = qR * p2 if profile == "sim" else 6
    kC = qC * p2
    nalpha = nDR + nDC + kR + kC + p2

    def g(s=1.0):
        return rng.gauss(0.0, s)

    def fmt(x):
        return "%.4f" % x

    def maybe_missing(y, rate=0.1):
        return rng.choice(["NA", ".", "*"]) if rng.random() < rate else fmt(y)

    l2, l1r, l1c = [], [], []
    for j in range(units):
        uid = 1000 + 7 * j
        w = [g() for _ in range(nW2)]
        b = [g(0.5) for _ in range(qR + qC)]
        y2 = 1.0 + 0.5 * w[0] + g()
        l2.append(" ".join([str(uid), maybe_missing(y2)] + [fmt(x) for x in w]))
        for _ in range(rng.randint(2, 5)):
            z = [g() for _ in range(nZR)]
            d = [g() for _ in range(nDR)]
            y = 0.3 * d[0] + b[0] + sum(b[1 + i] * z[i] for i in range(nZR)) + g()
            l1r.append(" ".join([str(uid), maybe_missing(y)] + [fmt(x) for x in z + d]))
        for _ in range(rng.randint(2, 5)):
            z = [g() for _ in range(nZC)]
            d = [g() for _ in range(nDC)]
            y = -0.2 * d[0] + b[qR] + sum(b[qR + 1 + i] * z[i] for i in range(nZC)) + g()
            l1c.append(" ".join([str(uid), maybe_missing(y)] + [fmt(x) for x in z + d]))
    rng.shuffle(l1r)
    rng.shuffle(l1c)
    init = []
    for i in range(d2):
        init.append(" ".join("1" if i == k else "0" for k in range(d2)))
    init.append(" ".join("0" for _ in range(nalpha)))
    init.append("1")
    init.append("1")
    for name, lines in zip(names, (l2, l1r, l1c, init)):
        with open(f"{folder}/{name}", "w") as f:
            f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
