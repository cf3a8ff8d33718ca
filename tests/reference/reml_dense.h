// The REML criterion the slow and obvious way: every observed value of the
// store in one vector y ~ N(X alpha, V), V the block-diagonal covariance of
// all of them (each unit's block from reference/general_dense.h) and X's
// column a the change of the means when alpha_a goes from 0 to 1 (the means
// are linear in alpha). Then alpha_hat = (X' V^-1 X)^-1 X' V^-1 y and
//   l_R = -(N log 2 pi + log det V + r' V^-1 r)/2 - log det(X' V^-1 X)/2
//         + (p/2) log 2 pi,   r = y - X alpha_hat,
// with none of the estimator's conditioning or per-unit sums.
#pragma once

#include <vector>

#include "data/unit_store.h"
#include "support/general_data.h"

namespace mlfs {

struct DenseReml {
    double f = 0.0;             // l_R
    std::vector<double> alpha;  // alpha_hat
    std::vector<double> C;      // (X' V^-1 X)^-1, nalpha x nalpha
};

// p's alpha is not used.
DenseReml dense_reml(const RuntimeDims& dm, const UnitStore& store, const GeneralParams& p);

}  // namespace mlfs
