// Whether a fit lies on or near the boundary of the parameter space, where a
// covariance matrix of the model (v2 above all) is singular: the one check
// that the summary program, the C interface and the front ends share.
#pragma once

#include <vector>

namespace mlfs {

// The 0.975 quantile of the standard normal distribution.
inline constexpr double z_975 = 1.959963984540054;

// The thresholds of the boundary flag.
// Near singular: the smallest eigenvalue is below this fraction of the largest.
inline constexpr double eigen_ratio_bound = 1e-4;
// Two effects are near collinear: a correlation is within this of -1 or 1.
inline constexpr double correlation_margin = 1e-3;
// Not to be told from a singular matrix: the smallest eigenvalue is less
// than z_975 of its standard errors from 0. The scoring passes creep
// towards a singular maximum for thousands of passes and stop short of it,
// with an eigenvalue that is small but not below any fixed fraction; this
// criterion catches that case.

// The flag's two wordings.
inline constexpr const char* boundary_singular_text = "boundary (singular) fit";
inline constexpr const char* boundary_near_text = "near the boundary";

// The check of one n x n covariance matrix m of the model.
struct CovarianceBoundary {
    int nonpositive_variance = -1;  // first row with a variance <= 0, or -1
    double min_eigen = 0, max_eigen = 0;
    double eigen_ratio = 0;    // smallest / largest (0 when the largest <= 0)
    double min_eigen_se = 0;   // delta method; NaN when its variance is not positive
    double max_abs_cor = 0;    // largest |correlation| off the diagonal, all variances positive
    int max_cor_i = -1, max_cor_j = -1;  // its row and column (i < j), or -1
    bool ratio_flag = false, correlation_flag = false, eigen_se_flag = false;

    // On the boundary: a variance not positive, an eigenvalue ratio or a
    // correlation at the bound.
    bool singular() const { return nonpositive_variance >= 0 || ratio_flag || correlation_flag; }
    bool flagged() const { return singular() || eigen_se_flag; }
    // "boundary (singular) fit", "near the boundary", or nullptr.
    const char* flag() const {
        return singular() ? boundary_singular_text : eigen_se_flag ? boundary_near_text : nullptr;
    }
};

// The check of m (n x n row by row; its upper triangle is read), whose
// distinct elements (upper triangle, row by row) stand from position
// `first` of the parameter vector in the npar x npar covariance `cov` of
// the estimates, from which the standard error of the smallest eigenvalue
// comes. Correlations are m_ij / (sqrt(m_ii) sqrt(m_jj)).
CovarianceBoundary covariance_boundary(const double* m, int n, const double* cov, int npar,
                                       int first);

// The check of a fit: v2 (d2 x d2) against the covariance `cov` (npar x
// npar, in the order of S2I: alpha, the distinct elements of v2, ...) whose
// diagonal gives the standard errors.
struct FitBoundary {
    CovarianceBoundary v2;
    std::vector<int> nonpositive;  // positions k (ascending) where cov[k][k] <= 0 or is NaN
};

FitBoundary fit_boundary(const double* v2, int d2, const double* cov, int npar, int nalpha);

}  // namespace mlfs
