/*
 * Flattens the level-2 designs of a Shape into columns of (row, X2 element) and picks each kind's
 * sizes by index, 0 for R and 1 for C.
 */
#include "profile/runtime_dims.h"

#include "profile/index_map.h"

namespace mlfs {

namespace {

void add_columns(const Level2Design& design, int row0, std::vector<DesignColumn>& out) {
    for (size_t r = 0; r < design.size(); ++r)
        for (int src : design[r]) out.push_back({row0 + static_cast<int>(r), src});
}

RuntimeKind kind(const Shape& s, int index) {
    RuntimeKind k;
    k.index = index;
    k.nY = index == 0 ? s.nYR : s.nYC;
    k.nZ = index == 0 ? s.nZR : s.nZC;
    k.q = index == 0 ? s.qR : s.qC;
    k.nD = index == 0 ? s.nDR : s.nDC;
    k.p = index == 0 ? s.pR : s.pC;
    k.k = index == 0 ? s.kR : s.kC;
    k.block = index == 0 ? 0 : s.qR;
    k.fixed_row = index == 0 ? s.alpR_row : s.alpC_row;
    k.xbeta_row = index == 0 ? s.alpXR_row : s.alpXC_row;
    k.stride = index == 0 ? s.strideR : s.strideC;
    return k;
}

}  // namespace

RuntimeDims::RuntimeDims(const Shape& s)
    : ModelSizes(s), R(kind(s, 0)), C(kind(s, 1)) {
    add_columns(s.xbetaR, 0, xbetaR_cols);
    add_columns(s.xbetaC, 0, xbetaC_cols);
    // The pointers are taken once both vectors are filled, since a later push_back could
    // reallocate and leave them dangling.
    R.cols = xbetaR_cols.data();
    C.cols = xbetaC_cols.data();
    add_columns(s.xbetaY, 0, xbetaY_cols);
    add_columns(s.xbetaR, 0, xbeta2_cols);
    // Kind-C rows start below the qR rows of kind R: with qR 2, its row 1 becomes row 3.
    add_columns(s.xbetaC, s.qR, xbeta2_cols);
    add_columns(s.xbetaY, s.qRC, xbeta2_cols);
    v2idx.assign(static_cast<size_t>(d2) * d2, 0);
    build_index_map(v2idx.data(), d2);
}

}  // namespace mlfs
