/*
 * Everything here rests on the explicit covariance of a unit's observed values. dense_values turns
 * the store's masks and covariates and the parameters into y, m, A and S, with one row per
 * observed cell. dense_unit and dense_fixed_information factor that S once per unit and reuse the
 * factor for each solve, and dense_loglik adds up the units' densities. No state is kept between
 * calls.
 */
#include "reference/general_dense.h"

#include <algorithm>
#include <cmath>

namespace mlfs {

// Cholesky factorization by rows, reading just the lower triangle of S. S must be positive
// definite, since each pivot is rooted and then divided by. For S = [4 2; 2 5] the factor is [2 0;
// 1 2], and logdet is 2 log 2 + 2 log 2 = log 16, the log of the determinant 20 - 4. With n = 0
// the factor is empty and logdet is 0.
std::vector<double> dense_factor(const std::vector<double>& S, int n, double& logdet) {
    std::vector<double> L(static_cast<size_t>(n) * n, 0.0);
    logdet = 0.0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j <= i; ++j) {
            double s = S[i * n + j];
            for (int k = 0; k < j; ++k) s -= L[i * n + k] * L[j * n + k];
            if (i == j) {
                L[i * n + i] = std::sqrt(s);
                logdet += 2.0 * std::log(L[i * n + i]);
            } else {
                L[i * n + j] = s / L[j * n + j];
            }
        }
    return L;
}

// b is taken by value and overwritten, first by the forward solve with L, then by the backward
// solve with L', which reads L down column i. With L = [2 0; 1 2] and b = (4, 6), the first loop
// gives (2, 2) and the second (0.5, 1).
std::vector<double> dense_solve(const std::vector<double>& L, int n, std::vector<double> b) {
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < i; ++k) b[i] -= L[i * n + k] * b[k];
        b[i] /= L[i * n + i];
    }
    for (int i = n - 1; i >= 0; --i) {
        for (int k = i + 1; k < n; ++k) b[i] -= L[k * n + i] * b[k];
        b[i] /= L[i * n + i];
    }
    return b;
}

DenseValues dense_values(const RuntimeDims& dm, const UnitStore& store, size_t u,
                         const GeneralParams& p) {
    const UnitData& unit = store.units[u];
    const int d2 = dm.d2;
    const double* X2 = unit.X2.data();
    std::vector<double> y, m;
    std::vector<std::vector<double>> A;  // rows of d2
    std::vector<int> record;             // the record of each row (-1 level 2), and its outcome
    std::vector<int> outcome, kind;
    for (int k = 0; k < dm.nY2; ++k) {
        // Bit k of a mask is set when outcome k is observed; a cleared bit drops the row, so n
        // counts observed cells only.
        if (((store.mask2[u] >> k) & 1u) == 0) continue;
        double mean = 0.0;
        for (int c = 0; c < dm.kY; ++c)
            if (dm.xbetaY_cols[c].row == k) mean += X2[dm.xbetaY_cols[c].src] * p.alpha[dm.alpX2_row + c];
        y.push_back(store.Y2s[u * dm.nY2 + k]);
        m.push_back(mean);
        std::vector<double> a(static_cast<size_t>(d2), 0.0);
        // A level-2 outcome's residual is itself an element of u, placed after the qRC coefficient
        // deviations, so its row of A is a single 1. Its record of -1 and kind of -1 keep it from
        // receiving any level-1 error variance later.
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
        const std::vector<unsigned char>& masks = t == 0 ? store.maskR : store.maskC;
        const int zq = 1 + kd.nZ;
        // The mean coefficients depend on the unit's X2 alone, so they are formed once per kind
        // and shared by its records. Several design columns may name the same row, hence the sum.
        std::vector<double> beta(static_cast<size_t>(kd.q), 0.0);
        for (int c = 0; c < kd.k; ++c) beta[kd.cols[c].row] += X2[kd.cols[c].src] * p.alpha[kd.xbeta_row + c];
        for (int r = first; r < first + n; ++r) {
            const double* rec = recs.data() + static_cast<size_t>(r) * kd.stride;
            const double* z = rec + kd.nY;
            const double* d = z + kd.nZ;
            for (int k = 0; k < kd.nY; ++k) {
                if (((masks[r] >> k) & 1u) == 0) continue;
                std::vector<double> a(static_cast<size_t>(d2), 0.0);
                double mean = 0.0;
                for (int b = 0; b < kd.nD; ++b) mean += d[b] * p.alpha[kd.fixed_row + k * kd.nD + b];
                for (int i = 0; i < zq; ++i) {
                    // The intercept is not stored in the record, so position 0 stands for a
                    // constant 1 and z is shifted by one. With nZ = 1, outcome k = 1 loads on
                    // elements block + 2 and block + 3, with values 1 and z[0].
                    const double zi = i == 0 ? 1.0 : z[i - 1];
                    mean += zi * beta[k * zq + i];
                    a[kd.block + k * zq + i] = zi;
                }
                y.push_back(rec[k]);
                m.push_back(mean);
                A.push_back(a);
                record.push_back(r);
                outcome.push_back(k);
                kind.push_back(t);
            }
        }
    }
    const int n = static_cast<int>(y.size());
    DenseValues dv;
    dv.n = n;
    dv.y = y;
    dv.m = m;
    dv.A.assign(static_cast<size_t>(n) * d2, 0.0);
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < d2; ++c) dv.A[i * d2 + c] = A[i][c];
    // S = A v2 A' + E; Av = A v2 (n x d2).
    std::vector<double> Av(static_cast<size_t>(n) * d2, 0.0), S(static_cast<size_t>(n) * n, 0.0);
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < d2; ++c)
            for (int k = 0; k < d2; ++k) Av[i * d2 + c] += A[i][k] * p.v2[k * d2 + c];
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            double s = 0.0;
            for (int c = 0; c < d2; ++c) s += Av[i * d2 + c] * A[j][c];
            // Level-1 errors covary only within one record. The kinds must be compared too,
            // because each kind numbers its records in its own array and the same number can occur
            // in both. Indexing sig by outcome picks the observed submatrix: with nY = 3 and
            // outcomes 0 and 2 observed, their covariance is sig[2].
            if (kind[i] >= 0 && kind[i] == kind[j] && record[i] == record[j]) {
                const std::vector<double>& sig = kind[i] == 0 ? p.sgRR : p.sgCC;
                const int nY = kind[i] == 0 ? dm.R.nY : dm.C.nY;
                s += sig[outcome[i] * nY + outcome[j]];
            }
            S[i * n + j] = s;
        }
    dv.S = S;
    return dv;
}

