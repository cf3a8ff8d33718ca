#pragma once

#include "matrix/matrix.h"
#include "profile/dims.h"

namespace mlfs {

// Sum of (A[i][j] - B[i][j])^2 over j <= i, rows ascending (A, B n x n).
double sq_diff_lower(const double* A, const double* B, int n);

// Euclidean length of the change of all free parameters in a pass, each
// off-diagonal pair of v2 counted once.
double param_change(const Dims& dm, Matrix sgRR, Matrix oldsgRR, Matrix sgCC, Matrix oldsgCC, Matrix v2,
                    Matrix oldv2, Matrix alpha, Matrix oldalpha);

}  // namespace mlfs
