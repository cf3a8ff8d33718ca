#include "cluster/cholesky_scale.h"

#include <cmath>
#include <limits>

#include "matrix/fault.h"

namespace mlfs {

namespace {

// L(a, b), b <= a, of the factor phiV; 0 above the diagonal.
double factor_element(const double* phiV, int n, int a, int b) { return b <= a ? phiV[vech_index(b, a, n)] : 0.0; }

// begin[p], end[p] (npar each): the range of theta's (and phi's) positions
// in the diagonal block of J that holds position p.
void block_ranges(const ThetaLayout& layout, std::vector<int>& begin, std::vector<int>& end) {
    const int npar = layout.npar();
    begin.assign(static_cast<size_t>(npar), 0);
    end.assign(static_cast<size_t>(npar), 0);
    for (int p = 0; p < layout.nalpha; ++p) {
        begin[p] = p;
        end[p] = p + 1;
    }
    const std::array<CovarianceBlock, 3> blocks = covariance_blocks(layout);
    for (const CovarianceBlock& b : blocks) {
        const int m = b.n * (b.n + 1) / 2;
        for (int p = b.first; p < b.first + m; ++p) {
            begin[p] = b.first;
            end[p] = b.first + m;
        }
    }
}

}  // namespace

int factor_of_matrix(const double* vechV, int n, double* phiV) {
    // Row by row, each sum over k ascending from V's element, as
    // quiet_cholesky does; a zero column contributes exact zeros after it.
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j <= i; ++j) {
            double s = vechV[vech_index(j, i, n)];
            for (int k = 0; k < j; ++k) s = s - factor_element(phiV, n, i, k) * factor_element(phiV, n, j, k);
            if (i == j) {
                const double diag = vechV[vech_index(i, i, n)];
                if (!std::isfinite(s) || !(diag >= 0.0) || s < -zero_pivot_tolerance * diag) return i;
                phiV[vech_index(i, i, n)] = s > zero_pivot_tolerance * diag ? std::sqrt(s) : 0.0;
            } else {
                // Beside a zero pivot the residual s of a semi-definite V is
                // zero but for rounding, far within this bound.
                const double Ljj = phiV[vech_index(j, j, n)];
                if (Ljj == 0.0 &&
                    !(s * s <= zero_pivot_tolerance * vechV[vech_index(j, j, n)] * vechV[vech_index(i, i, n)]))
                    return i;
                phiV[vech_index(j, i, n)] = Ljj > 0.0 ? s / Ljj : 0.0;
            }
        }
    }
    return -1;
}

int near_at_rank(const double* vechV, int n, double* nearV) {
    // S = V in full, row-major; the largest variance, k ascending.
    std::vector<double> S(static_cast<size_t>(n) * n), cols;
    double largest = 0.0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) S[static_cast<size_t>(i) * n + j] = vechV[i <= j ? vech_index(i, j, n) : vech_index(j, i, n)];
    for (int k = 0; k < n; ++k) largest = std::fmax(largest, vechV[vech_index(k, k, n)]);
    const double zero = rank_tolerance * rank_tolerance * largest;
    std::vector<char> taken(static_cast<size_t>(n), 0);
    int rank = 0;
    for (; rank < n; ++rank) {
        // The next pivot: the largest variance left (the first of equals).
        int m = -1;
        for (int i = 0; i < n; ++i)
            if (!taken[i] && (m < 0 || S[static_cast<size_t>(i) * n + i] > S[static_cast<size_t>(m) * n + m])) m = i;
        const double s = S[static_cast<size_t>(m) * n + m];
        if (!std::isfinite(s)) return -1;
        if (s <= zero) break;
        // Its column l (zero on the rows taken before), and S less l l'.
        const double pivot = std::sqrt(s);
        taken[m] = 1;
        const size_t at = cols.size();
        cols.resize(at + static_cast<size_t>(n), 0.0);
        for (int i = 0; i < n; ++i)
            if (!taken[i] || i == m) cols[at + i] = i == m ? pivot : S[static_cast<size_t>(i) * n + m] / pivot;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                S[static_cast<size_t>(i) * n + j] = S[static_cast<size_t>(i) * n + j] - cols[at + i] * cols[at + j];
    }
    // What is left is semi-definite within the tolerance.
    for (int i = 0; i < n; ++i)
        if (!taken[i] && !(S[static_cast<size_t>(i) * n + i] >= -zero)) return -1;
    // nearV = the sum of the columns' l l', in the order they were taken.
    for (int i = 0; i < n; ++i)
        for (int j = i; j < n; ++j) {
            double v = 0.0;
            for (int r = 0; r < rank; ++r) v = v + cols[static_cast<size_t>(r) * n + i] * cols[static_cast<size_t>(r) * n + j];
            nearV[vech_index(i, j, n)] = v;
        }
    return rank;
}

