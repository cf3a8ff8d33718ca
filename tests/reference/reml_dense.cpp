/*
 * The observed values of all units are stacked into one regression with a block-diagonal
 * covariance V. A factor of V gives the weighted cross-products, and a factor of X' V^-1 X then
 * gives the generalized least squares alpha, its covariance C and the restricted log-likelihood f.
 * The alpha in p is never used; p supplies only the variance parameters.
 */
#include "reference/reml_dense.h"

#include <cmath>

#include "reference/general_dense.h"

namespace mlfs {

DenseReml dense_reml(const RuntimeDims& dm, const UnitStore& store, const GeneralParams& p) {
    const int np = dm.nalpha;
    GeneralParams at = p;
    std::vector<double> y, X;  // X: N x np, row-major, filled row by row below
    std::vector<std::vector<double>> blocks;
    std::vector<int> sizes;
    for (size_t u = 0; u < store.units.size(); ++u) {
        // The system at alpha = 0 supplies y and S, which do not depend on alpha, and the baseline
        // that is subtracted from the means at each unit vector to leave one column of X.
        at.alpha.assign(static_cast<size_t>(np), 0.0);
        const DenseValues zero = dense_values(dm, store, u, at);
        std::vector<std::vector<double>> cols;
        for (int a = 0; a < np; ++a) {
            at.alpha.assign(static_cast<size_t>(np), 0.0);
            at.alpha[a] = 1.0;
            const DenseValues one = dense_values(dm, store, u, at);
            std::vector<double> c(static_cast<size_t>(zero.n));
            for (int i = 0; i < zero.n; ++i) c[i] = one.m[i] - zero.m[i];
            cols.push_back(c);
        }
        for (int i = 0; i < zero.n; ++i) {
            y.push_back(zero.y[i]);
            for (int a = 0; a < np; ++a) X.push_back(cols[a][i]);
        }
        blocks.push_back(zero.S);
        sizes.push_back(zero.n);
    }
    const int N = static_cast<int>(y.size());
    std::vector<double> V(static_cast<size_t>(N) * N, 0.0);
    int at_row = 0;
    // Different units are independent, so elements outside the blocks stay zero. Units with 2 and
    // 3 observed values give N = 5, and the second block starts at row 2. A unit with none leaves
    // at_row where it was.
    for (size_t b = 0; b < blocks.size(); ++b) {
        const int n = sizes[b];
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) V[(at_row + i) * static_cast<size_t>(N) + at_row + j] = blocks[b][i * n + j];
        at_row += n;
    }
    double logdetV = 0.0;
    const std::vector<double> L = dense_factor(V, N, logdetV);
    // V^-1 X column by column, then X' V^-1 X and X' V^-1 y.
    std::vector<std::vector<double>> VX;
    for (int a = 0; a < np; ++a) {
        std::vector<double> c(static_cast<size_t>(N));
        for (int i = 0; i < N; ++i) c[i] = X[static_cast<size_t>(i) * np + a];
        VX.push_back(dense_solve(L, N, c));
    }
    std::vector<double> XVX(static_cast<size_t>(np) * np, 0.0), XVy(static_cast<size_t>(np), 0.0);
    for (int a = 0; a < np; ++a) {
        for (int b = 0; b < np; ++b)
            for (int i = 0; i < N; ++i) XVX[a * np + b] += VX[a][i] * X[static_cast<size_t>(i) * np + b];
        for (int i = 0; i < N; ++i) XVy[a] += VX[a][i] * y[i];
    }
    double logdetXVX = 0.0;
    // This factor exists only when X has full column rank, so each element of alpha must be
    // identified by the observed values.
    const std::vector<double> LX = dense_factor(XVX, np, logdetXVX);
    DenseReml out;
    out.alpha = dense_solve(LX, np, XVy);
    // C is the inverse of X' V^-1 X, solved one unit vector at a time. It is symmetric, so
    // appending its columns gives the row-major matrix.
    for (int a = 0; a < np; ++a) {
        std::vector<double> e(static_cast<size_t>(np), 0.0);
        e[a] = 1.0;
        const std::vector<double> col = dense_solve(LX, np, e);
        out.C.insert(out.C.end(), col.begin(), col.end());
    }
    std::vector<double> r(static_cast<size_t>(N));
    for (int i = 0; i < N; ++i) {
        double m = 0.0;
        for (int a = 0; a < np; ++a) m += X[static_cast<size_t>(i) * np + a] * out.alpha[a];
        r[i] = y[i] - m;
    }
    const std::vector<double> Vr = dense_solve(L, N, r);
    double q = 0.0;
    for (int i = 0; i < N; ++i) q += r[i] * Vr[i];
    // The residual form q is taken at the estimated alpha. Integrating alpha out adds the last two
    // terms, so the constant is in effect (N - np) log(2 pi) / 2: with N = 10 and np = 3, seven
    // halves of log(2 pi) are subtracted.
    out.f = -0.5 * (N * std::log(2.0 * M_PI) + logdetV + q) - 0.5 * logdetXVX + 0.5 * np * std::log(2.0 * M_PI);
    return out;
}

}  // namespace mlfs
