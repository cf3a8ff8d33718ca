#include "summary/boundary_check.h"

#include <cmath>
#include <limits>

#include "summary/sym_eigen.h"

namespace mlfs {

BoundaryCheck check_boundary(const RunLayout& L, const RunValues& v, const V2Scale& s) {
    const int n = L.d2;
    BoundaryCheck b;
    for (int k = 0; k < L.npar; ++k)
        if (!(v.se.cov[static_cast<size_t>(k) * L.npar + k] > 0.0)) b.nonpositive_S2I.push_back(k);

    for (int i = 0; i < n && b.nonpositive_variance < 0; ++i)
        if (std::isnan(s.sd[i])) b.nonpositive_variance = i;

    SymEigen e = sym_eigen(v.v2, n);
    b.v2_min_eigen = e.values.front();
    b.v2_max_eigen = e.values.back();
    b.eigen_ratio = b.v2_max_eigen > 0.0 ? b.v2_min_eigen / b.v2_max_eigen : 0.0;
    b.ratio_flag = b.eigen_ratio < eigen_ratio_bound;

    // lambda = e' v2 e for the unit eigenvector e of the smallest eigenvalue;
    // its derivative is e_i^2 for a variance and 2 e_i e_j for a covariance.
    std::vector<double> g(L.nv2);
    for (int i = 0; i < n; ++i)
        for (int j = i; j < n; ++j) {
            double ei = e.vectors[i * n], ej = e.vectors[j * n];
            g[v2_index(i, j, n)] = i == j ? ei * ei : 2.0 * ei * ej;
        }
    double var = 0.0;
    for (int a = 0; a < L.nv2; ++a)
        for (int c = 0; c < L.nv2; ++c)
            var += g[a] * v.se.cov[static_cast<size_t>(L.nalpha + a) * L.npar + L.nalpha + c] * g[c];
    b.v2_min_eigen_se = var > 0.0 ? std::sqrt(var) : std::numeric_limits<double>::quiet_NaN();
    if (!std::isnan(b.v2_min_eigen_se))
        b.eigen_se_flag = b.v2_min_eigen < z_975 * b.v2_min_eigen_se;

    if (b.nonpositive_variance < 0) {
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j)
                if (std::fabs(s.cor[i * n + j]) > b.max_abs_cor) {
                    b.max_abs_cor = std::fabs(s.cor[i * n + j]);
                    b.max_cor_i = i;
                    b.max_cor_j = j;
                }
        b.correlation_flag = b.max_abs_cor >= 1.0 - correlation_margin;
    }
    return b;
}

}  // namespace mlfs
