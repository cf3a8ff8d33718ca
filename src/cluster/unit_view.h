// A plain description of one level-2 unit for the computations at the final
// estimates: its input values only, none of the work fields of a pass.
#pragma once

namespace mlfs {


// One level-1 record whose outcome is observed: the outcome, its Z row (the
// kind's q entries: 1, then the z-covariates) and its D row (nD entries).
struct ObservedRecord {
    double y;
    const double* Z;
    const double* D;
};

// Records whose outcome is missing add nothing to the unit's likelihood and
// are left out of R and C.
struct UnitView {
    bool y2_observed;
    double Y2;                 // the level-2 outcome, when observed
    const double* X2;          // 1 x p2: 1, then the level-2 covariates
    const double* XbetaR;      // qR x kR, row-major
    const double* XbetaC;      // qC x kC, row-major
    const ObservedRecord* R;   // the observed kind-R records
    int nR;
    const ObservedRecord* C;   // the observed kind-C records
    int nC;
};

}  // namespace mlfs
