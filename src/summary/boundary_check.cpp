/*
 * Runs the library's boundary checks on the estimates of a finished run, using the covariance in
 * v.se, which must be set first.
 */
#include "summary/boundary_check.h"

namespace mlfs {

BoundaryCheck check_boundary(const RunLayout& L, const RunValues& v) {
    BoundaryCheck b;
    const double* cov = v.se.cov.data();
    // Assigns the base part only; level1 is filled below.
    static_cast<FitBoundary&>(b) = fit_boundary(v.v2.data(), L.d2, cov, L.npar, L.nalpha);
    auto level1 = [&](const char* name, const std::vector<std::string>& rows,
                      const std::vector<double>& sg, int first) {
        const int n = static_cast<int>(rows.size());
        CovarianceCheck c;
        static_cast<CovarianceBoundary&>(c) = covariance_boundary(sg.data(), n, cov, L.npar, first);
        c.name = name;
        c.rows = rows;
        c.scale = covariance_scale(sg, n);
        b.level1.push_back(c);
    };
    // The last argument is the block's first parameter: with nalpha 5, nv2 3 and nsR 3, sgRR
    // starts at 8 and sgCC at 11.
    if (L.nYR > 1) level1(block_sgRR, L.outcome_R, v.sgRR, L.nalpha + L.nv2);
    if (L.nYC > 1) level1(block_sgCC, L.outcome_C, v.sgCC, L.nalpha + L.nv2 + L.nsR);
    return b;
}

}  // namespace mlfs