int covariance_rank(const double* vechV, int n) {
    std::vector<double> nearV(static_cast<size_t>(n) * (n + 1) / 2);
    return near_at_rank(vechV, n, nearV.data());
}

void matrix_of_factor(const double* phiV, int n, double* vechV) {
    // V(i, j) = sum over k <= i of L(i, k) L(j, k), k ascending from 0.0.
    for (int i = 0; i < n; ++i)
        for (int j = i; j < n; ++j) {
            double s = 0.0;
            for (int k = 0; k <= i; ++k) s = s + factor_element(phiV, n, i, k) * factor_element(phiV, n, j, k);
            vechV[vech_index(i, j, n)] = s;
        }
}

void factor_jacobian(const double* phiV, int n, double* G) {
    const int m = n * (n + 1) / 2;
    // dV(i, j)/dL(a, b) = [i == a] L(j, b) + [j == a] L(i, b); column
    // vech_index(b, a, n), b <= a, is phi's element L(a, b).
    for (int i = 0; i < n; ++i)
        for (int j = i; j < n; ++j) {
            double* row = G + static_cast<long>(vech_index(i, j, n)) * m;
            for (int b = 0; b < n; ++b)
                for (int a = b; a < n; ++a)
                    row[vech_index(b, a, n)] = (i == a ? factor_element(phiV, n, j, b) : 0.0) +
                                               (j == a ? factor_element(phiV, n, i, b) : 0.0);
        }
}

void theta_of_phi(const ThetaLayout& layout, const double* phi, double* theta) {
    for (int k = 0; k < layout.nalpha; ++k) theta[k] = phi[k];
    const std::array<CovarianceBlock, 3> blocks = covariance_blocks(layout);
    for (const CovarianceBlock& b : blocks) matrix_of_factor(phi + b.first, b.n, theta + b.first);
}

void phi_of_theta(const ThetaLayout& layout, const double* theta, double* phi) {
    for (int k = 0; k < layout.nalpha; ++k) phi[k] = theta[k];
    const std::array<CovarianceBlock, 3> blocks = covariance_blocks(layout);
    for (const CovarianceBlock& b : blocks)
        if (factor_of_matrix(theta + b.first, b.n, phi + b.first) >= 0)
            fail(FaultKind::numeric,
                 format_message("%s is not positive semi-definite: it has no Cholesky factor", b.name));
}

void theta_jacobian(const ThetaLayout& layout, const double* phi, double* J) {
    const int npar = layout.npar();
    for (long k = 0; k < static_cast<long>(npar) * npar; ++k) J[k] = 0.0;
    for (int k = 0; k < layout.nalpha; ++k) J[static_cast<long>(k) * npar + k] = 1.0;
    const std::array<CovarianceBlock, 3> blocks = covariance_blocks(layout);
    std::vector<double> G;
    for (const CovarianceBlock& b : blocks) {
        const int m = b.n * (b.n + 1) / 2;
        G.assign(static_cast<size_t>(m) * m, 0.0);
        factor_jacobian(phi + b.first, b.n, G.data());
        for (int r = 0; r < m; ++r)
            for (int c = 0; c < m; ++c) J[static_cast<long>(b.first + r) * npar + (b.first + c)] = G[r * m + c];
    }
}

