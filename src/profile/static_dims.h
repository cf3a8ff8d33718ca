// The sizes of a model fixed when a program is built for one profile: every
// size is a std::integral_constant, so the loops of the unit steps have
// their bounds at compile time. RuntimeDims (runtime_dims.h) has the same
// names with plain ints; the core is written once against either, as
// `Dims`, and compiled once per profile and once for shapes read at run
// time.
#pragma once

#include <array>
#include <iterator>

#include "profile/design_column.h"
#include "profile/index_map.h"
#include "profile/model_sizes.h"
#include "profile/size_constant.h"
#include "profile/x2_row.h"

namespace mlfs {

// The sizes of the profile struct P (made from its description by
// cmake/profiles.cmake: the counts and the level-2 designs).
template <class P>
inline constexpr ModelSizes static_sizes = model_sizes(
    ModelCounts{P::nW2, P::nZR, P::nDR, P::nZC, P::nDC, P::nY2, P::nYR, P::nYC},
    static_cast<int>(std::size(P::xbetaR)), static_cast<int>(std::size(P::xbetaC)),
    static_cast<int>(std::size(P::xbetaY)));

namespace static_dims {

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

// Columns of a design key, or of the block-diagonal Xbeta2 (the level-2
// outcome's rows below those of both kinds).
template <int K>
constexpr std::array<DesignColumn, K> columns(const int (&cols)[K][2], int row0) {
    std::array<DesignColumn, K> t{};
    for (int j = 0; j < K; ++j) t[j] = {row0 + cols[j][0], cols[j][1]};
    return t;
}
template <class P>
constexpr std::array<DesignColumn, static_sizes<P>.k2> xbeta2() {
    std::array<DesignColumn, static_sizes<P>.k2> t{};
    int n = 0;
    for (const auto& c : columns(P::xbetaR, 0)) t[n++] = c;
    for (const auto& c : columns(P::xbetaC, static_sizes<P>.qR)) t[n++] = c;
    for (const auto& c : columns(P::xbetaY, static_sizes<P>.qRC)) t[n++] = c;
    return t;
}
template <class P> inline constexpr auto xbetaR = columns(P::xbetaR, 0);
template <class P> inline constexpr auto xbetaC = columns(P::xbetaC, 0);
template <class P> inline constexpr auto xbetaY = columns(P::xbetaY, 0);
template <class P> inline constexpr auto xbeta2_table = xbeta2<P>();
template <class P> inline constexpr auto v2idx = mlfs::index_map<static_sizes<P>.d2>();

}  // namespace static_dims

// A level-1 kind: B = 0 kind R, 1 kind C.
template <class P, int B>
struct StaticKind {
    static constexpr const ModelSizes& sizes = static_sizes<P>;
    static constexpr Int<B> index{};
    static constexpr Int<B == 0 ? sizes.nYR : sizes.nYC> nY{};  // outcome values per record
    static constexpr Int<B == 0 ? sizes.nZR : sizes.nZC> nZ{};  // z-covariates read
    static constexpr Int<B == 0 ? sizes.qR : sizes.qC> q{};     // columns of Z
    static constexpr Int<B == 0 ? sizes.nDR : sizes.nDC> nD{};  // d-covariates read
    static constexpr Int<B == 0 ? sizes.pR : sizes.pC> p{};     // columns of D
    static constexpr Int<B == 0 ? sizes.kR : sizes.kC> k{};     // columns of its Xbeta
    static constexpr Int<B == 0 ? 0 : sizes.qR> block{};        // first row of its block of u
    // First rows of its fixed block and of its Xbeta block of alpha.
    static constexpr Int<B == 0 ? sizes.alpR_row : sizes.alpC_row> fixed_row{};
    static constexpr Int<B == 0 ? sizes.alpXR_row : sizes.alpXC_row> xbeta_row{};
    // Numbers stored per record.
    static constexpr Int<B == 0 ? sizes.strideR : sizes.strideC> stride{};
    static constexpr const DesignColumn* cols =
        B == 0 ? static_dims::xbetaR<P>.data() : static_dims::xbetaC<P>.data();
    static constexpr int cap_q = q, cap_p = p, cap_k = k;
};

template <class P>
struct StaticDims {
    static constexpr const ModelSizes& sizes = static_sizes<P>;
    static_assert(!sizes.general,
                  "a program is built for a profile of one outcome per unit and per record of "
                  "each of two kinds, with fixed covariates of both kinds; the others run on "
                  "the core for shapes read at run time");
    static_assert(static_dims::designs_fit(P::xbetaR, sizes.qR, sizes.p2) &&
                  static_dims::designs_fit(P::xbetaC, sizes.qC, sizes.p2) &&
                  static_dims::designs_fit(P::xbetaY, sizes.nY2, sizes.p2));
    static constexpr Int<sizes.nY2> nY2{};
    static constexpr Int<sizes.nW2> nW2{};
    static constexpr Int<sizes.p2> p2{};
    static constexpr Int<sizes.qR> qR{};
    static constexpr Int<sizes.qC> qC{};
    static constexpr Int<sizes.nDR> nDR{};
    static constexpr Int<sizes.nDC> nDC{};
    static constexpr Int<sizes.kR> kR{};
    static constexpr Int<sizes.kC> kC{};
    static constexpr Int<sizes.kY> kY{};
    static constexpr Int<sizes.k2> k2{};
    static constexpr Int<sizes.qRC> qRC{};
    static constexpr Int<sizes.d2> d2{};
    static constexpr Int<sizes.nalpha> nalpha{};
    static constexpr Int<sizes.nv2> nv2{};
    static constexpr Int<sizes.npar> npar{};
    static constexpr Int<sizes.nsR> nsR{};  // distinct elements of sgRR
    static constexpr Int<sizes.nsC> nsC{};  // and of sgCC
    static constexpr bool general = false;
    // First rows of the blocks of alpha (and of the alpha part of a score).
    static constexpr Int<sizes.alpR_row> alpR_row{};
    static constexpr Int<sizes.alpC_row> alpC_row{};
    static constexpr Int<sizes.alp2_row> alp2_row{};
    static constexpr Int<sizes.alpXR_row> alpXR_row{};
    static constexpr Int<sizes.alpXC_row> alpXC_row{};
    static constexpr Int<sizes.alpX2_row> alpX2_row{};

    using KindR = StaticKind<P, 0>;
    using KindC = StaticKind<P, 1>;
    static constexpr KindR R{};
    static constexpr KindC C{};
    static constexpr const DesignColumn* xbetaY_cols = static_dims::xbetaY<P>.data();
    static constexpr const DesignColumn* xbeta2_cols = static_dims::xbeta2_table<P>.data();
    // The index map of v2: (i, j) and (j, i), i <= j, to the number of the
    // distinct element, row by row along the upper triangle.
    static constexpr const int* v2idx = static_dims::v2idx<P>.data();

    using X2Row = InlineRow<sizes.p2>;

    // The sizes of the arrays that hold them.
    static constexpr int cap_p2 = p2, cap_qRC = qRC, cap_d2 = d2, cap_k2 = k2, cap_kY = kY;
    static constexpr int cap_nalpha = nalpha, cap_nv2 = nv2, cap_npar = npar;
    static constexpr int cap_nD = sizes.nDR > sizes.nDC ? sizes.nDR : sizes.nDC;
};

}  // namespace mlfs
