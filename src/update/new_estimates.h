// The last steps of the updates of a pass, once their sums are formed:
// shared by the sums of the fused pass and the stage-by-stage updates.
#pragma once

#include "matrix/fault.h"
#include "matrix/matrix.h"
#include "profile/dims.h"

namespace mlfs {

// Ainv (n x n) = inverse of A. When A is not positive definite, a fatal
// call fails with the fault of `which`: chol's lines and "\nMatrix, <its
// label>, Not Positive Definite!!!\n"; any other returns false.
bool invert_or_report(const double* A, double* Ainv, int n, FaultMatrix which, bool fatal = true);

// The block of alpha from row first_row (p rows) = DD^-1 DY + the same
// block of oldalpha. False (fatal false only) when DD is not positive definite.
bool solve_alpha_block(const double* DD, const double* DY, int p, Matrix alpha, Matrix oldalpha,
                       int first_row, FaultMatrix which, bool fatal = true);

// v2, sgRR and sgCC, which hold the sums of Euu and Eee, become their
// averages over the J units, NR kind-R and NC kind-C records.
void average_covariances(const Dims& dm, Matrix v2, Matrix sgRR, Matrix sgCC, int J, int NR, int NC);

// S2 (npar x npar) holds its lower triangle: mirrored into the upper, then inverted into
// S2I. False (fatal false only) when S2 is not positive definite.
bool mirror_and_invert_S2(int npar, Matrix S2, Matrix S2I, bool fatal = true);

}  // namespace mlfs
