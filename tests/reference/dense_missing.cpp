/*
 * Lays out every outcome cell of one unit, then conditions the missing cells on the observed ones.
 * One pass appends to parallel vectors, so a single index describes a cell's value, mean, row of A
 * and origin. Those rows, v2 and the record errors give the joint covariance S, which is split by
 * the seen flags and solved against its observed block. The order of the appends fixes the numbers
 * returned in cell.
 */
#include "reference/dense_missing.h"

#include "impute/outcome_cells.h"

namespace mlfs {

namespace {

// x = S^-1 b by Gaussian elimination (S symmetric positive definite).
std::vector<double> solve(std::vector<double> S, int n, std::vector<double> b, int nb) {
    // No rows are swapped: a positive definite S keeps the pivots above zero. With S = [4 2; 2 3],
    // f is 0.5 and the second pivot becomes 3 - 0.5 * 2 = 2.
    for (int c = 0; c < n; ++c)
        for (int r = c + 1; r < n; ++r) {
            const double f = S[r * n + c] / S[c * n + c];
            for (int k = c; k < n; ++k) S[r * n + k] -= f * S[c * n + k];
            for (int k = 0; k < nb; ++k) b[r * nb + k] -= f * b[c * nb + k];
        }
    // Runs from the last row up, because row r needs the solved values of the rows below it.
    for (int r = n - 1; r >= 0; --r)
        for (int k = 0; k < nb; ++k) {
            double s = b[r * nb + k];
            for (int j = r + 1; j < n; ++j) s -= S[r * n + j] * b[j * nb + k];
            b[r * nb + k] = s / S[r * n + r];
        }
    return b;
}

}  // namespace

DenseMissing dense_missing(const RuntimeDims& dm, const UnitStore& store, size_t u,
                           const GeneralParams& p) {
    const UnitData& unit = store.units[u];
    const int d2 = dm.d2;
    const double* X2 = unit.X2.data();
    std::vector<double> y, m;
    std::vector<bool> seen;
    std::vector<std::vector<double>> A;
    std::vector<int> record, outcome, kind;
    // The means of u's entries from the full level-2 design.
    std::vector<double> mu(static_cast<size_t>(d2), 0.0);
    for (int c = 0; c < dm.k2; ++c)
        mu[dm.xbeta2_cols[c].row] += X2[dm.xbeta2_cols[c].src] * p.alpha[dm.alp2_row + c];
    const unsigned m2 = unit_mask(dm, store, u);
    for (int k = 0; k < dm.nY2; ++k) {
        y.push_back(unit_outcome(dm, store, u, k));
        seen.push_back(((m2 >> k) & 1u) != 0);
        m.push_back(mu[dm.qRC + k]);
        std::vector<double> a(static_cast<size_t>(d2), 0.0);
        // The cell is itself an entry of u, after the qRC coefficients, so v2 alone gives its
        // variance.
        a[dm.qRC + k] = 1.0;
        A.push_back(a);
        record.push_back(-1);
        outcome.push_back(k);
        kind.push_back(-1);
    }
    const RuntimeKind* kinds[2] = {&dm.R, &dm.C};
    for (int t = 0; t < 2; ++t) {
        const RuntimeKind& kd = *kinds[t];
        const int first = t == 0 ? unit.firstR : unit.firstC, n = t == 0 ? unit.n1R : unit.n1C;
        const std::vector<double>& recs = t == 0 ? store.recR : store.recC;
        const int zq = 1 + kd.nZ, width = outcome_width(kd);
        for (int r = 0; r < n; ++r) {
            const size_t s = static_cast<size_t>(first) + r;
            const double* rec = recs.data() + s * kd.stride;
            const double* z = rec + width;
            const double* d = z + kd.nZ;
            const unsigned mask = record_mask(dm, store, t, s, unit, r);
            for (int k = 0; k < kd.nY; ++k) {
                std::vector<double> a(static_cast<size_t>(d2), 0.0);
                double mean = 0.0;
                for (int b = 0; b < kd.nD; ++b) mean += d[b] * p.alpha[kd.fixed_row + k * kd.nD + b];
                for (int i = 0; i < zq; ++i) {
                    // The same weight enters the mean and the row of A. With nZ = 1, z = 3 and k =
                    // 1, zq is 2, so columns block + 2 and block + 3 get 1 and 3.
                    const double zi = i == 0 ? 1.0 : z[i - 1];
                    mean += zi * mu[kd.block + k * zq + i];
                    a[kd.block + k * zq + i] = zi;
                }
                // Stored even when missing, to keep the vectors aligned; only observed cells have
                // their y read below.
                y.push_back(rec[k]);
                seen.push_back(((mask >> k) & 1u) != 0);
                m.push_back(mean);
                A.push_back(a);
                record.push_back(static_cast<int>(s));
                outcome.push_back(k);
                kind.push_back(t);
            }
        }
    }
    const int n = static_cast<int>(y.size());
    std::vector<double> S(static_cast<size_t>(n) * n, 0.0);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            double s = 0.0;
            for (int a = 0; a < d2; ++a)
                for (int b = 0; b < d2; ++b) s += A[i][a] * p.v2[a * d2 + b] * A[j][b];
            // Errors are shared only within one record. The kind must match too, since R and C
            // records are numbered separately and can have equal indices.
            if (kind[i] >= 0 && kind[i] == kind[j] && record[i] == record[j]) {
                const std::vector<double>& sig = kind[i] == 0 ? p.sgRR : p.sgCC;
                const int nY = kind[i] == 0 ? dm.R.nY : dm.C.nY;
                s += sig[outcome[i] * nY + outcome[j]];
            }
            S[i * n + j] = s;
        }
    std::vector<int> o, mis;
    // Both lists stay in ascending cell order: seen = 1, 0, 1, 1, 0 gives o = 0, 2, 3 and mis = 1,
    // 4.
    for (int i = 0; i < n; ++i) (seen[i] ? o : mis).push_back(i);
    const int no = static_cast<int>(o.size()), nm = static_cast<int>(mis.size());
    DenseMissing out;
    out.cell = mis;
    std::vector<double> Soo(static_cast<size_t>(no) * no), Som(static_cast<size_t>(no) * nm), r(no);
    for (int a = 0; a < no; ++a) {
        r[a] = y[o[a]] - m[o[a]];
        for (int b = 0; b < no; ++b) Soo[a * no + b] = S[o[a] * n + o[b]];
        for (int b = 0; b < nm; ++b) Som[a * nm + b] = S[o[a] * n + mis[b]];
    }
    // solve works on copies, so Soo is still intact for the second call. With nothing observed,
    // the sums over c are empty and the marginal mean and covariance come out.
    const std::vector<double> x = no > 0 ? solve(Soo, no, r, 1) : std::vector<double>();
    const std::vector<double> X = no > 0 ? solve(Soo, no, Som, nm) : std::vector<double>();
    out.mean.assign(static_cast<size_t>(nm), 0.0);
    out.cov.assign(static_cast<size_t>(nm) * nm, 0.0);
    for (int a = 0; a < nm; ++a) {
        double s = m[mis[a]];
        for (int c = 0; c < no; ++c) s += Som[c * nm + a] * x[c];
        out.mean[a] = s;
        for (int b = 0; b < nm; ++b) {
            double v = S[mis[a] * n + mis[b]];
            // With Soo = 4, Som = 2, Smm = 3 and a residual of 2, the mean rises by 2 * 0.5 = 1
            // and the variance is 3 - 2 * 0.5 = 2.
            for (int c = 0; c < no; ++c) v -= Som[c * nm + a] * X[c * nm + b];
            out.cov[a * nm + b] = v;
        }
    }
    return out;
}

}  // namespace mlfs
