// The unit steps of a shape read at run time, with the orders of its
// level-2 blocks fixed at compile time: FixedQDims<QR, QC> takes its sizes
// from a RuntimeDims, but qR, qC and the orders that follow from them (qRC,
// d2, each kind's q and block) are std::integral_constants, so the small
// matrix loops of a unit are unrolled as in a program built for one
// profile (for one outcome value per unit and per record). with_unit_dims calls f with the FixedQDims of the shape when
// both orders are at most kMaxFixedQ, else with the RuntimeDims itself;
// the operations, and so every number, are the same either way.
#pragma once

#include "profile/model_sizes.h"
#include "profile/runtime_dims.h"
#include "profile/size_constant.h"
#include "profile/static_dims.h"

namespace mlfs {

inline constexpr int kMaxFixedQ = 4;

template <int Q, int B>
struct FixedQKind {
    static constexpr Int<B == 0 ? 0 : 1> index{};
    static constexpr Int<1> nY{};  // one outcome value per record
    static constexpr Int<Q - 1> nZ{};
    static constexpr Int<Q> q{};
    int nD, p, k;
    static constexpr Int<B> block{};
    int fixed_row, xbeta_row, stride;
    const DesignColumn* cols;
    static constexpr int cap_q = Q, cap_p = RuntimeKind::cap_p, cap_k = RuntimeKind::cap_k;
    explicit FixedQKind(const RuntimeKind& k)
        : nD(k.nD), p(k.p), k(k.k), fixed_row(k.fixed_row),
          xbeta_row(k.xbeta_row), stride(k.stride), cols(k.cols) {}
};

template <int QR, int QC>
struct FixedQDims {
    // The orders of a shape of one outcome value per unit and per record
    // with these orders of the blocks of kinds R and C.
    static constexpr ModelSizes orders =
        model_sizes(ModelCounts{0, QR - 1, 0, QC - 1, 0, 1, 1, 1}, 0, 0, 0);

    explicit FixedQDims(const RuntimeDims& d)
        : nY2(d.nY2), nW2(d.nW2), p2(d.p2), nDR(d.nDR), nDC(d.nDC), kR(d.kR), kC(d.kC),
          kY(d.kY), k2(d.k2), nalpha(d.nalpha), npar(d.npar), alpR_row(d.alpR_row),
          alpC_row(d.alpC_row), alp2_row(d.alp2_row), alpXR_row(d.alpXR_row),
          alpXC_row(d.alpXC_row), alpX2_row(d.alpX2_row), R(d.R), C(d.C),
          xbetaY_cols(d.xbetaY_cols.data()), xbeta2_cols(d.xbeta2_cols.data()),
          v2idx(d.v2idx.data()) {}

    int nY2, nW2, p2;
    static constexpr Int<QR> qR{};
    static constexpr Int<QC> qC{};
    int nDR, nDC, kR, kC, kY, k2;
    static constexpr Int<orders.qRC> qRC{};
    static constexpr Int<orders.d2> d2{};
    int nalpha;
    static constexpr Int<orders.nv2> nv2{};
    int npar;
    int alpR_row, alpC_row, alp2_row, alpXR_row, alpXC_row, alpX2_row;
    using KindR = FixedQKind<QR, 0>;
    using KindC = FixedQKind<QC, QR>;
    KindR R;
    KindC C;
    const DesignColumn* xbetaY_cols;
    const DesignColumn* xbeta2_cols;
    const int* v2idx;

    static constexpr int cap_p2 = RuntimeDims::cap_p2, cap_qRC = qRC, cap_d2 = d2;
    static constexpr int cap_k2 = RuntimeDims::cap_k2, cap_kY = RuntimeDims::cap_kY;
    static constexpr int cap_nalpha = RuntimeDims::cap_nalpha, cap_nv2 = RuntimeDims::cap_nv2;
    static constexpr int cap_npar = RuntimeDims::cap_npar, cap_nD = RuntimeDims::cap_nD;
};

template <class P, class F>
decltype(auto) with_unit_dims(const StaticDims<P>& dm, F&& f) {
    return f(dm);
}

template <int QR = 1, int QC = 1, class F>
decltype(auto) with_unit_dims(const RuntimeDims& dm, F&& f) {
    if constexpr (QR > kMaxFixedQ) {
        return f(dm);
    } else if constexpr (QC > kMaxFixedQ) {
        return with_unit_dims<QR + 1, 1>(dm, f);
    } else {
        if (dm.qR == QR && dm.qC == QC && dm.nY2 == 1 && dm.R.nY == 1 && dm.C.nY == 1)
            return f(FixedQDims<QR, QC>(dm));
        return with_unit_dims<QR, QC + 1>(dm, f);
    }
}

}  // namespace mlfs
