#include "update/pass_sums.h"

#include <algorithm>
#include <cstdio>

#include "update/new_estimates.h"
#include "update/split_rows.h"
#include "matrix/cholesky.h"
#include "matrix/ops.h"

namespace mlfs {

namespace {

// Rows [begin, end) of the lower triangle of S2 gain Sj[k] Sj[i] (k <= i)
// from every unit; estimate_S2I mirrors them.
void add_S2_rows(const Dims& dm, int begin, int end, const UnitBlock& b, double* S2) {
    const auto npar = dm.npar;
    int u = 0;
    for (; u + 1 < b.n; u += 2) {
        // Two units in one sweep over the rows: each element still gets the
        // first unit's term, then the second's.
        const double* S1 = b.out[u].Sj;
        const double* S2u = b.out[u + 1].Sj;
        for (int i = begin; i < end; ++i) {
            double* row = S2 + i * npar;
            const double s1 = S1[i], s2 = S2u[i];
            for (int k = 0; k <= i; ++k) row[k] = (row[k] + S1[k] * s1) + S2u[k] * s2;
        }
    }
    for (; u < b.n; ++u) {
        const double* Sj = b.out[u].Sj;
        for (int i = begin; i < end; ++i) {
            double* row = S2 + i * npar;
            const double si = Sj[i];
            for (int k = 0; k <= i; ++k) row[k] = row[k] + Sj[k] * si;
        }
    }
}

// Rows of XX gain Xbeta2t v2I Xbeta2 of every unit. With Xbeta2t v2I finite
// each element's term is its one designed product (the other terms are
// exact zeros), else the full sum.
void add_XX_rows(const Dims& dm, int begin, int end, const UnitBlock& b, const PassConstants& pc,
                 double* XX) {
    const auto k2 = dm.k2;
    const auto d2 = dm.d2;
    for (int u = 0; u < b.n; ++u) {
        double x[Dims::cap_k2];
        column_values(dm.xbeta2_cols, k2, b.units[u].X2.data(), x);
        if (b.out[u].xv_finite) {
            for (int i = begin; i < end; ++i) {
                const double xi = x[i];
                const double* v = pc.v2I_cols + dm.xbeta2_cols[i].row * k2;
                double* row = XX + i * k2;
                for (int j = 0; j < k2; ++j) row[j] = row[j] + (xi * v[j]) * x[j];
            }
        } else {
            for (int i = begin; i < end; ++i) {
                double xv[Dims::cap_d2];
                xbeta2t_v2I_row(dm, x, pc, i, xv);
                for (int j = 0; j < k2; ++j) {
                    const int r = dm.xbeta2_cols[j].row;
                    double s = 0.0;
                    for (int c = 0; c < d2; ++c) s = s + xv[c] * (c == r ? x[j] : 0.0);
                    XX[i * k2 + j] = XX[i * k2 + j] + s;
                }
            }
        }
    }
}

// Rows of DD and DY of a kind gain Dt W D and Dt W ehat of every record.
// The rows are summed in a copy on the stack and written back after the
// block, so that tasks on other rows never share a cache line with them.
template <class K>
void add_DD_rows(const K kd, int begin, int end, const UnitBlock& b, const double* rec,
                 const RecordOut& out, double W, double* DDsum, double* DYsum) {
    const auto p = kd.p;
    double DD[K::cap_p * K::cap_p] = {}, DY[K::cap_p] = {};
    for (int a = begin; a < end; ++a) {
        DY[a] = DYsum[a];
        for (int c = 0; c < p; ++c) DD[a * p + c] = DDsum[a * p + c];
    }
    const int base = first_record(b.units[0], kd);
    const UnitData& last = b.units[b.n - 1];
    const int stop = first_record(last, kd) + record_count(last, kd);
    // The block's records stand together, in list order.
    for (int r = base; r < stop; ++r) {
        const double* D = record_d(record_at(rec, kd, r), kd);
        const double ehat = out.ehat[r - base];
        for (int a = begin; a < end; ++a) {
            const double T = D[a] * W;
            double* row = DD + a * p;
            for (int c = 0; c < p; ++c) row[c] = row[c] + T * D[c];
            DY[a] = DY[a] + T * ehat;
        }
    }
    for (int a = begin; a < end; ++a) {
        DYsum[a] = DY[a];
        for (int c = 0; c < p; ++c) DDsum[a * p + c] = DD[a * p + c];
    }
}

// v2 gains Euu, sgRR and sgCC the records' Eee, newlogl the contributions,
// XY the level-2 part of the scores.
void add_moments(const Dims& dm, const UnitBlock& b, AlphaSums& sums, ParameterSet& ps) {
    const auto d2 = dm.d2;
    const auto k2 = dm.k2;
    double* v2 = ps.v2[0];
    const int baseR = b.units[0].firstR, baseC = b.units[0].firstC;
    for (int u = 0; u < b.n; ++u) {
        const UnitOut& o = b.out[u];
        for (int e = 0; e < d2 * d2; ++e) v2[e] = v2[e] + o.Euu[e];
        const UnitData& unit = b.units[u];
        for (int r = unit.firstR; r < unit.firstR + unit.n1R; ++r)
            ps.sgRR[0][0] = ps.sgRR[0][0] + b.outR.Eee[r - baseR];
        for (int c = unit.firstC; c < unit.firstC + unit.n1C; ++c)
            ps.sgCC[0][0] = ps.sgCC[0][0] + b.outC.Eee[c - baseC];
        ps.newlogl = o.loglik + ps.newlogl;
        for (int i = 0; i < k2; ++i) sums.XY[i] = sums.XY[i] + o.Sj[dm.alp2_row + i];
        for (int i = 0; i < dm.npar; ++i) ps.score[i][0] = ps.score[i][0] + o.Sj[i];
    }
}

}  // namespace

std::vector<SumTask> plan_sum_tasks(const Dims& dm, int threads, double recordsR,
                                    double recordsC) {
    const int k2 = dm.k2, d2 = dm.d2, npar = dm.npar, nDR = dm.nDR, nDC = dm.nDC;
    std::vector<SumTask> tasks;
    // Rough costs per unit of a row of each part, in element updates.
    auto S2_row = [](int i) { return i + 1.0; };
    auto XX_row = [&](int) { return 1.5 * k2; };
    auto DDR_row = [&](int) { return 1.5 * nDR * recordsR + 1.0; };
    auto DDC_row = [&](int) { return 1.5 * nDC * recordsC + 1.0; };
    double total = 2.0 * d2 * d2 + k2 + recordsR + recordsC;  // the moments
    for (int i = 0; i < npar; ++i) total += S2_row(i);
    for (int i = 0; i < k2; ++i) total += XX_row(i);
    for (int i = 0; i < nDR; ++i) total += DDR_row(i);
    for (int i = 0; i < nDC; ++i) total += DDC_row(i);
    const double chunk = threads <= 1 ? total : total / (3.0 * threads);
    tasks.push_back({SumPart::moments, 0, 1});
    split_rows(SumPart::DD_C, nDC, chunk, DDC_row, tasks);
    split_rows(SumPart::DD_R, nDR, chunk, DDR_row, tasks);
    split_rows(SumPart::XX_rows, k2, chunk, XX_row, tasks);
    split_rows(SumPart::S2_rows, npar, chunk, S2_row, tasks);
    return tasks;
}

void add_block(const Dims& dm, const SumTask& task, const UnitBlock& b, const PassConstants& pc,
               AlphaSums& sums, ParameterSet& ps) {
    switch (task.part) {
        case SumPart::S2_rows: add_S2_rows(dm, task.begin, task.end, b, ps.S2[0]); break;
        case SumPart::XX_rows: add_XX_rows(dm, task.begin, task.end, b, pc, sums.XX); break;
        case SumPart::DD_R:
            add_DD_rows(dm.R, task.begin, task.end, b, b.recR, b.outR, pc.R.W, sums.DDR, sums.DYR);
            break;
        case SumPart::DD_C:
            add_DD_rows(dm.C, task.begin, task.end, b, b.recC, b.outC, pc.C.W, sums.DDC, sums.DYC);
            break;
        case SumPart::moments: add_moments(dm, b, sums, ps); break;
    }
}

bool finish_estimates(const Dims& dm, AlphaSums& sums, ParameterSet& ps, const UnitStore& store,
                      bool fatal) {
    average_covariances(dm, ps.v2, ps.sgRR, ps.sgCC, store.J, store.NR, store.NC);
    return solve_alpha_block(sums.DDR, sums.DYR, dm.nDR, ps.alpha, ps.oldalpha, dm.alpR_row,
                             FaultMatrix::DD_R, fatal) &&
           solve_alpha_block(sums.DDC, sums.DYC, dm.nDC, ps.alpha, ps.oldalpha, dm.alpC_row,
                             FaultMatrix::DD_C, fatal) &&
           solve_alpha_block(sums.XX, sums.XY, dm.k2, ps.alpha, ps.oldalpha, dm.alp2_row,
                             FaultMatrix::XX, fatal) &&
           mirror_and_invert_S2(dm.npar, ps.S2, ps.S2I, fatal);
}

}  // namespace mlfs
