// The model parameters: the estimates, their working copies of a pass
// (old*), the blocks of oldv2 and the inverses, and the score sum.
#pragma once

#include "matrix/matrix.h"
#include "profile/dims.h"

namespace mlfs {

struct ParameterSet {
    Matrix oldv2;    // d2 x d2: level-2 covariance used throughout the pass
    Matrix v2I;      // inverse of oldv2
    Matrix v2;       // estimate of the level-2 covariance
    Matrix v211;     // qRC x qRC: unit-coefficient block of oldv2
    Matrix v211I;    // its inverse (forming it tests v211)
    Matrix v212;     // qRC x 1: last column of oldv2 above the diagonal
    Matrix v221;     // 1 x qRC: last row of oldv2 left of the diagonal
    Matrix v222;     // 1 x 1: level-2 outcome's variance
    Matrix oldalpha; // nalpha x 1
    Matrix alpha;    // estimate of the fixed effects
    Matrix oldsgRR;  // nYR x nYR (1 x 1 in the first model)
    Matrix sgRRI;
    Matrix sgRR;     // estimate of the kind-R level-1 (co)variance
    Matrix oldsgCC;
    Matrix sgCCI;
    Matrix sgCC;     // estimate of the kind-C level-1 variance
    Matrix S2;       // npar x npar: sum over the units of Sj Sj'
    Matrix S2I;      // its inverse, the reported covariance of the estimates
    Matrix score;    // npar x 1: sum over the units of Sj, the gradient of the
                     // log-likelihood at the pass's working values
    double logl = 0.0;       // log-likelihood of the previous pass
    double newlogl = 10000.0;  // of the current pass
    double Dpar = 10000.0;     // size of the last parameter change
};

void alloc_params(ParameterSet& ps, const Dims& dm);
void free_params(ParameterSet& ps);

}  // namespace mlfs
