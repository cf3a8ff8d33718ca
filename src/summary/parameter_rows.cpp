/*
 * Lays out the estimates as labelled rows, each paired with its variance on the diagonal of the
 * chosen covariance. Positions run through alpha, then the upper triangles of v2, sgRR and sgCC,
 * and must match the order of that covariance. The same values can also be rescaled to standard
 * deviations and correlations.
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
    // Row-major diagonal element: position 1 with npar = 3 is index 4. The cast makes the product
    // size_t arithmetic.
    double var = v.se.cov[static_cast<size_t>(position) * npar + position];
    // Also false for a NaN variance, so such a row keeps its estimate and leaves the other four
    // values NA.
    if (var > 0.0) {
        row.se = std::sqrt(var);
        row.z = estimate / row.se;
        row.lower = estimate - z_975 * row.se;
        row.upper = estimate + z_975 * row.se;
    }
    return row;
}

}  // namespace

// Row i starts after the i shorter rows above it. For n = 3, (0,2) is 2, (1,1) is 3, (1,2) is 4
// and (2,2) is 5. With i > j the result is not a valid position.
int v2_index(int i, int j, int n) { return i * n - i * (i - 1) / 2 + (j - i); }

std::vector<ParamRow> parameter_rows(const RunLayout& L, const RunValues& v) {
    std::vector<ParamRow> rows;
    for (int k = 0; k < L.nalpha; ++k) rows.push_back(make_row(L.alpha[k], k, v.alpha[k], v, L.npar));
    for (int i = 0; i < L.d2; ++i)
        for (int j = i; j < L.d2; ++j) {
            std::string name = i == j ? "var(" + L.v2_row[i] + ")"
                                      : "cov(" + L.v2_row[i] + ", " + L.v2_row[j] + ")";
            rows.push_back(make_row({name, block_v2}, L.nalpha + v2_index(i, j, L.d2),
                                    v.v2[i * L.d2 + j], v, L.npar));
        }
    // `first` is the position of the block's element (0,0). Without outcomes the loops add no
    // rows, as for sgCC when nYC = 0.
    auto level1 = [&](const std::vector<std::string>& outcome, const std::vector<double>& sg,
                      int first, const char* block) {
        const int n = static_cast<int>(outcome.size());
        for (int i = 0; i < n; ++i)
            for (int j = i; j < n; ++j)
                rows.push_back(make_row({level1_name(outcome, i, j), block},
                                        first + v2_index(i, j, n), sg[i * n + j], v, L.npar));
    };
    level1(L.outcome_R, v.sgRR, L.nalpha + L.nv2, block_sgRR);
    level1(L.outcome_C, v.sgCC, L.nalpha + L.nv2 + L.nsR, block_sgCC);
    return rows;
}

std::string level1_name(const std::vector<std::string>& outcome, int i, int j) {
    if (i == j) return "var(" + outcome[i] + " level-1 error)";
    return "cov(" + outcome[i] + ", " + outcome[j] + " level-1 errors)";
}

V2Scale covariance_scale(const std::vector<double>& m, int n) {
    V2Scale s;
    s.sd.assign(n, NA);
    s.cor.assign(static_cast<size_t>(n) * n, NA);
    for (int i = 0; i < n; ++i)
        if (m[i * n + i] > 0.0) s.sd[i] = std::sqrt(m[i * n + i]);
    for (int i = 0; i < n; ++i)
        for (int j = i; j < n; ++j) {
            // Skipping leaves both mirrored elements NaN, the diagonal included.
            if (std::isnan(s.sd[i]) || std::isnan(s.sd[j])) continue;
            // The diagonal is set to exactly 1, free of the rounding of a division.
            double r = i == j ? 1.0 : m[i * n + j] / (s.sd[i] * s.sd[j]);
            s.cor[i * n + j] = s.cor[j * n + i] = r;
        }
    return s;
}

V2Scale v2_scale(const RunLayout& L, const RunValues& v) { return covariance_scale(v.v2, L.d2); }

}  // namespace mlfs
