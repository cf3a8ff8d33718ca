// The level-2 designs of a unit, built from its covariate row X2.
#pragma once

#include "profile/dims.h"

namespace mlfs {

// Fills XbetaR (qR x kR), XbetaC (qC x kC), Xbeta2 (d2 x k2) and Xbeta2t
// (k2 x d2) from X2 (1 x p2) by the model's designs; everything else zero.
void build_designs(const Dims& dm, const double* X2, double* XbetaR, double* XbetaC,
                   double* Xbeta2, double* Xbeta2t);

}  // namespace mlfs
