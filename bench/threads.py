#!/usr/bin/env python3
"""Thread benchmark: where a whole fit starts to gain from threads.

Draws data sets of three shapes over a grid of unit counts and records per
unit, and times the whole fit (one process per run of bench/mlfs_bench_fit_runtime,
the stages of `mlfs --profile`: reading, the passes to convergence, the
close-down) with MLFS_THREADS=1, 2, 4 and 8, with MLFS_THREADS set to every
core the process may use, and with MLFS_THREADS unset (the default rule). The
runs of a point follow one another, in a shuffled order, REPS times over, so
that they share the machine's load. The table gives, for one thread, the median time of the
whole fit and of one pass, and for each other count the ratio of its median
whole-fit time to one thread's, with that of the median pass time in
brackets.

Shapes: sim and w (profiles/sim.profile and profiles/L1Cw8Rw1R2A.profile,
data from mlfs_simulate_<profile>, records split evenly between the two
kinds), and exam, a general shape of one kind of record with a random
intercept and slope and two fixed covariates (as mlmRev's Exam with
standLRT), drawn here.

Usage: bench/threads.py BUILD_DIR [SCRATCH_DIR] [REPS]   (default 5 runs)
"""
import os
import random
import shutil
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# (units, records per unit); sim's 29 parameters need 30 units or more, w's
# 89 more than 100.
GRID = [(65, 10), (200, 10), (800, 10), (3200, 10), (65, 60), (200, 60), (800, 60), (3200, 60)]
THREADS = [1, 2, 4, 8]
EXAM = """name = exam
nW2 = 1
nZR = 1
nDR = 2
nZC = 0
nDC = 0
nY2 = 0
nYC = 0
xbetaR_layout = full
"""


def exam_data(folder, units, per_unit, seed):
    """Pupils in schools: y = b0 + b1 z + 0.2 d1 - 0.1 d2 + e, the school's
    intercept and slope on its covariate w."""
    rng = random.Random(seed)
    l2, r = [], []
    for j in range(units):
        w = rng.gauss(0, 1)
        b0, b1 = rng.gauss(0.3 * w, 0.4), rng.gauss(0.5, 0.15)
        l2.append("%d %.4f" % (j + 1, w))
        for _ in range(max(1, int(rng.expovariate(1.0 / per_unit)))):
            z, d1, d2 = rng.gauss(0, 1), rng.gauss(0, 1), rng.random() < 0.4
            y = b0 + b1 * z + 0.2 * d1 - 0.1 * d2 + rng.gauss(0, 0.8)
            r.append("%d %s %.4f %.4f %d" % (j + 1, "NA" if rng.random() < 0.05 else "%.4f" % y,
                                             z, d1, d2))
    with open(os.path.join(folder, "examL2.dat"), "w") as f:
        f.write("\n".join(l2) + "\n")
    with open(os.path.join(folder, "examL1R.dat"), "w") as f:
        f.write("\n".join(r) + "\n")
    with open(os.path.join(folder, "exam.init"), "w") as f:
        f.write("1 0\n0 1\n" + " ".join(["0"] * 6) + "\n1\n")
    with open(os.path.join(folder, "exam.profile"), "w") as f:
        f.write(EXAM)
    return os.path.join(folder, "exam.profile"), len(r)


def drawn(build, shape, folder, units, per_unit):
    if shape == "exam":
        return exam_data(folder, units, per_unit, 1)
    half = str(per_unit / 2)
    subprocess.run([os.path.join(build, "tools", "mlfs_simulate_" + shape), "--out", folder,
                    "--units", str(units), "--records-R", half, "--records-C", half, "--seed", "1"],
                   check=True, stdout=subprocess.DEVNULL)
    records = sum(sum(1 for _ in open(os.path.join(folder, n)))
                  for n in os.listdir(folder) if "L1" in n and n.endswith(".dat"))
    profile = {"sim": "sim.profile", "w": "L1Cw8Rw1R2A.profile"}[shape]
    return os.path.join(ROOT, "profiles", profile), records


def one_run(build, description, folder, threads):
    """The wall time of the whole fit and the median time of a pass."""
    env = dict(os.environ)
    env.pop("MLFS_THREADS", None)
    if threads is not None:
        env["MLFS_THREADS"] = str(threads)
    t0 = time.perf_counter()
    r = subprocess.run([os.path.join(build, "bench", "mlfs_bench_fit_runtime"), description],
                       cwd=folder, env=env, check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE, text=True)
    wall = time.perf_counter() - t0
    fields = dict(f.split("=") for f in r.stderr.split())
    return wall, float(fields["pass_s"])


def main():
    build = os.path.abspath(sys.argv[1])
    scratch = sys.argv[2] if len(sys.argv) > 2 else os.path.join(os.environ.get("TMPDIR", "/tmp"),
                                                                 "mlfs_threads_bench")
    reps = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    cores = len(os.sched_getaffinity(0))
    counts = [t for t in THREADS if t < cores] + [cores]
    print("| shape | units | records | 1 thread: fit s | pass ms | " +
          " | ".join("%d / 1" % t for t in counts[1:]) + " | default / 1 |")
    print("|---|---:|---:|---:|---:|" + "---:|" * len(counts))
    for shape in ["sim", "w", "exam"]:
        for units, per_unit in GRID:
            if shape == "w" and units < 200:
                continue
            folder = os.path.join(scratch, "%s_%d_%d" % (shape, units, per_unit))
            shutil.rmtree(folder, ignore_errors=True)
            os.makedirs(folder)
            description, records = drawn(build, shape, folder, units, per_unit)
            times = {t: [] for t in counts + [None]}
            one_run(build, description, folder, 1)  # warm the page cache
            order = list(times)
            for rep in range(reps):
                # Each round in another order, so that no count always
                # follows the same one.
                random.Random(rep).shuffle(order)
                for t in order:
                    times[t].append(one_run(build, description, folder, t))
            m = {t: statistics.median(w for w, _ in v) for t, v in times.items()}
            p = {t: statistics.median(q for _, q in v) for t, v in times.items()}
            print("| %s | %d | %d | %.3f | %.2f | " % (shape, units, records, m[1], p[1] * 1e3) +
                  " | ".join("%.2f (%.2f)" % (m[t] / m[1], p[t] / p[1]) for t in counts[1:] + [None]) +
                  " |", flush=True)
            shutil.rmtree(folder)


if __name__ == "__main__":
    main()
