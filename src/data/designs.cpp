#include "data/designs.h"

#include "data/design_columns.h"
#include "matrix/ops.h"

void build_designs(const double* X2, double* XbetaR, double* XbetaC, double* Xbeta2,
                   double* Xbeta2t) {
    mat_zero(XbetaR, qR, kR);
    mat_zero(XbetaC, qC, kC);
    mat_zero(Xbeta2, d2, k2);
    for (int j = 0; j < kR; ++j) XbetaR[kXbetaRColumns[j].row * kR + j] = X2[kXbetaRColumns[j].src];
    for (int j = 0; j < kC; ++j) XbetaC[kXbetaCColumns[j].row * kC + j] = X2[kXbetaCColumns[j].src];
    for (int j = 0; j < k2; ++j) Xbeta2[kXbeta2Columns[j].row * k2 + j] = X2[kXbeta2Columns[j].src];
    mat_transpose(Xbeta2, Xbeta2t, d2, k2);
}