DenseUnit dense_unit(const RuntimeDims& dm, const UnitStore& store, size_t u,
                     const GeneralParams& p) {
    const int d2 = dm.d2;
    const DenseValues dv = dense_values(dm, store, u, p);
    const int n = dv.n;
    const std::vector<double>& y = dv.y;
    const std::vector<double>& m = dv.m;
    const std::vector<double>& S = dv.S;
    std::vector<double> Av(static_cast<size_t>(n) * d2, 0.0);
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < d2; ++c)
            for (int k = 0; k < d2; ++k) Av[i * d2 + c] += dv.A[i * d2 + k] * p.v2[k * d2 + c];
    DenseUnit out;
    out.uhat.assign(static_cast<size_t>(d2), 0.0);
    out.Vu = p.v2;
    // With nothing observed the unit keeps the prior moments, mean 0 and covariance v2, and its
    // log-likelihood stays 0, so it adds nothing to dense_loglik.
    if (n == 0) return out;
    double logdet = 0.0;
    const std::vector<double> L = dense_factor(S, n, logdet);
    std::vector<double> r(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) r[i] = y[i] - m[i];
    const std::vector<double> Sr = dense_solve(L, n, r);
    double q = 0.0;
    for (int i = 0; i < n; ++i) q += r[i] * Sr[i];
    out.loglik = -0.5 * (n * std::log(2.0 * M_PI) + logdet + q);
    // E(u | y) = (A v2)' S^-1 r, Var = v2 - (A v2)' S^-1 (A v2).
    for (int c = 0; c < d2; ++c)
        for (int i = 0; i < n; ++i) out.uhat[c] += Av[i * d2 + c] * Sr[i];
    // Each pass solves for one column of A v2 and subtracts one column of the reduction from v2,
    // so S is never inverted explicitly.
    for (int c = 0; c < d2; ++c) {
        std::vector<double> col(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) col[i] = Av[i * d2 + c];
        const std::vector<double> Sc = dense_solve(L, n, col);
        for (int e = 0; e < d2; ++e) {
            double s = 0.0;
            for (int i = 0; i < n; ++i) s += Av[i * d2 + e] * Sc[i];
            out.Vu[e * d2 + c] -= s;
        }
    }
    return out;
}

std::vector<double> dense_fixed_information(const RuntimeDims& dm, const UnitStore& store,
                                            const GeneralParams& p) {
    const int na = dm.nalpha;
    std::vector<double> I(static_cast<size_t>(na) * na, 0.0);
    for (size_t u = 0; u < store.units.size(); ++u) {
        // The means are linear in alpha: column c of X is the mean at alpha = e_c.
        std::vector<std::vector<double>> X(static_cast<size_t>(na));
        // Only alpha is changed in the copy, and only the means of the resulting systems are kept.
        // The covariance does not involve alpha, so the one taken at p below belongs to these
        // columns too.
        GeneralParams e = p;
        for (int c = 0; c < na; ++c) {
            std::fill(e.alpha.begin(), e.alpha.end(), 0.0);
            e.alpha[c] = 1.0;
            X[c] = dense_values(dm, store, u, e).m;
        }
        const DenseValues sys = dense_values(dm, store, u, p);
        if (sys.n == 0) continue;
        double logdet = 0.0;
        const std::vector<double> L = dense_factor(sys.S, sys.n, logdet);
        for (int c = 0; c < na; ++c) {
            const std::vector<double> Sx = dense_solve(L, sys.n, X[c]);
            for (int r = 0; r < na; ++r)
                for (int i = 0; i < sys.n; ++i) I[r * na + c] += X[r][i] * Sx[i];
        }
    }
    return I;
}

double dense_loglik(const RuntimeDims& dm, const UnitStore& store, const GeneralParams& p) {
    double s = 0.0;
    for (size_t u = 0; u < store.units.size(); ++u) s += dense_unit(dm, store, u, p).loglik;
    return s;
}

}  // namespace mlfs
