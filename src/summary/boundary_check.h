// Whether a fit lies on or near the boundary of the parameter space, where v2
// is singular, and whether S2I can give standard errors at all.
#pragma once

#include <vector>

#include "summary/parameter_rows.h"
#include "summary/run_layout.h"
#include "summary/run_values.h"

namespace mlfs {

// The thresholds of the boundary flag.
// v2 is near singular: its smallest eigenvalue is below this fraction of its largest.
inline constexpr double eigen_ratio_bound = 1e-4;
// Two level-2 effects are near collinear: a correlation is within this of -1 or 1.
inline constexpr double correlation_margin = 1e-3;
// v2 cannot be told from a singular matrix: its smallest eigenvalue is less
// than z_975 (1.96) of its standard errors from 0. The scoring passes creep
// towards a singular maximum for thousands of passes and stop short of it,
// with an eigenvalue that is small but not below any fixed fraction; this
// criterion catches that case.

struct BoundaryCheck {
    int nonpositive_variance = -1;  // first row of v2 with a variance <= 0, or -1

    double v2_min_eigen = 0, v2_max_eigen = 0;  // extreme eigenvalues of v2
    double eigen_ratio = 0;                     // smallest / largest (0 when largest <= 0)
    // Standard error of the smallest eigenvalue, by the delta method from the
    // v2 block of the chosen covariance (S2I by default); NaN when the variance
    // so found is not positive.
    double v2_min_eigen_se = 0;

    double max_abs_cor = 0;  // largest |correlation| off the diagonal (all variances positive)
    int max_cor_i = -1, max_cor_j = -1;

    std::vector<int> nonpositive_S2I;  // positions k whose variance in the chosen covariance is <= 0

    bool ratio_flag = false, correlation_flag = false, eigen_se_flag = false;

    bool boundary() const {
        return nonpositive_variance >= 0 || ratio_flag || correlation_flag || eigen_se_flag;
    }
    bool S2I_flag() const { return !nonpositive_S2I.empty(); }
};

BoundaryCheck check_boundary(const RunLayout& L, const RunValues& v, const V2Scale& s);

}  // namespace mlfs
