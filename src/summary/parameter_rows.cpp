/*
 * Turns the values of a finished run into table rows, and covariances into standard deviations
 * with correlations. parameter_rows strings alpha and the upper triangles of v2, sgRR and sgCC
 * into one vector, whose index must match the row of the chosen covariance, and make_row takes
 * each standard error from that diagonal. NaN carries a missing value through to the output.
 */
#include "summary/parameter_rows.h"

#include <cmath>
#include <limits>

namespace mlfs {

namespace {

constexpr double NA = std::numeric_limits<double>::quiet_NaN();

ParamRow make_row(const ParamLabel& label, int position, double estimate, const RunValues& v,
                  int npar) {
    ParamRow row{label.name, label.block, position, estimate, NA, NA, NA, NA};
    double var = v.se.cov[static_cast<size_t>(position) * npar + position];
    // A NaN fails this test too, so se, z and both limits stay NaN together.
    if (var > 0.0) {
        row.se = std::sqrt(var);
        row.z = estimate / row.se;
        row.lower = estimate - z_975 * row.se;
        row.upper = estimate + z_975 * row.se;
    }
    return row;
}

}  // namespace

// Needs i <= j. With n = 3, (1, 2) gives 3 - 0 + 1 = 4 and (2, 2) gives 6 - 1 + 0 = 5, the last of
// six.
int v2_index(int i, int j, int n) { return i * n - i * (i - 1) / 2 + (j - i); }

std::vector<ParamRow> parameter_rows(const RunLayout& L, const RunValues& v) {
    // The estimates in the order of S2I, each matrix's distinct elements
    // from its upper triangle.
    std::vector<double> theta = v.alpha;
    auto distinct = [&](const std::vector<double>& m, int n) {
        for (int i = 0; i < n; ++i)
            for (int j = i; j < n; ++j) theta.push_back(m[i * n + j]);
    };
    distinct(v.v2, L.d2);
    distinct(v.sgRR, L.nYR);
    distinct(v.sgCC, L.nYC);
    std::vector<ParamRow> rows;
    for (int k = 0; k < L.npar; ++k) rows.push_back(make_row(L.params[k], k, theta[k], v, L.npar));
    return rows;
}

V2Scale covariance_scale(const std::vector<double>& m, int n) {
    V2Scale s;
    s.sd.assign(n, NA);
    s.cor.assign(static_cast<size_t>(n) * n, NA);
    for (int i = 0; i < n; ++i)
        if (m[i * n + i] > 0.0) s.sd[i] = std::sqrt(m[i * n + i]);
    for (int i = 0; i < n; ++i)
        for (int j = i; j < n; ++j) {
            if (std::isnan(s.sd[i]) || std::isnan(s.sd[j])) continue;
            // The diagonal is set to exactly 1, free of rounding from the square roots.
            double r = i == j ? 1.0 : m[i * n + j] / (s.sd[i] * s.sd[j]);
            s.cor[i * n + j] = s.cor[j * n + i] = r;
        }
    return s;
}

V2Scale v2_scale(const RunLayout& L, const RunValues& v) { return covariance_scale(v.v2, L.d2); }

}  // namespace mlfs
