// Dimensions that follow from a profile's base dimensions, and the
// compile-time checks of their relations.
#pragma once

#include "profile/xbeta_layout.h"

template <class P>
struct DerivedDims {
    static constexpr int k2 = P::kR + P::kC + P::p2;    // columns of Xbeta2
    static constexpr int qRC = P::qR + P::qC;            // order of v211
    static constexpr int d2 = qRC + P::nY2;              // order of v2
    static constexpr int nalpha = P::nDR + P::nDC + k2;  // length of alpha
    static constexpr int nv2 = d2 * (d2 + 1) / 2;        // distinct elements of v2
    static constexpr int npar = nalpha + nv2 + 2;        // length of Sj

    static_assert(P::p2 == P::nW2 + 1);
    static_assert(P::nZR == P::qR - 1 && P::nZC == P::qC - 1);
    static_assert(P::kC == P::qC * P::p2);
    static_assert(P::nY2 == 1 && P::nYR == 1 && P::nYC == 1,
                  "the algorithms are written for one outcome value per record");
    static_assert(P::xbetaR_layout != XbetaRLayout::kronecker || P::kR == P::qR * P::p2);
    static_assert(P::xbetaR_layout != XbetaRLayout::first_five_and_constant ||
                  (P::qR == 2 && P::kR == 6 && P::p2 >= 5));
};
