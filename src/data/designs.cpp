#include "data/designs.h"

#include "matrix/ops.h"

void build_designs(const double* X2, double* XbetaR, double* XbetaC, double* Xbeta2,
                   double* Xbeta2t) {
    mat_zero(XbetaR, qR, kR);
    mat_zero(XbetaC, qC, kC);
    mat_zero(Xbeta2, d2, k2);
    if constexpr (ModelProfile::xbetaR_layout == XbetaRLayout::kronecker) {
        for (int r = 0; r < qR; ++r)
            for (int j = 0; j < p2; ++j) XbetaR[r * kR + r * p2 + j] = X2[j];
    } else {
        for (int j = 0; j < 5; ++j) XbetaR[j] = X2[j];
        XbetaR[kR + 5] = 1.0;
    }
    for (int r = 0; r < qC; ++r)
        for (int j = 0; j < p2; ++j) XbetaC[r * kC + r * p2 + j] = X2[j];
    for (int r = 0; r < qR; ++r)
        for (int j = 0; j < kR; ++j) Xbeta2[r * k2 + j] = XbetaR[r * kR + j];
    for (int r = 0; r < qC; ++r)
        for (int j = 0; j < kC; ++j) Xbeta2[(qR + r) * k2 + kR + j] = XbetaC[r * kC + j];
    for (int j = 0; j < p2; ++j) Xbeta2[qRC * k2 + kR + kC + j] = X2[j];
    mat_transpose(Xbeta2, Xbeta2t, d2, k2);
}
