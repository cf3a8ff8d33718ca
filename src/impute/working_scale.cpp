#include "impute/working_scale.h"

#include <cmath>
#include <vector>

#include "matrix/fault.h"

namespace mlfs {

namespace {

// L (n x n, row-major, lower, upper zeroed) and the pivots d (n) of the
// working scale phiV: L(i, i) = sqrt(d_i) with d_i = exp(eta_i).
void factor_of(const double* phiV, int n, std::vector<double>& L, std::vector<double>& d) {
    L.assign(static_cast<size_t>(n) * n, 0.0);
    d.assign(static_cast<size_t>(n), 0.0);
    for (int j = 0; j < n; ++j) {
        d[j] = std::exp(phiV[vech_index(j, j, n)]);
        L[j * n + j] = std::sqrt(d[j]);
        for (int i = j + 1; i < n; ++i) L[i * n + j] = phiV[vech_index(j, i, n)];
    }
}

}  // namespace

int cholesky_scale_of(const double* vechV, int n, double* phiV) {
    // The factor row by row, each sum k ascending, as quiet_cholesky does; the
    // pivot itself is kept, so that eta is the log of the pivot (a 1 x 1
    // variance's log exactly), not of the square of its rounded root.
    std::vector<double> L(static_cast<size_t>(n) * n, 0.0);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j <= i; ++j) {
            double s = vechV[vech_index(j, i, n)];
            for (int k = 0; k < j; ++k) s = s - L[i * n + k] * L[j * n + k];
            if (i == j) {
                const double diag = vechV[vech_index(i, i, n)];
                if (!std::isfinite(s) || !(s > 1e-12 * diag) || !(s > 0.0)) return i;
                L[i * n + i] = std::sqrt(s);
                phiV[vech_index(i, i, n)] = std::log(s);
            } else {
                L[i * n + j] = s / L[j * n + j];
                phiV[vech_index(j, i, n)] = L[i * n + j];
            }
        }
    }
    return -1;
}

void matrix_of_cholesky_scale(const double* phiV, int n, double* vechV) {
    std::vector<double> L, d;
    factor_of(phiV, n, L, d);
    // V(i, j) = sum over k < i of L(i, k) L(j, k), k ascending from 0, plus
    // the last term: the pivot d_i on the diagonal, L(i, i) L(j, i) off it.
    for (int i = 0; i < n; ++i)
        for (int j = i; j < n; ++j) {
            double s = 0.0;
            for (int k = 0; k < i; ++k) s = s + L[i * n + k] * L[j * n + k];
            s = s + (i == j ? d[i] : L[i * n + i] * L[j * n + i]);
            vechV[vech_index(i, j, n)] = s;
        }
}

void cholesky_scale_jacobian(const double* phiV, int n, double* G) {
    std::vector<double> L, d;
    factor_of(phiV, n, L, d);
    const int m = n * (n + 1) / 2;
    // dV(i, j)/dL(a, b) = [i == a] L(j, b) + [j == a] L(i, b), and on the
    // diagonal dL(a, a)/deta_a = L(a, a) / 2. Column (b, a), b <= a, is
    // phi's element L(a, b) (eta_a when a == b).
    for (int i = 0; i < n; ++i)
        for (int j = i; j < n; ++j) {
            double* row = G + static_cast<long>(vech_index(i, j, n)) * m;
            for (int b = 0; b < n; ++b)
                for (int a = b; a < n; ++a) {
                    const double dL = (i == a ? L[j * n + b] : 0.0) + (j == a ? L[i * n + b] : 0.0);
                    row[vech_index(b, a, n)] = a == b ? dL * (L[a * n + a] * 0.5) : dL;
                }
        }
}

void to_working_scale(const ThetaLayout& layout, const double* theta, double* phi,
                      const BlockScales& scales) {
    for (int k = 0; k < layout.nalpha; ++k) phi[k] = theta[k];
    const auto blocks = covariance_blocks(layout);
    for (size_t i = 0; i < blocks.size(); ++i) {
        const CovarianceBlock& b = blocks[i];
        if (cholesky_scale_of(theta + b.first, b.n, phi + b.first) >= 0)
            fail(FaultKind::numeric,
                 format_message("the estimate of %s is not positive definite: no proper imputations", b.name));
        if (scales[i] == BlockScale::covariance)
            for (int k = 0; k < b.n * (b.n + 1) / 2; ++k) phi[b.first + k] = theta[b.first + k];
    }
}

void from_working_scale(const ThetaLayout& layout, const double* phi, double* theta,
                        const BlockScales& scales) {
    for (int k = 0; k < layout.nalpha; ++k) theta[k] = phi[k];
    const auto blocks = covariance_blocks(layout);
    for (size_t i = 0; i < blocks.size(); ++i) {
        const CovarianceBlock& b = blocks[i];
        if (scales[i] == BlockScale::covariance)
            for (int k = 0; k < b.n * (b.n + 1) / 2; ++k) theta[b.first + k] = phi[b.first + k];
        else
            matrix_of_cholesky_scale(phi + b.first, b.n, theta + b.first);
    }
}

bool is_valid_model(const ThetaLayout& layout, const double* theta) {
    std::vector<double> scratch;
    for (const CovarianceBlock& b : covariance_blocks(layout)) {
        scratch.assign(static_cast<size_t>(b.n * (b.n + 1) / 2), 0.0);
        if (cholesky_scale_of(theta + b.first, b.n, scratch.data()) >= 0) return false;
    }
    return true;
}

}  // namespace mlfs
