// The sizes of a model fixed when a program is built for one profile: every
// size is a std::integral_constant, so the loops of the unit steps have
// their bounds at compile time. RuntimeDims (runtime_dims.h) has the same
// names with plain ints; the core is written once against either, as
// `Dims`, and compiled once per profile and once for shapes read at run
// time.
#pragma once

#include <array>

#include "profile/derived_dims.h"
#include "profile/design_column.h"
#include "profile/index_map.h"
#include "profile/size_constant.h"
#include "profile/x2_row.h"

namespace mlfs {

namespace static_dims {

// Columns of a design key, or of the block-diagonal Xbeta2 (the level-2
// outcome's rows below those of both kinds).
template <int K>
constexpr std::array<DesignColumn, K> columns(const int (&cols)[K][2], int row0) {
    std::array<DesignColumn, K> t{};
    for (int j = 0; j < K; ++j) t[j] = {row0 + cols[j][0], cols[j][1]};
    return t;
}
template <class P>
constexpr std::array<DesignColumn, P::kR + P::kC + P::kY> xbeta2() {
    std::array<DesignColumn, P::kR + P::kC + P::kY> t{};
    int n = 0;
    for (const auto& c : columns(P::xbetaR, 0)) t[n++] = c;
    for (const auto& c : columns(P::xbetaC, P::qR)) t[n++] = c;
    for (const auto& c : columns(P::xbetaY, P::qR + P::qC)) t[n++] = c;
    return t;
}
template <class P> inline constexpr auto xbetaR = columns(P::xbetaR, 0);
template <class P> inline constexpr auto xbetaC = columns(P::xbetaC, 0);
template <class P> inline constexpr auto xbetaY = columns(P::xbetaY, 0);
template <class P> inline constexpr auto xbeta2_table = xbeta2<P>();
template <class P> inline constexpr auto v2idx = mlfs::index_map<DerivedDims<P>::d2>();

}  // namespace static_dims

// A level-1 kind: B = 0 kind R, 1 kind C.
template <class P, int B>
struct StaticKind {
    using D = DerivedDims<P>;
    static constexpr Int<B> index{};
    static constexpr Int<B == 0 ? P::nYR : P::nYC> nY{};       // outcome values per record
    static constexpr Int<B == 0 ? P::nZR : P::nZC> nZ{};       // z-covariates read
    static constexpr Int<B == 0 ? P::qR : P::qC> q{};          // columns of Z
    static constexpr Int<B == 0 ? P::nDR : P::nDC> nD{};       // d-covariates read
    static constexpr Int<(B == 0 ? P::nYR * P::nDR : P::nYC * P::nDC)> p{};  // columns of D
    static constexpr Int<B == 0 ? P::kR : P::kC> k{};          // columns of its Xbeta
    static constexpr Int<B == 0 ? 0 : P::qR> block{};          // first row of its block of u
    static constexpr Int<B == 0 ? 0 : P::nDR> fixed_row{};     // first row of its fixed block of alpha
    static constexpr Int<P::nDR + P::nDC + (B == 0 ? 0 : P::kR)> xbeta_row{};  // of its Xbeta block
    static constexpr Int<1 + nZ + nD> stride{};                // numbers stored per record
    static constexpr const DesignColumn* cols =
        B == 0 ? static_dims::xbetaR<P>.data() : static_dims::xbetaC<P>.data();
    static constexpr int cap_q = q, cap_p = p, cap_k = k;
};

template <class P>
struct StaticDims {
    using D = DerivedDims<P>;
    static constexpr Int<P::nY2> nY2{};
    static constexpr Int<P::nW2> nW2{};
    static constexpr Int<P::p2> p2{};
    static constexpr Int<P::qR> qR{};
    static constexpr Int<P::qC> qC{};
    static constexpr Int<P::nDR> nDR{};
    static constexpr Int<P::nDC> nDC{};
    static constexpr Int<P::kR> kR{};
    static constexpr Int<P::kC> kC{};
    static constexpr Int<P::kY> kY{};
    static constexpr Int<D::k2> k2{};
    static constexpr Int<D::qRC> qRC{};
    static constexpr Int<D::d2> d2{};
    static constexpr Int<D::nalpha> nalpha{};
    static constexpr Int<D::nv2> nv2{};
    static constexpr Int<D::npar> npar{};
    static constexpr Int<1> nsR{}, nsC{};  // distinct elements of sgRR and sgCC
    // A compiled profile has one outcome per unit and per record: the
    // general passes are never needed.
    static constexpr bool general = false;
    // First rows of the blocks of alpha (and of the alpha part of a score).
    static constexpr Int<0> alpR_row{};
    static constexpr Int<P::nDR> alpC_row{};
    static constexpr Int<P::nDR + P::nDC> alp2_row{};
    static constexpr Int<P::nDR + P::nDC> alpXR_row{};
    static constexpr Int<P::nDR + P::nDC + P::kR> alpXC_row{};
    static constexpr Int<P::nDR + P::nDC + P::kR + P::kC> alpX2_row{};

    using KindR = StaticKind<P, 0>;
    using KindC = StaticKind<P, 1>;
    static constexpr KindR R{};
    static constexpr KindC C{};
    static constexpr const DesignColumn* xbetaY_cols = static_dims::xbetaY<P>.data();
    static constexpr const DesignColumn* xbeta2_cols = static_dims::xbeta2_table<P>.data();
    // The index map of v2: (i, j) and (j, i), i <= j, to the number of the
    // distinct element, row by row along the upper triangle.
    static constexpr const int* v2idx = static_dims::v2idx<P>.data();

    using X2Row = InlineRow<P::p2>;

    // The sizes of the arrays that hold them.
    static constexpr int cap_p2 = p2, cap_qRC = qRC, cap_d2 = d2, cap_k2 = k2, cap_kY = kY;
    static constexpr int cap_nalpha = nalpha, cap_nv2 = nv2, cap_npar = npar;
    static constexpr int cap_nD = P::nDR > P::nDC ? P::nDR : P::nDC;
};

}  // namespace mlfs
