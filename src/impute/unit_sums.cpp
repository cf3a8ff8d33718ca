/*
 * Splits each unit's records, kind by kind, on whether every outcome is observed. A first pass,
 * spread over the pool in blocks of units, adds the fully observed records into cross-product
 * sums; a second, on the calling thread, copies the others into one run per kind. Both use the
 * same mask test, so a record enters either the sums or the copies, not both. The sum and count
 * vectors get their full size before the pool starts, and each task writes only its own units'
 * entries.
 */
#include "impute/unit_sums.h"

#include <algorithm>

#include "impute/outcome_cells.h"

namespace mlfs {

namespace {

constexpr int kUnitsPerTask = 256;

template <class K>
void sum_kind(const Dims& dm, const UnitStore& store, const K kind, size_t u, UnitSums& s) {
    const int t = kind.index;
    const UnitData& unit = store.units[u];
    const int zq = s.zq[t], nY = s.nY[t], nD = s.nD[t], width = outcome_width(kind);
    // One set bit per outcome: nY = 3 gives 7, the mask of a record with nothing missing.
    const unsigned full = (1u << nY) - 1u;
    double* xx = s.sums[t].data() + u * s.width[t];
    double* xy = xx + zq * zq;
    double* xd = xy + zq * nY;
    const int first = t == 0 ? unit.firstR : unit.firstC;
    const int n = t == 0 ? unit.n1R : unit.n1C;
    const double* recs = (t == 0 ? store.recR : store.recC).data();
    int count = 0;
    // Holds the intercept and z, so kind.nZ may be at most 64.
    double x[1 + 64];
    for (int r = 0; r < n; ++r) {
        const size_t at = static_cast<size_t>(first) + r;
        if (record_mask(dm, store, t, at, unit, r) != full) continue;
        ++count;
        const double* rec = recs + at * kind.stride;
        // A record holds its outcomes first, then z, then d.
        const double* d = rec + width + kind.nZ;
        x[0] = 1.0;
        for (int i = 0; i < kind.nZ; ++i) x[1 + i] = rec[width + i];
        for (int i = 0; i < zq; ++i) {
            for (int j = 0; j < zq; ++j) xx[i * zq + j] = xx[i * zq + j] + x[i] * x[j];
            for (int k = 0; k < nY; ++k) xy[i * nY + k] = xy[i * nY + k] + x[i] * rec[k];
            for (int b = 0; b < nD; ++b) xd[i * nD + b] = xd[i * nD + b] + x[i] * d[b];
        }
    }
    s.count[t][u] = count;
}

}  // namespace

UnitSums unit_sums(const Dims& dm, const UnitStore& store, WorkerPool& pool) {
    UnitSums s;
    const size_t J = store.units.size();
    const int nZ[2] = {dm.R.nZ, dm.C.nZ}, nY[2] = {dm.R.nY, dm.C.nY}, nD[2] = {dm.R.nD, dm.C.nD};
    for (int t = 0; t < 2; ++t) {
        s.zq[t] = 1 + nZ[t];
        s.nY[t] = nY[t];
        s.nD[t] = nD[t];
        // With nZ = 2, nY = 1 and nD = 3, zq is 3 and a unit takes 3 * (3 + 1 + 3) = 21 doubles.
        s.width[t] = nY[t] == 0 ? 0 : s.zq[t] * (s.zq[t] + nY[t] + nD[t]);
        s.sums[t].assign(J * static_cast<size_t>(s.width[t]), 0.0);
        s.count[t].assign(J, 0);
    }
    // Rounds up: 600 units make 3 tasks, the last covering units 512 to 599.
    const int tasks = static_cast<int>((J + kUnitsPerTask - 1) / kUnitsPerTask);
    auto job = [&](int task) {
        const size_t end = std::min(J, static_cast<size_t>(task + 1) * kUnitsPerTask);
        for (size_t u = static_cast<size_t>(task) * kUnitsPerTask; u < end; ++u) {
            sum_kind(dm, store, dm.R, u, s);
            if (s.width[1] > 0) sum_kind(dm, store, dm.C, u, s);
        }
    };
    pool.run(tasks, job);
    const int stride[2] = {dm.R.stride, dm.C.stride};
    // Runs serially because a unit's start is the number of copies appended before it: units with
    // 2, 0 and 1 incomplete records give 0, 2, 2, 3.
    for (int t = 0; t < 2; ++t) {
        if (nY[t] == 0) continue;
        s.stride[t] = stride[t];
        const unsigned full = (1u << nY[t]) - 1u;
        const double* recs = (t == 0 ? store.recR : store.recC).data();
        s.first_incomplete[t].assign(J + 1, 0);
        for (size_t u = 0; u < J; ++u) {
            const UnitData& unit = store.units[u];
            s.first_incomplete[t][u] = static_cast<int>(s.incomplete_at[t].size());
            const int first = t == 0 ? unit.firstR : unit.firstC;
            const int n = t == 0 ? unit.n1R : unit.n1C;
            for (int r = 0; r < n; ++r) {
                const size_t at = static_cast<size_t>(first) + r;
                const unsigned mask = record_mask(dm, store, t, at, unit, r);
                if (mask == full) continue;
                s.incomplete_at[t].push_back(static_cast<int>(at));
                s.incomplete_mask[t].push_back(mask);
                s.incomplete[t].insert(s.incomplete[t].end(), recs + at * stride[t],
                                       recs + (at + 1) * stride[t]);
            }
        }
        s.first_incomplete[t][J] = static_cast<int>(s.incomplete_at[t].size());
    }
    return s;
}

}  // namespace mlfs
