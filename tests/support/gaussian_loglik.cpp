/*
 * Computes a normal log-likelihood and, on request, its exact gradient and Hessian in the layout
 * of theta. gaussian_loglik clears the results and works out where each block starts; add_term
 * then adds the share of y and after it that of z. Both terms use the same formulas, built on the
 * inverse covariance P and the summed residual products S. A covariance that is not positive
 * definite stops the work with false, and the results may then be partly filled.
 */
#include "support/gaussian_loglik.h"

#include <cmath>

#include "matrix/quiet_cholesky.h"

using mlfs::vech_index;

namespace mlfs_test {

namespace {

using Mat = std::vector<double>;

Mat mul(const Mat& A, const Mat& B, int n) {
    Mat C(static_cast<size_t>(n) * n, 0.0);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            double s = 0.0;
            for (int k = 0; k < n; ++k) s += A[i * n + k] * B[k * n + j];
            C[i * n + j] = s;
        }
    return C;
}

double trace(const Mat& A, int n) {
    double s = 0.0;
    for (int i = 0; i < n; ++i) s += A[i * n + i];
    return s;
}

// The symmetric basis matrix of V's distinct element (i, j).
Mat basis(int i, int j, int n) {
    Mat E(static_cast<size_t>(n) * n, 0.0);
    E[i * n + j] = 1.0;
    // For i == j this writes the same cell again, so a diagonal element gets 1 and not 2, as the
    // derivative of V needs.
    E[j * n + i] = 1.0;
    return E;
}

// One normal term: N vectors of order n (rows of data) with mean theta[mean
// .. mean + n) (mean < 0: zero) and covariance sum of fixed (may be empty)
// and the symmetric blocks of theta at covs.
bool add_term(const std::vector<double>& data, int n, int mean, const std::vector<int>& covs, const Mat& fixed,
              const double* theta, int npar, double& f, double* g, double* H) {
    // Must come before the division by n below; an empty block adds nothing.
    if (n == 0) return true;
    const int N = static_cast<int>(data.size()) / n;
    const int m = n * (n + 1) / 2;
    Mat Sig(static_cast<size_t>(n) * n, 0.0), L(Sig.size()), P(Sig.size());
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            double s = fixed.empty() ? 0.0 : fixed[i * n + j];
            // The smaller index goes first, so both triangles read the same parameter. The blocks
            // in covs are summed element by element.
            for (int off : covs) s += theta[off + vech_index(i < j ? i : j, i < j ? j : i, n)];
            Sig[i * n + j] = s;
        }
    if (mlfs::quiet_cholesky(Sig.data(), L.data(), n) >= 0) return false;
    if (mlfs::quiet_pd_inverse(Sig.data(), P.data(), n) >= 0) return false;
    double logdet = 0.0;
    // log det Sig is twice the sum of the logs of L's diagonal.
    for (int i = 0; i < n; ++i) logdet += 2.0 * std::log(L[i * n + i]);
    Mat S(Sig.size(), 0.0);
    std::vector<double> rsum(n, 0.0);
    for (int t = 0; t < N; ++t) {
        std::vector<double> r(n);
        for (int i = 0; i < n; ++i) r[i] = data[t * n + i] - (mean >= 0 ? theta[mean + i] : 0.0);
        for (int i = 0; i < n; ++i) {
            rsum[i] += r[i];
            for (int j = 0; j < n; ++j) S[i * n + j] += r[i] * r[j];
        }
    }
    const Mat PS = mul(P, S, n);
    // trace(P S) equals the sum of r'P r over all vectors. With n = 1, Sig = 1, zero mean and data
    // 1 and -1, S is 2 and f gains -1 - log(2 pi).
    f += -0.5 * N * logdet - 0.5 * trace(PS, n) - 0.5 * N * n * std::log(2.0 * M_PI);
    if (!g && !H) return true;
    std::vector<double> Pr(n, 0.0);
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < n; ++k) Pr[i] += P[i * n + k] * rsum[k];
    std::vector<Mat> PE(m);
    // PE[k] is P E_k. Since dP/d theta_k = -P E_k P, these products serve both the gradient and
    // the Hessian.
    for (int i = 0; i < n; ++i)
        for (int j = i; j < n; ++j) PE[vech_index(i, j, n)] = mul(P, basis(i, j, n), n);
    if (g) {
        if (mean >= 0)
            for (int i = 0; i < n; ++i) g[mean + i] += Pr[i];
        for (int k = 0; k < m; ++k) {
            const double gk = -0.5 * N * trace(PE[k], n) + 0.5 * trace(mul(PE[k], PS, n), n);
            // Sig depends on the blocks only through their sum, so each block gets the same
            // derivative.
            for (int off : covs) g[off + k] += gk;
        }
    }
    if (H) {
        auto at = [&](int a, int b) -> double& { return H[static_cast<long>(a) * npar + b]; };
        if (mean >= 0)
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j) at(mean + i, mean + j) += -N * P[i * n + j];
        for (int k = 0; k < m; ++k) {
            if (mean >= 0) {
                // d(P rsum)/d theta_k = -P E_k P rsum.
                for (int i = 0; i < n; ++i) {
                    double s = 0.0;
                    for (int c = 0; c < n; ++c) s += PE[k][i * n + c] * Pr[c];
                    for (int off : covs) {
                        at(mean + i, off + k) += -s;
                        at(off + k, mean + i) += -s;
                    }
                }
            }
            for (int l = 0; l < m; ++l) {
                const Mat KL = mul(PE[k], PE[l], n), LK = mul(PE[l], PE[k], n);
                // Differentiating P E_k P S by theta_l changes either P, which gives one product
                // in each order; P E_k and P E_l need not commute, so both are kept.
                const double h = 0.5 * N * trace(KL, n) - 0.5 * trace(mul(LK, PS, n), n) -
                                 0.5 * trace(mul(KL, PS, n), n);
                // Pairs of different blocks are filled too: with v2 and sgRR both present, h goes
                // to four places.
                for (int a : covs)
                    for (int b : covs) at(a + k, b + l) += h;
            }
        }
    }
    return true;
}

}  // namespace

bool gaussian_loglik(const GaussianSample& s, const double* theta, double& f, double* g, double* H) {
    const mlfs::ThetaLayout& lay = s.layout;
    const int npar = lay.npar();
    f = 0.0;
    if (g)
        for (int k = 0; k < npar; ++k) g[k] = 0.0;
    if (H)
        for (long k = 0; k < static_cast<long>(npar) * npar; ++k) H[k] = 0.0;
    // theta holds alpha, v2, sgRR and sgCC in turn, each covariance as its distinct elements. With
    // nalpha = d2 = nYR = 2, v2 starts at 2, sgRR at 5 and sgCC at 8.
    const int first_R = lay.nalpha + lay.d2 * (lay.d2 + 1) / 2;
    const int first_C = first_R + lay.nYR * (lay.nYR + 1) / 2;
    std::vector<int> covs_y{lay.nalpha};
    if (lay.nYR > 0) covs_y.push_back(first_R);
    if (!add_term(s.y, lay.d2, lay.nalpha > 0 ? 0 : -1, covs_y, s.R, theta, npar, f, g, H)) return false;
    // z shares no parameter with y, so the Hessian between sgCC and the other blocks stays at the
    // zeros set above.
    return add_term(s.z, lay.nYC, -1, {first_C}, {}, theta, npar, f, g, H);
}

}  // namespace mlfs_test
