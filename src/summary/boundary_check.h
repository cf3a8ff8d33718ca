// Whether a fit lies on or near the boundary of the parameter space, where v2
// (or, in the general model, a level-1 covariance of several outcomes) is
// singular, and whether S2I can give standard errors at all.
#pragma once

#include <string>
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

// The checks of one covariance matrix of the parameter vector: its smallest
// eigenvalue against its largest and against its standard error, its
// correlations and its variances.
struct CovarianceCheck {
    std::string name;               // "v2", "sgRR" or "sgCC"
    std::vector<std::string> rows;  // the names of its rows
    V2Scale scale;                  // as standard deviations and correlations
    int nonpositive_variance = -1;  // first row with a variance <= 0, or -1
    double min_eigen = 0, max_eigen = 0, eigen_ratio = 0;
    double min_eigen_se = 0;        // delta method; NaN when not positive
    double max_abs_cor = 0;         // largest |correlation| off the diagonal
    int max_cor_i = -1, max_cor_j = -1;
    bool ratio_flag = false, correlation_flag = false, eigen_se_flag = false;

    // On the boundary: a variance not positive, an eigenvalue ratio or a
    // correlation at the bound.
    bool singular() const { return nonpositive_variance >= 0 || ratio_flag || correlation_flag; }
    bool flagged() const { return singular() || eigen_se_flag; }
};

// The checks of the covariance m (n x n for the n names of its rows, whose
// standard deviations and correlations are `scale`), whose distinct elements
// (upper triangle, row by row) stand from position `first` of the parameter
// vector in the npar x npar covariance `cov` of the estimates.
CovarianceCheck check_covariance(const std::string& name, const std::vector<std::string>& rows,
                                 const std::vector<double>& m, const V2Scale& scale,
                                 const std::vector<double>& cov, int npar, int first);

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

    // The general model's level-1 covariances of several outcomes (sgRR
    // with nYR > 1, sgCC with nYC > 1), checked as v2 is; none in the first
    // model.
    std::vector<CovarianceCheck> level1;

    bool v2_boundary() const {
        return nonpositive_variance >= 0 || ratio_flag || correlation_flag || eigen_se_flag;
    }
    bool level1_boundary() const {
        for (const CovarianceCheck& c : level1)
            if (c.flagged()) return true;
        return false;
    }
    bool boundary() const { return v2_boundary() || level1_boundary(); }
    bool S2I_flag() const { return !nonpositive_S2I.empty(); }
};

BoundaryCheck check_boundary(const RunLayout& L, const RunValues& v, const V2Scale& s);

}  // namespace mlfs
