// Dimensions that follow from a profile's base dimensions, and the
// compile-time checks of their relations.
#pragma once

namespace mlfs {

// Every column of a design of q rows lies in a row below q, takes an element
// of X2, and every row has a column.
template <int K>
constexpr bool designs_fit(const int (&cols)[K][2], int q, int p2) {
    for (int r = 0; r < q; ++r) {
        bool has = false;
        for (int j = 0; j < K; ++j) has = has || cols[j][0] == r;
        if (!has) return false;
    }
    for (int j = 0; j < K; ++j)
        if (cols[j][0] < 0 || cols[j][0] >= q || cols[j][1] < 0 || cols[j][1] >= p2) return false;
    return true;
}

template <class P>
struct DerivedDims {
    static constexpr int k2 = P::kR + P::kC + P::kY;    // columns of Xbeta2
    static constexpr int qRC = P::qR + P::qC;            // order of v211
    static constexpr int d2 = qRC + P::nY2;              // order of v2
    static constexpr int nalpha = P::nDR + P::nDC + k2;  // length of alpha
    static constexpr int nv2 = d2 * (d2 + 1) / 2;        // distinct elements of v2
    static constexpr int npar = nalpha + nv2 + 2;        // length of Sj

    static_assert(P::p2 == P::nW2 + 1);
    static_assert(P::nZR == P::qR - 1 && P::nZC == P::qC - 1);
    static_assert(P::nY2 == 1 && P::nYR == 1 && P::nYC == 1,
                  "the algorithms are written for one outcome value per record");
    static_assert(designs_fit(P::xbetaR, P::qR, P::p2) && designs_fit(P::xbetaC, P::qC, P::p2) &&
                  designs_fit(P::xbetaY, P::nY2, P::p2));
};

}  // namespace mlfs
