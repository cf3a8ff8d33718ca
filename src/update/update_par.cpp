/*
 * Starts an estimation pass: the estimates left by the last pass move into the old working copies,
 * those copies are inverted, and the places where the new sums gather are zeroed. Either routine
 * must run before any term of the pass is added, because it clears whatever has accumulated.
 */
#include "update/update_par.h"


#include "matrix/cholesky.h"
#include "matrix/ops.h"
#include "update/new_estimates.h"

namespace mlfs {

namespace {

// Passes on only the first row's address, so the n rows must lie contiguously.
void invert_or_stop(Matrix A, Matrix Ainv, int n, FaultMatrix which) {
    invert_or_report(A[0], Ainv[0], n, which);
}

}  // namespace

void update_par(const Dims& dm, Matrix oldsgRR, Matrix sgRRI, Matrix sgRR, Matrix oldsgCC, Matrix sgCCI,
                Matrix sgCC, Matrix oldv2, Matrix v2I, Matrix v2, Matrix v211, Matrix v211I,
                Matrix v212, Matrix v221, Matrix v222, Matrix oldalpha, Matrix alpha,
                double* logl, double* newlogl, Matrix S2) {
    const int d2 = dm.d2, nalpha = dm.nalpha, qRC = dm.qRC, npar = dm.npar;
    *logl = *newlogl;
    mat_copy(sgRR[0], oldsgRR[0], 1, 1);
    mat_copy(sgCC[0], oldsgCC[0], 1, 1);
    mat_copy(v2[0], oldv2[0], d2, d2);
    mat_copy(alpha[0], oldalpha[0], nalpha, 1);
    // Index qRC is the last one of oldv2: with qRC = 4, v211 takes rows and columns 0 to 3, v212
    // column 4, v222 element [4][4].
    for (int i = 0; i < qRC; ++i) {
        for (int j = 0; j < qRC; ++j) v211[i][j] = oldv2[i][j];
        v212[i][0] = oldv2[i][qRC];
    }
    for (int j = 0; j < qRC; ++j) v221[0][j] = oldv2[qRC][j];
    v222[0][0] = oldv2[qRC][qRC];
    // The leading block goes before the whole of oldv2, so a fault in it is reported as v211.
    invert_or_stop(v211, v211I, qRC, FaultMatrix::v211);
    invert_or_stop(oldsgRR, sgRRI, 1, FaultMatrix::sgRR);
    invert_or_stop(oldsgCC, sgCCI, 1, FaultMatrix::sgCC);
    invert_or_stop(oldv2, v2I, d2, FaultMatrix::v2);
    *newlogl = 0;
    mat_zero(sgRR[0], 1, 1);
    mat_zero(sgCC[0], 1, 1);
    mat_zero(v2[0], d2, d2);
    mat_zero(alpha[0], nalpha, 1);
    mat_zero(S2[0], npar, npar);
}

void update_general_par(const Dims& dm, ParameterSet& ps) {
    const int d2 = dm.d2, nalpha = dm.nalpha, npar = dm.npar, nR = dm.R.nY, nC = dm.C.nY;
    // Must precede the reset of newlogl below, or the last pass's value is lost.
    ps.logl = ps.newlogl;
    mat_copy(ps.sgRR[0], ps.oldsgRR[0], nR, nR);
    mat_copy(ps.sgCC[0], ps.oldsgCC[0], nC, nC);
    mat_copy(ps.v2[0], ps.oldv2[0], d2, d2);
    mat_copy(ps.alpha[0], ps.oldalpha[0], nalpha, 1);
    invert_or_stop(ps.oldsgRR, ps.sgRRI, nR, FaultMatrix::sgRR);
    // With one kind of record nC is 0 and there is no matrix to invert.
    if (nC > 0) invert_or_stop(ps.oldsgCC, ps.sgCCI, nC, FaultMatrix::sgCC);
    invert_or_stop(ps.oldv2, ps.v2I, d2, FaultMatrix::v2);
    ps.newlogl = 0;
    mat_zero(ps.sgRR[0], nR, nR);
    mat_zero(ps.sgCC[0], nC, nC);
    mat_zero(ps.v2[0], d2, d2);
    mat_zero(ps.alpha[0], nalpha, 1);
    mat_zero(ps.S2[0], npar, npar);
}

}  // namespace mlfs
