/*
 * Writes a unit's design matrices by clearing them and then setting one entry per column from the
 * column tables.
 */
#include "data/designs.h"

#include "matrix/ops.h"

namespace mlfs {

void build_designs(const Dims& dm, const double* X2, double* XbetaR, double* XbetaC,
                   double* Xbeta2, double* Xbeta2t) {
    const int kR = dm.kR, kC = dm.kC, k2 = dm.k2;
    mat_zero(XbetaR, dm.qR, kR);
    mat_zero(XbetaC, dm.qC, kC);
    mat_zero(Xbeta2, dm.d2, k2);
    // Storage is row-major: with kR = 3, an entry in row 1 of column 2 lands at index 5.
    for (int j = 0; j < kR; ++j) XbetaR[dm.R.cols[j].row * kR + j] = X2[dm.R.cols[j].src];
    for (int j = 0; j < kC; ++j) XbetaC[dm.C.cols[j].row * kC + j] = X2[dm.C.cols[j].src];
    for (int j = 0; j < k2; ++j) Xbeta2[dm.xbeta2_cols[j].row * k2 + j] = X2[dm.xbeta2_cols[j].src];
    mat_transpose(Xbeta2, Xbeta2t, dm.d2, k2);
}

}  // namespace mlfs
