// The boundary check of a run, by the library's check (update/boundary_check.h):
// v2 and, in the general model, a level-1 covariance of several outcomes,
// with the names and scale the report shows them by; and whether S2I (or the
// covariance chosen) can give standard errors at all.
#pragma once

#include <string>
#include <vector>

#include "summary/parameter_rows.h"
#include "summary/run_layout.h"
#include "summary/run_values.h"
#include "update/boundary_check.h"

namespace mlfs {

// The check of a level-1 covariance with what the report names it by.
struct CovarianceCheck : CovarianceBoundary {
    std::string name;               // "sgRR" or "sgCC"
    std::vector<std::string> rows;  // the names of its rows
    V2Scale scale;                  // as standard deviations and correlations
};

struct BoundaryCheck : FitBoundary {
    // The general model's level-1 covariances of several outcomes (sgRR
    // with nYR > 1, sgCC with nYC > 1), checked as v2 is; none in the first
    // model.
    std::vector<CovarianceCheck> level1;

    bool level1_boundary() const {
        for (const CovarianceCheck& c : level1)
            if (c.flagged()) return true;
        return false;
    }
    bool boundary() const { return v2.flagged() || level1_boundary(); }
    bool S2I_flag() const { return !nonpositive.empty(); }
};

BoundaryCheck check_boundary(const RunLayout& L, const RunValues& v);

}  // namespace mlfs
