#include "impute/parameter_draw.h"

#include <cmath>
#include <utility>

#include "matrix/fault.h"
#include "matrix/quiet_cholesky.h"

namespace mlfs {

namespace {

constexpr const char* kNotPositiveDefinite =
    "the covariance of the estimates is not positive definite (a boundary fit?): no proper imputations";

// Position of element (i, j) of a row-major matrix with `cols` columns.
inline size_t at(int i, int j, int cols) { return static_cast<size_t>(i) * static_cast<size_t>(cols) + j; }

// B (m x ncol, row-major) = A^{-1} B, A (m x m, row-major) overwritten: Gaussian
// elimination with partial pivoting in a fixed order. Column c's pivot is the
// first row at or below c with the largest |A(r, c)|; rows below it are
// eliminated in ascending order, each across its columns in ascending order;
// back substitution runs from the last row up, each sum k ascending. A is a
// block of the inverse map's Jacobian, nonsingular whenever the matrix it
// belongs to is positive definite.
void solve_pivoted(double* A, int m, double* B, int ncol) {
    for (int c = 0; c < m; ++c) {
        int p = c;
        for (int r = c + 1; r < m; ++r)
            if (std::fabs(A[at(r, c, m)]) > std::fabs(A[at(p, c, m)])) p = r;
        if (p != c) {
            for (int j = 0; j < m; ++j) std::swap(A[at(c, j, m)], A[at(p, j, m)]);
            for (int j = 0; j < ncol; ++j) std::swap(B[at(c, j, ncol)], B[at(p, j, ncol)]);
        }
        for (int r = c + 1; r < m; ++r) {
            const double f = A[at(r, c, m)] / A[at(c, c, m)];
            for (int j = c + 1; j < m; ++j) A[at(r, j, m)] = A[at(r, j, m)] - f * A[at(c, j, m)];
            A[at(r, c, m)] = 0.0;
            for (int j = 0; j < ncol; ++j) B[at(r, j, ncol)] = B[at(r, j, ncol)] - f * B[at(c, j, ncol)];
        }
    }
    for (int j = 0; j < ncol; ++j)
        for (int r = m - 1; r >= 0; --r) {
            double s = B[at(r, j, ncol)];
            for (int k = r + 1; k < m; ++k) s = s - A[at(r, k, m)] * B[at(k, j, ncol)];
            B[at(r, j, ncol)] = s / A[at(r, r, m)];
        }
}

// X (npar x npar) = inverse(dtheta/dphi) X at phi_hat, block by block: the
// inverse map's Jacobian is block diagonal by matrix, alpha's block and a
// block on the covariance scale the identity, so each log-Cholesky matrix's
// rows of X are solved with its own block.
void solve_jacobian(const ThetaLayout& layout, const BlockScales& scales, const std::vector<double>& phi_hat,
                    std::vector<double>& X) {
    const int npar = layout.npar();
    const auto blocks = covariance_blocks(layout);
    for (size_t i = 0; i < blocks.size(); ++i) {
        const CovarianceBlock& b = blocks[i];
        const int m = b.n * (b.n + 1) / 2;
        if (m == 0 || scales[i] == BlockScale::covariance) continue;
        std::vector<double> G(at(m, 0, m));
        cholesky_scale_jacobian(phi_hat.data() + b.first, b.n, G.data());
        solve_pivoted(G.data(), m, X.data() + at(b.first, 0, npar), npar);
    }
}

// J Sigma J' (npar x npar) on the working scale `scales` at phi_hat.
std::vector<double> working_covariance(const ThetaLayout& layout, const BlockScales& scales,
                                       const std::vector<double>& phi_hat, const std::vector<double>& Sigma) {
    const int npar = layout.npar();
    // J = inverse of G = dtheta/dphi, so J Sigma J' = G^{-1} (G^{-1} Sigma)'
    // for a symmetric Sigma: two solves with G, a transpose between them.
    std::vector<double> X = Sigma;
    solve_jacobian(layout, scales, phi_hat, X);
    std::vector<double> Y(X.size());
    for (int i = 0; i < npar; ++i)
        for (int j = 0; j < npar; ++j) Y[at(i, j, npar)] = X[at(j, i, npar)];
    solve_jacobian(layout, scales, phi_hat, Y);
    // Symmetric to the last bit: each pair of elements as their mean.
    for (int i = 0; i < npar; ++i)
        for (int j = 0; j < i; ++j) {
            const double s = (Y[at(i, j, npar)] + Y[at(j, i, npar)]) * 0.5;
            Y[at(i, j, npar)] = Y[at(j, i, npar)] = s;
        }
    return Y;
}

// The blocks near the boundary, on the covariance scale: those with a log
// pivot whose variance in Y (the working covariance on the log-Cholesky
// scale) is above kMaxLogPivotSE^2 or not a number.
BlockScales scales_at(const ThetaLayout& layout, const std::vector<double>& Y) {
    const int npar = layout.npar();
    BlockScales scales = kLogCholeskyScales;
    const auto blocks = covariance_blocks(layout);
    for (size_t i = 0; i < blocks.size(); ++i)
        for (int p = 0; p < blocks[i].n; ++p) {
            const int k = blocks[i].first + vech_index(p, p, blocks[i].n);
            if (!(Y[at(k, k, npar)] <= kMaxLogPivotSE * kMaxLogPivotSE)) scales[i] = BlockScale::covariance;
        }
    return scales;
}

}  // namespace

ParameterDraws prepare_parameter_draws(const ThetaLayout& layout, const std::vector<double>& theta_hat,
                                       const std::vector<double>& Sigma) {
    const int npar = layout.npar();
    const size_t nn = at(npar, 0, npar);
    if (theta_hat.size() != static_cast<size_t>(npar) || Sigma.size() != nn)
        fail(FaultKind::numeric, format_message(
            "the parameter draws were given %zu estimates and a covariance of %zu elements for %d parameters",
            theta_hat.size(), Sigma.size(), npar));

    ParameterDraws draws{layout, kLogCholeskyScales, std::vector<double>(static_cast<size_t>(npar)),
                         std::vector<double>(nn)};
    to_working_scale(layout, theta_hat.data(), draws.phi_hat.data());
    if (quiet_cholesky(Sigma.data(), draws.C.data(), npar) >= 0) fail(FaultKind::numeric, kNotPositiveDefinite);

    std::vector<double> Y = working_covariance(layout, kLogCholeskyScales, draws.phi_hat, Sigma);
    const BlockScales near = scales_at(layout, Y);
    if (near != kLogCholeskyScales) {
        draws.scales = near;
        to_working_scale(layout, theta_hat.data(), draws.phi_hat.data(), near);
        Y = working_covariance(layout, near, draws.phi_hat, Sigma);
    }
    if (quiet_cholesky(Y.data(), draws.C.data(), npar) >= 0) {
        // Sigma itself is positive definite: the covariance scale throughout.
        draws.scales = {BlockScale::covariance, BlockScale::covariance, BlockScale::covariance};
        draws.phi_hat = theta_hat;
        (void)quiet_cholesky(Sigma.data(), draws.C.data(), npar);  // factored above
    }
    return draws;
}

bool draw_parameters(const ParameterDraws& draws, NormalStream& stream, double* theta) {
    const int npar = draws.layout.npar();
    std::vector<double> z(static_cast<size_t>(npar)), phi(static_cast<size_t>(npar));
    for (double& zk : z) zk = stream.next();
    // phi_i = phi_hat_i + (sum over k <= i of C(i, k) z_k, k ascending from 0).
    for (int i = 0; i < npar; ++i) {
        double s = 0.0;
        for (int k = 0; k <= i; ++k) s = s + draws.C[at(i, k, npar)] * z[static_cast<size_t>(k)];
        phi[static_cast<size_t>(i)] = draws.phi_hat[static_cast<size_t>(i)] + s;
    }
    from_working_scale(draws.layout, phi.data(), theta, draws.scales);
    return is_valid_model(draws.layout, theta);
}

}  // namespace mlfs
