// The level-2 covariance of a unit given its observed level-2 outcome.
#pragma once

namespace mlfs {

// Om11 (qRC x qRC), Om12 (qRC x nY2) and Om22: v2 conditioned on the observed
// level-2 outcome of a unit with this nval, N the svInvFull of its pattern
// (read only when nval is 1); the blocks of v2 themselves when it is missing.
void level2_blocks(int qRC, int nY2, int nval, const double* N, const double* v211, const double* v212,
                   const double* v221, const double* v222, double* Om11, double* Om12,
                   double* Om22);

}  // namespace mlfs