void gradient_to_phi(const ThetaLayout& layout, const double* phi, const double* g_theta, double* g_phi) {
    const int npar = layout.npar();
    std::vector<double> J(static_cast<size_t>(npar) * npar);
    theta_jacobian(layout, phi, J.data());
    std::vector<int> begin, end;
    block_ranges(layout, begin, end);
    // g_phi[p] = sum over k of p's block, ascending from 0.0, of J[k][p] g_theta[k].
    for (int p = 0; p < npar; ++p) {
        double s = 0.0;
        for (int k = begin[p]; k < end[p]; ++k) s = s + J[static_cast<long>(k) * npar + p] * g_theta[k];
        g_phi[p] = s;
    }
}

void hessian_to_phi(const ThetaLayout& layout, const double* phi, const double* g_theta, const double* H_theta,
                    double* H_phi) {
    const int npar = layout.npar();
    std::vector<double> J(static_cast<size_t>(npar) * npar);
    theta_jacobian(layout, phi, J.data());
    std::vector<int> begin, end;
    block_ranges(layout, begin, end);
    // A = H_theta J: A[k][q] = sum over l of q's block, ascending from 0.0,
    // of H_theta[k][l] J[l][q]; then (J' A)[p][q] = sum over k of p's block,
    // ascending from 0.0, of J[k][p] A[k][q], for q >= p, mirrored at the
    // end so that H_phi is exactly symmetric. The zeros of J's other blocks
    // take no part.
    std::vector<double> A(static_cast<size_t>(npar) * npar);
    for (int k = 0; k < npar; ++k)
        for (int q = 0; q < npar; ++q) {
            double s = 0.0;
            for (int l = begin[q]; l < end[q]; ++l)
                s = s + H_theta[static_cast<long>(k) * npar + l] * J[static_cast<long>(l) * npar + q];
            A[static_cast<long>(k) * npar + q] = s;
        }
    for (int p = 0; p < npar; ++p)
        for (int q = p; q < npar; ++q) {
            double s = 0.0;
            for (int k = begin[p]; k < end[p]; ++k)
                s = s + J[static_cast<long>(k) * npar + p] * A[static_cast<long>(k) * npar + q];
            H_phi[static_cast<long>(p) * npar + q] = s;
        }
    // The curvature of V = L L' itself: d2 V(i, j) / dL(a, b) dL(c, d) =
    // [b == d] ([i == a][j == c] + [j == a][i == c]), so the pair L(a, b),
    // L(c, b) gains 2 g(a, a) when a == c and g(min(a, c), max(a, c))
    // otherwise (g the gradient in V's distinct elements); added last, once,
    // to the upper triangle.
    const std::array<CovarianceBlock, 3> blocks = covariance_blocks(layout);
    for (const CovarianceBlock& blk : blocks) {
        const int n = blk.n;
        const double* g = g_theta + blk.first;
        for (int b = 0; b < n; ++b)
            for (int a = b; a < n; ++a)
                for (int c = b; c < n; ++c) {
                    const int p = blk.first + vech_index(b, a, n), q = blk.first + vech_index(b, c, n);
                    if (q < p) continue;
                    const double term = a == c ? 2.0 * g[vech_index(a, a, n)]
                                               : g[vech_index(a < c ? a : c, a < c ? c : a, n)];
                    H_phi[static_cast<long>(p) * npar + q] = H_phi[static_cast<long>(p) * npar + q] + term;
                }
    }
    for (int p = 0; p < npar; ++p)
        for (int q = p + 1; q < npar; ++q) H_phi[static_cast<long>(q) * npar + p] = H_phi[static_cast<long>(p) * npar + q];
}

std::vector<double> phi_lower_bounds(const ThetaLayout& layout) {
    std::vector<double> lower(static_cast<size_t>(layout.npar()), -std::numeric_limits<double>::infinity());
    const std::array<CovarianceBlock, 3> blocks = covariance_blocks(layout);
    for (const CovarianceBlock& b : blocks)
        for (int i = 0; i < b.n; ++i) lower[b.first + vech_index(i, i, b.n)] = 0.0;
    return lower;
}

}  // namespace mlfs
