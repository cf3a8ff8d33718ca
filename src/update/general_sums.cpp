/*
 * Adds the results of a block of units to the sums of a pass, then turns those sums into new
 * estimates. plan_general_tasks cuts the work into one moments task and ranges of matrix rows, and
 * add_general_block carries out one task on one block. Tasks write to disjoint elements, so they
 * need no locks among themselves, but each task must take the blocks in list order to keep its
 * sums reproducible. finish_general_estimates may run only after every task has seen every block,
 * since it scales and solves in place.
 */
#include "update/general_sums.h"

#include <algorithm>

#include "matrix/ops.h"
#include "update/new_estimates.h"
#include "update/split_rows.h"

namespace mlfs {

// Clears only the sums held here. Those kept in the ParameterSet (v2, sgRR, sgCC, S2, score,
// newlogl) are left as they are and must be zeroed separately before a pass.
void GeneralSums::reset(const Dims& dm) {
    const int p[2] = {dm.R.p, dm.C.p};
    for (int t = 0; t < 2; ++t) {
        DD[t].assign(static_cast<size_t>(p[t]) * p[t], 0.0);
        DY[t].assign(static_cast<size_t>(p[t]), 0.0);
    }
    XX.assign(static_cast<size_t>(dm.k2) * dm.k2, 0.0);
    XY.assign(static_cast<size_t>(dm.k2), 0.0);
    observed[0] = observed[1] = 0;
}

namespace {

// Rows [begin, end) of S2's lower triangle gain Sj[k] Sj[i].
void add_S2_rows(const Dims& dm, int begin, int end, const GeneralBlock& b, double* S2) {
    const int npar = dm.npar;
    for (int u = 0; u < b.n; ++u) {
        const double* Sj = b.out[u].Sj;
        for (int i = begin; i < end; ++i) {
            double* row = S2 + static_cast<size_t>(i) * npar;
            const double si = Sj[i];
            // Stops at the diagonal; the upper triangle is filled by mirror_and_invert_S2 once the
            // pass is over.
            for (int k = 0; k <= i; ++k) row[k] = row[k] + Sj[k] * si;
        }
    }
}

// Each column of Xbeta2 has a single nonzero, x[j] in row xbeta2_cols[j].row, so element (i, j) of
// Xbeta2' v2I Xbeta2 is one product instead of a double sum. If columns i and j stand in rows 0
// and 2, the term is x[i] v2I(0, 2) x[j].
void add_XX_rows(const Dims& dm, const UnitStore& store, const GeneralConstants& gc, int begin,
                 int end, const GeneralBlock& b, double* XX) {
    const int k2 = dm.k2, d2 = dm.d2;
    std::vector<double> x(static_cast<size_t>(k2));
    for (int u = 0; u < b.n; ++u) {
        const double* X2 = store.units[b.first + static_cast<size_t>(u)].X2.data();
        for (int j = 0; j < k2; ++j) x[j] = X2[dm.xbeta2_cols[j].src];
        for (int i = begin; i < end; ++i) {
            const double* v = gc.v2I.data() + static_cast<size_t>(dm.xbeta2_cols[i].row) * d2;
            double* row = XX + static_cast<size_t>(i) * k2;
            for (int j = 0; j < k2; ++j) row[j] = row[j] + (x[i] * v[dm.xbeta2_cols[j].row]) * x[j];
        }
    }
}

// Rows of a kind's D' SigI D: element (k nD + a, l nD + c) gains
// SigI(k, l) d_a d_c from every record with an observed outcome.
template <class K>
void add_DD_rows(const K kd, int t, const UnitStore& store, const GeneralConstants& gc, int begin,
                 int end, const GeneralBlock& b, double* DD) {
    const int nY = kd.nY, nD = kd.nD, p = kd.p;
    const std::vector<double>& recs = t == 0 ? store.recR : store.recC;
    const double* SigI = gc.SigI[t].data();
    for (int u = 0; u < b.n; ++u) {
        const UnitData& unit = store.units[b.first + static_cast<size_t>(u)];
        const int first = t == 0 ? unit.firstR : unit.firstC;
        // Only the first nval records of the unit are visited: those with an observed outcome
        // stand ahead of the rest.
        const int nval = t == 0 ? unit.n1Rval : unit.n1Cval;
        for (int r = first; r < first + nval; ++r) {
            // A record holds its nY outcomes, then nZ values, then the nD values of d.
            const double* d = recs.data() + static_cast<size_t>(r) * kd.stride + nY + kd.nZ;
            for (int i = begin; i < end; ++i) {
                // Splits a row number into outcome and column: with nD = 3, row 7 is k = 2, a = 1.
                const int k = i / nD, a = i % nD;
                double* row = DD + static_cast<size_t>(i) * p;
                for (int l = 0; l < nY; ++l) {
                    const double w = SigI[k * nY + l] * d[a];
                    for (int c = 0; c < nD; ++c) row[l * nD + c] = row[l * nD + c] + w * d[c];
                }
            }
        }
    }
}

// Runs as a single task because its targets are small. It also collects DY and XY, which need no
// work of their own: they are segments of the unit's score Sj, already computed with the
// residuals.
void add_moments(const Dims& dm, const UnitStore& store, const GeneralBlock& b, GeneralSums& sums,
                 ParameterSet& ps) {
    const int d2 = dm.d2;
    double* v2 = ps.v2[0];
    Matrix sig[2] = {ps.sgRR, ps.sgCC};
    const int nY[2] = {dm.R.nY, dm.C.nY};
    const int p[2] = {dm.R.p, dm.C.p};
    const int fixed_row[2] = {dm.alpR_row, dm.alpC_row};
    const UnitData& first = store.units[b.first];
    // The records' Eee are numbered from the block's first record, while firstR and firstC count
    // over the whole store; base converts one to the other.
    const int base[2] = {first.firstR, first.firstC};
    for (int u = 0; u < b.n; ++u) {
        const UnitOut& o = b.out[u];
        const UnitData& unit = store.units[b.first + static_cast<size_t>(u)];
        for (int e = 0; e < d2 * d2; ++e) v2[e] = v2[e] + o.Euu[e];
        for (int t = 0; t < 2; ++t) {
            const int f = t == 0 ? unit.firstR : unit.firstC;
            const int nval = t == 0 ? unit.n1Rval : unit.n1Cval;
            const int nn = nY[t] * nY[t];
            double* S = sig[t][0];
            for (int r = f; r < f + nval; ++r) {
                const double* E = b.rec[t].Eee + static_cast<size_t>(r - base[t]) * nn;
                for (int e = 0; e < nn; ++e) S[e] = S[e] + E[e];
            }
            // Counts the same records whose Eee were just added, so it is the right divisor for
            // the average later.
            sums.observed[t] += nval;
            for (int i = 0; i < p[t]; ++i) sums.DY[t][i] = sums.DY[t][i] + o.Sj[fixed_row[t] + i];
        }
        ps.newlogl = o.loglik + ps.newlogl;
        for (int i = 0; i < dm.k2; ++i) sums.XY[i] = sums.XY[i] + o.Sj[dm.alp2_row + i];
        for (int i = 0; i < dm.npar; ++i) ps.score[i][0] = ps.score[i][0] + o.Sj[i];
    }
}

}  // namespace

std::vector<GeneralTask> plan_general_tasks(const Dims& dm, int threads) {
    std::vector<GeneralTask> tasks;
    const int npar = dm.npar, k2 = dm.k2, pR = dm.R.p, pC = dm.C.p;
    // Row i of the lower triangle has i + 1 elements, so later rows of S2 cost more; with npar = 4
    // the rows cost 1, 2, 3 and 4.
    auto S2_row = [](int i) { return i + 1.0; };
    auto XX_row = [&](int) { return 1.5 * k2; };
    auto DDR_row = [&](int) { return 3.0 * pR; };
    auto DDC_row = [&](int) { return 3.0 * pC; };
    double total = 2.0 * dm.d2 * dm.d2 + k2;
    for (int i = 0; i < npar; ++i) total += S2_row(i);
    total += k2 * XX_row(0) + pR * DDR_row(0) + pC * DDC_row(0);
    // Aims at about three chunks per thread so that uneven ones can balance out: a total of 120 on
    // 4 threads gives a chunk of 10. One thread gets the whole total as its chunk.
    const double chunk = threads <= 1 ? total : total / (3.0 * threads);
    tasks.push_back({GeneralPart::moments, 0, 1});
    split_rows(GeneralPart::DD_C, pC, chunk, DDC_row, tasks);
    split_rows(GeneralPart::DD_R, pR, chunk, DDR_row, tasks);
    split_rows(GeneralPart::XX_rows, k2, chunk, XX_row, tasks);
    split_rows(GeneralPart::S2_rows, npar, chunk, S2_row, tasks);
    return tasks;
}

void add_general_block(const Dims& dm, const UnitStore& store, const GeneralConstants& gc,
                       const GeneralTask& task, const GeneralBlock& b, GeneralSums& sums,
                       ParameterSet& ps) {
    switch (task.part) {
        case GeneralPart::moments: add_moments(dm, store, b, sums, ps); break;
        case GeneralPart::S2_rows: add_S2_rows(dm, task.begin, task.end, b, ps.S2[0]); break;
        case GeneralPart::XX_rows:
            add_XX_rows(dm, store, gc, task.begin, task.end, b, sums.XX.data());
            break;
        case GeneralPart::DD_R:
            add_DD_rows(dm.R, 0, store, gc, task.begin, task.end, b, sums.DD[0].data());
            break;
        case GeneralPart::DD_C:
            add_DD_rows(dm.C, 1, store, gc, task.begin, task.end, b, sums.DD[1].data());
            break;
    }
}

bool finish_general_estimates(const Dims& dm, GeneralSums& sums, ParameterSet& ps,
                              const UnitStore& store, bool fatal) {
    mat_scale(1.0 / store.J, ps.v2[0], dm.d2, dm.d2);
    // A kind without observed records would divide by zero, so its matrix is left unscaled.
    if (sums.observed[0] > 0) mat_scale(1.0 / sums.observed[0], ps.sgRR[0], dm.R.nY, dm.R.nY);
    if (sums.observed[1] > 0) mat_scale(1.0 / sums.observed[1], ps.sgCC[0], dm.C.nY, dm.C.nY);
    const FaultMatrix what[2] = {FaultMatrix::DD_R, FaultMatrix::DD_C};
    const int p[2] = {dm.R.p, dm.C.p};
    const int row[2] = {dm.alpR_row, dm.alpC_row};
    // The two blocks of alpha are solved apart, each from its own DD and DY; a kind with no fixed
    // effects is skipped.
    for (int t = 0; t < 2; ++t)
        if (p[t] > 0 && !solve_alpha_block(sums.DD[t].data(), sums.DY[t].data(), p[t], ps.alpha,
                                           ps.oldalpha, row[t], what[t], fatal))
            return false;
    // Stops at the first failure, so on false the later results are not formed, while the averages
    // and earlier blocks in ps have already been overwritten.
    return solve_alpha_block(sums.XX.data(), sums.XY.data(), dm.k2, ps.alpha, ps.oldalpha,
                             dm.alp2_row, FaultMatrix::XX, fatal) &&
           mirror_and_invert_S2(dm.npar, ps.S2, ps.S2I, fatal);
}

}  // namespace mlfs
