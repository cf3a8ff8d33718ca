// The layout of theta (npar), the parameters as one vector: alpha (nalpha),
// then the distinct elements of the level-2 covariance v2 (d2 x d2), of the
// kind-R level-1 covariance sgRR (nYR x nYR) and of the kind-C one sgCC
// (nYC x nYC; nYC 0 when there is none), each along its upper triangle row
// by row: (0,0), (0,1), ..., (0,n-1), (1,1), ... at vech_index(i, j, n).
// The Newton scale (cluster/cholesky_scale.h) and the imputations' working
// scale (impute/working_scale.h) share it.
#pragma once

#include <array>

#include "profile/dims.h"

namespace mlfs {

struct ThetaLayout {
    int nalpha = 0, d2 = 0, nYR = 0, nYC = 0;
    // nalpha plus n(n+1)/2 for each of v2, sgRR and sgCC.
    int npar() const { return nalpha + d2 * (d2 + 1) / 2 + nYR * (nYR + 1) / 2 + nYC * (nYC + 1) / 2; }
};

// The layout of a model's theta.
inline ThetaLayout theta_layout(const Dims& dm) { return ThetaLayout{dm.nalpha, dm.d2, dm.R.nY, dm.C.nY}; }

// Position of the distinct element (i, j), i <= j, of a symmetric n x n
// matrix among its n(n+1)/2.
inline int vech_index(int i, int j, int n) { return i * n - i * (i - 1) / 2 + (j - i); }

// One covariance matrix of theta: its name, its order n and the position of
// its first distinct element.
struct CovarianceBlock {
    const char* name;
    int n;
    int first;
};

// v2, sgRR and sgCC, in theta's order (sgCC with n 0 when absent).
inline std::array<CovarianceBlock, 3> covariance_blocks(const ThetaLayout& layout) {
    const int first_R = layout.nalpha + layout.d2 * (layout.d2 + 1) / 2;
    const int first_C = first_R + layout.nYR * (layout.nYR + 1) / 2;
    return {{{"v2", layout.d2, layout.nalpha}, {"sgRR", layout.nYR, first_R}, {"sgCC", layout.nYC, first_C}}};
}

}  // namespace mlfs
