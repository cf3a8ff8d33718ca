/*
 * Tests how close fitted covariance matrices are to singular. check_covariance does the work for
 * one matrix, from its eigenvalues, its correlations and the sampling covariance of its elements;
 * check_boundary applies it to v2, copies the outcome into its own fields, and repeats it for each
 * level-1 matrix of more than one outcome.
 */
#include "summary/boundary_check.h"

#include <cmath>
#include <limits>

#include "summary/sym_eigen.h"

namespace mlfs {

CovarianceCheck check_covariance(const std::string& name, const std::vector<std::string>& rows,
                                 const std::vector<double>& m, const V2Scale& scale,
                                 const std::vector<double>& cov, int npar, int first) {
    const int n = static_cast<int>(rows.size());
    CovarianceCheck c;
    c.name = name;
    c.rows = rows;
    c.scale = scale;
    const V2Scale& s = c.scale;

    // The variance itself is not looked at: a NaN standard deviation in the scale marks the row.
    for (int i = 0; i < n && c.nonpositive_variance < 0; ++i)
        if (std::isnan(s.sd[i])) c.nonpositive_variance = i;

    SymEigen e = sym_eigen(m, n);
    c.min_eigen = e.values.front();
    c.max_eigen = e.values.back();
    // A largest eigenvalue that is not positive gives ratio 0, which is below the bound and so
    // raises the flag.
    c.eigen_ratio = c.max_eigen > 0.0 ? c.min_eigen / c.max_eigen : 0.0;
    c.ratio_flag = c.eigen_ratio < eigen_ratio_bound;

    // lambda = e' m e for the unit eigenvector e of the smallest eigenvalue;
    // its derivative is e_i^2 for a variance and 2 e_i e_j for a covariance.
    const int ns = n * (n + 1) / 2;
    std::vector<double> g(static_cast<size_t>(ns));
    for (int i = 0; i < n; ++i)
        for (int j = i; j < n; ++j) {
            // Column 0 of the row-major vectors belongs to values.front(), the smallest
            // eigenvalue.
            double ei = e.vectors[i * n], ej = e.vectors[j * n];
            g[v2_index(i, j, n)] = i == j ? ei * ei : 2.0 * ei * ej;
        }
    // The delta method, g' C g, where C is the ns x ns block of cov that starts at row and column
    // `first`.
    double var = 0.0;
    for (int a = 0; a < ns; ++a)
        for (int b = 0; b < ns; ++b)
            var += g[a] * cov[static_cast<size_t>(first + a) * npar + first + b] * g[b];
    c.min_eigen_se = var > 0.0 ? std::sqrt(var) : std::numeric_limits<double>::quiet_NaN();
    // A NaN standard error leaves the flag false; the ratio can still flag the matrix.
    if (!std::isnan(c.min_eigen_se)) c.eigen_se_flag = c.min_eigen < z_975 * c.min_eigen_se;

    // With a NaN standard deviation the correlations mean nothing, so the maximum stays 0 and its
    // indices -1.
    if (c.nonpositive_variance < 0) {
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j)
                if (std::fabs(s.cor[i * n + j]) > c.max_abs_cor) {
                    c.max_abs_cor = std::fabs(s.cor[i * n + j]);
                    c.max_cor_i = i;
                    c.max_cor_j = j;
                }
        c.correlation_flag = c.max_abs_cor >= 1.0 - correlation_margin;
    }
    return c;
}

BoundaryCheck check_boundary(const RunLayout& L, const RunValues& v, const V2Scale& s) {
    BoundaryCheck b;
    // Written as a negated > so that a NaN variance is listed as well.
    for (int k = 0; k < L.npar; ++k)
        if (!(v.se.cov[static_cast<size_t>(k) * L.npar + k] > 0.0)) b.nonpositive_S2I.push_back(k);

    const CovarianceCheck c =
        check_covariance(block_v2, L.v2_row, v.v2, s, v.se.cov, L.npar, L.nalpha);
    b.nonpositive_variance = c.nonpositive_variance;
    b.v2_min_eigen = c.min_eigen;
    b.v2_max_eigen = c.max_eigen;
    b.eigen_ratio = c.eigen_ratio;
    b.v2_min_eigen_se = c.min_eigen_se;
    b.max_abs_cor = c.max_abs_cor;
    b.max_cor_i = c.max_cor_i;
    b.max_cor_j = c.max_cor_j;
    b.ratio_flag = c.ratio_flag;
    b.correlation_flag = c.correlation_flag;
    b.eigen_se_flag = c.eigen_se_flag;

    auto level1 = [&](const char* name, const std::vector<std::string>& rows,
                      const std::vector<double>& sg, int first) {
        b.level1.push_back(check_covariance(name, rows, sg,
                                            covariance_scale(sg, static_cast<int>(rows.size())),
                                            v.se.cov, L.npar, first));
    };
    // The parameter vector runs alpha, v2, sgRR, sgCC. With nalpha 5, nv2 3 and nsR 3, sgRR starts
    // at 8 and sgCC at 11. A single outcome has no correlation to test.
    if (L.nYR > 1) level1(block_sgRR, L.outcome_R, v.sgRR, L.nalpha + L.nv2);
    if (L.nYC > 1) level1(block_sgCC, L.outcome_C, v.sgCC, L.nalpha + L.nv2 + L.nsR);
    return b;
}

}  // namespace mlfs
