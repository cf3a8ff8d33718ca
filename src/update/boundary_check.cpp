/*
 * Tests a covariance matrix for singularity through its variances, its eigenvalues and its
 * correlations, and leaves the findings as flags. covariance_boundary works on one matrix and
 * draws the standard error of the smallest eigenvalue from the covariance of the estimates.
 * fit_boundary applies it to v2 and also lists the estimates whose own variance is not positive.
 */
#include "update/boundary_check.h"

#include <cmath>
#include <limits>

#include "matrix/sym_eigen.h"

namespace mlfs {

CovarianceBoundary covariance_boundary(const double* m, int n, const double* cov, int npar,
                                       int first) {
    CovarianceBoundary c;
    // The negated test counts NaN as not positive too; the loop ends at the first such row.
    for (int i = 0; i < n && c.nonpositive_variance < 0; ++i)
        if (!(m[i * n + i] > 0.0)) c.nonpositive_variance = i;

    const SymEigen e = sym_eigen(std::vector<double>(m, m + static_cast<size_t>(n) * n), n);
    c.min_eigen = e.values.front();
    c.max_eigen = e.values.back();
    c.eigen_ratio = c.max_eigen > 0.0 ? c.min_eigen / c.max_eigen : 0.0;
    c.ratio_flag = c.eigen_ratio < eigen_ratio_bound;

    // lambda = e' m e for the unit eigenvector e of the smallest eigenvalue;
    // its derivative is e_i^2 for a variance and 2 e_i e_j for a covariance.
    // The quadratic form g' cov g sums row by row of the block.
    const int ns = n * (n + 1) / 2;
    // The order of g must match the parameter vector: for n = 2 it holds e0^2, 2 e0 e1, e1^2,
    // which meet positions first to first + 2 of cov.
    std::vector<double> g;
    g.reserve(static_cast<size_t>(ns));
    for (int i = 0; i < n; ++i)
        for (int j = i; j < n; ++j) {
            const double ei = e.vectors[i * n], ej = e.vectors[j * n];
            g.push_back(i == j ? ei * ei : 2.0 * ei * ej);
        }
    double var = 0.0;
    for (int a = 0; a < ns; ++a)
        for (int b = 0; b < ns; ++b)
            var += g[a] * cov[static_cast<size_t>(first + a) * npar + first + b] * g[b];
    c.min_eigen_se = var > 0.0 ? std::sqrt(var) : std::numeric_limits<double>::quiet_NaN();
    if (!std::isnan(c.min_eigen_se)) c.eigen_se_flag = c.min_eigen < z_975 * c.min_eigen_se;

    // A variance of zero or less would give a zero divisor or a NaN root, so the correlation
    // fields then keep their defaults.
    if (c.nonpositive_variance < 0) {
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j) {
                const double r =
                    std::fabs(m[i * n + j] / (std::sqrt(m[i * n + i]) * std::sqrt(m[j * n + j])));
                if (r > c.max_abs_cor) {
                    c.max_abs_cor = r;
                    c.max_cor_i = i;
                    c.max_cor_j = j;
                }
            }
        c.correlation_flag = c.max_abs_cor >= 1.0 - correlation_margin;
    }
    return c;
}

FitBoundary fit_boundary(const double* v2, int d2, const double* cov, int npar, int nalpha) {
    FitBoundary b;
    b.v2 = covariance_boundary(v2, d2, cov, npar, nalpha);
    for (int k = 0; k < npar; ++k)
        if (!(cov[static_cast<size_t>(k) * npar + k] > 0.0)) b.nonpositive.push_back(k);
    return b;
}

}  // namespace mlfs
